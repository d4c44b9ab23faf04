#include "core/base/db.h"

#include "core/base/auditoria.h"
#include "core/base/db_servidor.h"
#include "core/base/log.h"
#include "core/base/registro_paginas.h"
#include "core/base/sql_lexico.h"

#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace pos {

namespace {

// The first keyword of a statement, past blanks and comments, in capitals.
QByteArray primera_palabra(const char* sql) {
    const char* p = sql;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n') ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* fin = std::strstr(p + 2, "*/");
            p = fin ? fin + 2 : p + std::strlen(p);
        } else {
            break;
        }
    }
    const char* fin = p;
    while (std::isalpha(static_cast<unsigned char>(*fin))) ++fin;
    return QByteArray(p, static_cast<int>(fin - p)).toUpper();
}

// A statement that changes rows, decided by the same reading of its text as on the server.
// What the engine knows only reads (every SELECT) is answered without reading the text.
bool cambia_datos(sqlite3_stmt* st) {
    if (sqlite3_stmt_readonly(st)) return false;
    return sql::cambia_filas(QString::fromUtf8(sqlite3_sql(st)));
}

// "UNIQUE constraint failed: articulos.codigo_barras" → {articulos, codigo_barras}.
// For a unique index the name is the index's: {"", nombre}.
std::pair<QString, QString> columna_duplicada(const QString& mensaje) {
    const int dos_puntos = mensaje.indexOf(QLatin1Char(':'));
    if (dos_puntos < 0) return {};
    QString primera = mensaje.mid(dos_puntos + 1).section(QLatin1Char(','), 0, 0).trimmed();
    if (primera.startsWith(QLatin1String("index "))) return {QString(), primera.mid(6).remove(QLatin1Char('\''))};
    const int punto = primera.indexOf(QLatin1Char('.'));
    if (punto < 0) return {QString(), primera};
    return {primera.left(punto), primera.mid(punto + 1)};
}

void enlazar_texto(sqlite3_stmt* st, int i, std::string_view v) {
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

void enlazar_valor(sqlite3_stmt* st, int i, const QVariant& v) {
    if (v.isNull() || !v.isValid()) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        sqlite3_bind_int64(st, i, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, i, v.toDouble());
        break;
    default: {
        const QByteArray t = v.toString().toUtf8();
        enlazar_texto(st, i, std::string_view(t.constData(), static_cast<size_t>(t.size())));
    }
    }
}

Fila fila_completa(const FilaLeida& r) {
    Fila f;
    const int n = r.columnas();
    f.reserve(n);
    for (int i = 0; i < n; ++i) f.append(r.valor(i));
    return f;
}

constexpr std::size_t SENTENCIAS_EN_CACHE = 256;

}  // namespace

// ------------------------------------------------------------------ FilaLeida

int FilaLeida::columnas() const { return res_ ? servidor::columnas(res_) : sqlite3_column_count(st_); }

bool FilaLeida::es_nulo(int i) const {
    return res_ ? servidor::es_nulo(res_, fila_, i) : sqlite3_column_type(st_, i) == SQLITE_NULL;
}

long long FilaLeida::entero(int i) const {
    return res_ ? servidor::entero(res_, fila_, i) : sqlite3_column_int64(st_, i);
}

double FilaLeida::real(int i) const { return res_ ? servidor::real(res_, fila_, i) : sqlite3_column_double(st_, i); }

QString FilaLeida::texto(int i) const {
    if (res_) return servidor::texto(res_, fila_, i);
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(st_, i)) : QString();
}

std::string_view FilaLeida::utf8(int i) const {
    if (res_) return servidor::utf8(res_, fila_, i);
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st_, i))) : std::string_view();
}

QByteArray FilaLeida::nombre(int i) const {
    return res_ ? servidor::nombre_de_columna(res_, i) : QByteArray(sqlite3_column_name(st_, i));
}

const QVariant& Registro::operator[](const char* columna) const {
    for (qsizetype i = 0; i < nombres_->size(); ++i) {
        if ((*nombres_)[i] == columna) return valores_[i];
    }
    throw std::logic_error(std::string("la consulta no trae la columna ") + columna);
}

std::optional<int> Registro::entero_o_nulo(const char* columna) const {
    const QVariant& v = (*this)[columna];
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
}

std::optional<QString> Registro::texto_o_nulo(const char* columna) const {
    const QVariant& v = (*this)[columna];
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

QVariant FilaLeida::valor(int i) const {
    if (res_) return servidor::valor(res_, fila_, i);
    switch (sqlite3_column_type(st_, i)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(entero(i));
    case SQLITE_FLOAT:
        return real(i);
    case SQLITE_NULL:
        return {};
    default:
        return texto(i);
    }
}

// ----------------------------------------------------------------- Sentencia

Sentencia::Sentencia(Db& db, const QString& sql) : db_(&db), fila_(nullptr, 0), sql_(sql) {}

Sentencia::Sentencia(Sentencia&& otra) noexcept
    : db_(otra.db_),
      st_(otra.st_),
      fila_(otra.fila_),
      sql_(std::move(otra.sql_)),
      params_(std::move(otra.params_)),
      res_(std::move(otra.res_)),
      filas_(otra.filas_) {
    otra.st_ = nullptr;
}

Sentencia::~Sentencia() { sqlite3_finalize(st_); }

namespace {
// A value given for parameter i (from 1) of a server's statement.
void poner(QVariantList& params, int i, QVariant v) {
    while (params.size() < i) params.append(QVariant());
    params[i - 1] = std::move(v);
}
}  // namespace

void Sentencia::texto(int i, std::string_view utf8) {
    if (!st_) return poner(params_, i, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    enlazar_texto(st_, i, utf8);
}

void Sentencia::texto(int i, const QString& valor) {
    if (!st_) return poner(params_, i, valor);
    const QByteArray t = valor.toUtf8();
    enlazar_texto(st_, i, std::string_view(t.constData(), static_cast<size_t>(t.size())));
}

void Sentencia::real(int i, double valor) {
    if (!st_) return poner(params_, i, valor);
    sqlite3_bind_double(st_, i, valor);
}

void Sentencia::entero(int i, long long valor) {
    if (!st_) return poner(params_, i, QVariant::fromValue<qlonglong>(valor));
    sqlite3_bind_int64(st_, i, valor);
}

void Sentencia::nulo(int i) {
    if (!st_) return poner(params_, i, QVariant());
    sqlite3_bind_null(st_, i);
}

void Sentencia::valor(int i, const QVariant& v) {
    if (!st_) return poner(params_, i, v);
    enlazar_valor(st_, i, v);
}

void Sentencia::enviar(bool con_id) {
    res_ = db_->pg_->ejecutar_una_vez(sql_, params_, con_id, db_->profundidad_);
    filas_ = servidor::filas(res_.get());
    fila_ = FilaLeida(res_.get(), -1);
}

bool Sentencia::paso() {
    if (!st_) {
        if (!res_) enviar(false);
        if (fila_.fila_ + 1 >= filas_) return false;
        ++fila_.fila_;
        return true;
    }
    if (sqlite3_stmt_busy(st_) == 0) db_->exigir_unidad_para(st_);
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(st_);
    db_->fallar(rc);
}

int Sentencia::ejecutar() {
    if (!st_) {
        enviar(false);
        const int cambios = ConexionServidor::filas_cambiadas(res_);
        reiniciar();
        return cambios;
    }
    while (paso()) {
    }
    const int cambios = sqlite3_changes(db_->h_);
    sqlite3_reset(st_);
    return cambios;
}

long long Sentencia::insertar() {
    if (!st_) {
        enviar(true);
        // An insert that stored nothing (INSERT … SELECT of no row) has no id to give.
        const long long id = filas_ > 0 ? FilaLeida(res_.get(), 0).entero(0) : 0;
        db_->ultimo_id_ = id;
        reiniciar();
        return id;
    }
    ejecutar();
    return sqlite3_last_insert_rowid(db_->h_);
}

void Sentencia::reiniciar() {
    if (!st_) {
        res_.reset();
        params_.clear();
        filas_ = 0;
        fila_ = FilaLeida(nullptr, 0);
        return;
    }
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

// ---------------------------------------------------------------------- Db

// Statements kept by their text. One in use (a callback of recorrer running the
// same query again, say) is not lent twice: the second user gets one of its own.
struct Db::Cache {
    struct Entrada {
        sqlite3_stmt* st = nullptr;
        bool prestada = false;
    };
    // Entries never move once made: a statement lent out keeps its entry's address
    // while a callback adds others.
    std::unordered_map<QString, Entrada> entradas;

    ~Cache() {
        for (const auto& [sql, e] : entradas) sqlite3_finalize(e.st);
    }
};

// A statement lent by the cache for one call: reset and cleared when returned.
class Db::Prestada {
public:
    Prestada(Db& db, const QString& sql) : db_(db) {
        auto it = db.cache_->entradas.find(sql);
        if (it != db.cache_->entradas.end() && !it->second.prestada) {
            it->second.prestada = true;
            st_ = it->second.st;
            entrada_ = &it->second;
            return;
        }
        st_ = db.compilar(sql);
        if (it == db.cache_->entradas.end() && db.cache_->entradas.size() < SENTENCIAS_EN_CACHE)
            entrada_ = &db.cache_->entradas.emplace(sql, Cache::Entrada{st_, true}).first->second;
    }
    ~Prestada() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        if (entrada_) entrada_->prestada = false;
        else sqlite3_finalize(st_);
    }
    Prestada(const Prestada&) = delete;
    Prestada& operator=(const Prestada&) = delete;

    // Every parameter the statement names, no more and no less: a missing one would be
    // stored as NULL, an extra one dropped, both in silence.
    sqlite3_stmt* enlazada(const QVariantList& params) {
        if (sqlite3_bind_parameter_count(st_) != params.size())
            throw UsoIndebido(QStringLiteral("la sentencia espera %1 parámetros y recibió %2: %3")
                                  .arg(sqlite3_bind_parameter_count(st_))
                                  .arg(params.size())
                                  .arg(QString::fromUtf8(sqlite3_sql(st_)).simplified().left(80))
                                  .toStdString());
        for (int i = 0; i < params.size(); ++i) enlazar_valor(st_, i + 1, params.at(i));
        return st_;
    }
    // True with a row; throws DbError on failure.
    bool paso() {
        if (sqlite3_stmt_busy(st_) == 0) db_.exigir_unidad_para(st_);
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        sqlite3_reset(st_);
        db_.fallar(rc);
    }

private:
    Db& db_;
    sqlite3_stmt* st_ = nullptr;
    Cache::Entrada* entrada_ = nullptr;
};

// Waiting for another till's lock: up to ESPERA_BLOQUEO_MS, and the log says so once
// the wait passes a second (a till that seems frozen is then explained).
struct Db::EsperaBloqueo {
    QString ruta;
    QElapsedTimer desde;
    bool avisado = false;

    static int al_estar_ocupada(void* datos, int intentos) {
        auto* e = static_cast<EsperaBloqueo*>(datos);
        if (intentos == 0) {
            e->desde.start();
            e->avisado = false;
        }
        const qint64 esperado = e->desde.elapsed();
        if (esperado >= ESPERA_BLOQUEO_MS) {
            log_line(QStringLiteral("La base de datos %1 siguió bloqueada por otra caja durante %2 s: se abandona la "
                                    "operación.")
                         .arg(e->ruta)
                         .arg(esperado / 1000));
            return 0;
        }
        if (!e->avisado && esperado >= 1000) {
            e->avisado = true;
            log_line(QStringLiteral("Esperando la base de datos %1: otra caja la tiene bloqueada.").arg(e->ruta));
        }
        // Often enough that a long job writing in short units (an import) lets a sale in
        // between two of them: see the import's pause between units.
        sqlite3_sleep(intentos < 10 ? 2 : 5);
        return 1;
    }
};

bool es_url_servidor(const QString& destino) {
    return destino.startsWith(QLatin1String("postgresql://")) || destino.startsWith(QLatin1String("postgres://"));
}

QString url_sin_clave(const QString& url) {
    if (!es_url_servidor(url)) return url;
    // Options after '?' may carry a password too: they are never shown.
    const QString sin_opciones = url.section(QLatin1Char('?'), 0, 0);
    const int esquema = sin_opciones.indexOf(QLatin1String("://"));
    // The host follows the last '@': a password typed with an '@' of its own (not written
    // %40) must not lend its tail to the host.
    const int arroba = sin_opciones.lastIndexOf(QLatin1Char('@'));
    if (esquema < 0 || arroba < esquema) return sin_opciones;
    const QString usuario = sin_opciones.mid(esquema + 3, arroba - esquema - 3).section(QLatin1Char(':'), 0, 0);
    return sin_opciones.left(esquema + 3) + usuario + sin_opciones.mid(arroba);
}

Db::Db(const QString& ruta, bool pragmas)
    : ruta_(ruta), cache_(std::make_unique<Cache>()), actor_(std::make_unique<Actor>()) {
    if (es_url_servidor(ruta)) {
        ruta_ = url_sin_clave(ruta);
        direccion_ = ruta;
        pg_ = std::make_unique<ConexionServidor>(ruta, ruta_);
        return;
    }
    // A connection is used by the one thread that opened it: no engine mutex around every call.
    const int rc =
        sqlite3_open_v2(QFile::encodeName(ruta).constData(), &h_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, vfs_con_registro());
    if (rc != SQLITE_OK) {
        const std::string mensaje = h_ ? sqlite3_errmsg(h_) : sqlite3_errstr(rc);
        sqlite3_close_v2(h_);
        h_ = nullptr;
        throw DbError(mensaje, rc);
    }
    sqlite3_extended_result_codes(h_, 1);
    if (pragmas) {
        ejecutar_control("PRAGMA foreign_keys = ON");
        espera_ = std::make_unique<EsperaBloqueo>();
        espera_->ruta = ruta;
        sqlite3_busy_handler(h_, &EsperaBloqueo::al_estar_ocupada, espera_.get());
        // The pages a till reads (a year's catalogue and its code index are a few tens of MiB)
        // stay in memory between scans, read again only after another till's commit. Set after
        // the wait for locks: the setting reads the layout, which another till may be writing.
        ejecutar_control("PRAGMA cache_size = -32768");  // 32 MiB
    }
}

Db::~Db() {
    pg_.reset();
    cache_.reset();
    if (h_) {
        if (sqlite3_get_autocommit(h_) == 0) sqlite3_exec(h_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_busy_handler(h_, nullptr, nullptr);
        sqlite3_close_v2(h_);
    }
}

void Db::fallar(int rc) const {
    const int codigo = sqlite3_extended_errcode(h_) != 0 ? sqlite3_extended_errcode(h_) : rc;
    const std::string mensaje = sqlite3_errmsg(h_);
    switch (codigo) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
        const auto [tabla, campo] = columna_duplicada(QString::fromStdString(mensaje));
        throw DatoDuplicado(mensaje, codigo, tabla, campo);
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        throw DatoReferenciado(mensaje, codigo);
    default: {
        const int primario = codigo & 0xff;
        if (primario == SQLITE_CONSTRAINT) throw DbError(mensaje, codigo, DbError::Tipo::restriccion);
        const QString texto = QString::fromStdString(mensaje);
        DbError::Causa causa = DbError::Causa::otra;
        if (primario == SQLITE_BUSY || primario == SQLITE_LOCKED) causa = DbError::Causa::ocupada;
        else if (texto.startsWith(QLatin1String("no such table"))) causa = DbError::Causa::falta_tabla;
        else if (texto.startsWith(QLatin1String("duplicate column name")) ||
                 texto.contains(QLatin1String("already exists")))
            causa = DbError::Causa::ya_existe;
        throw DbError(mensaje, codigo, causa);
    }
    }
}

// A data-changing statement needs an open unit of work: without one it would
// commit by itself (or, if the engine dropped the unit after a failure, commit
// the rows that follow it one by one).
void Db::exigir_unidad_para(sqlite3_stmt* st) const {
    if (!cambia_datos(st)) return;
    if (profundidad_ == 0)
        throw UsoIndebido("escritura fuera de una unidad de trabajo: " +
                          QString::fromUtf8(sqlite3_sql(st)).simplified().left(80).toStdString());
    if (sqlite3_get_autocommit(h_) != 0)
        throw DbError("la transacción se deshizo por un error anterior; la operación no se guardó", SQLITE_ABORT);
}

void Db::fijar_espera_del_servidor(int ms) {
    if (pg_) pg_->fijar_espera_respuesta(ms);
}

bool Db::conexion_perdida() const { return pg_ && !pg_->conectada(); }

bool Db::en_transaccion() const { return pg_ ? pg_->en_transaccion() : sqlite3_get_autocommit(h_) == 0; }

int Db::exec(const QString& sql, const QVariantList& params) {
    if (pg_) return ConexionServidor::filas_cambiadas(pg_->ejecutar_una_vez(sql, params, false, profundidad_));
    Prestada p(*this, sql);
    p.enlazada(params);
    while (p.paso()) {
    }
    return sqlite3_changes(h_);
}

void Db::recorrer(const QString& sql, const QVariantList& params,
                  const std::function<void(const FilaLeida&)>& por_fila) {
    if (pg_) {
        const auto r = pg_->ejecutar_una_vez(sql, params, false, profundidad_);
        const int n = servidor::filas(r.get());
        for (int i = 0; i < n; ++i) por_fila(FilaLeida(r.get(), i));
        return;
    }
    Prestada p(*this, sql);
    const FilaLeida fila(p.enlazada(params));
    while (p.paso()) por_fila(fila);
}

std::vector<Fila> Db::query(const QString& sql, const QVariantList& params) {
    std::vector<Fila> filas;
    recorrer(sql, params, [&](const FilaLeida& r) { filas.push_back(fila_completa(r)); });
    return filas;
}

namespace {
std::shared_ptr<const QList<QByteArray>> nombres_de(const FilaLeida& r) {
    auto nombres = std::make_shared<QList<QByteArray>>();
    for (int i = 0; i < r.columnas(); ++i) nombres->append(r.nombre(i));
    return nombres;
}
}  // namespace

std::vector<Registro> Db::registros(const QString& sql, const QVariantList& params) {
    std::vector<Registro> filas;
    std::shared_ptr<const QList<QByteArray>> nombres;
    recorrer(sql, params, [&](const FilaLeida& r) {
        if (!nombres) nombres = nombres_de(r);
        filas.emplace_back(nombres, fila_completa(r));
    });
    return filas;
}

std::optional<Registro> Db::registro(const QString& sql, const QVariantList& params) {
    if (pg_) {
        const auto r = pg_->ejecutar_una_vez(sql, params, false, profundidad_);
        if (servidor::filas(r.get()) == 0) return std::nullopt;
        const FilaLeida fila(r.get(), 0);
        return Registro(nombres_de(fila), fila_completa(fila));
    }
    Prestada p(*this, sql);
    const FilaLeida fila(p.enlazada(params));
    if (!p.paso()) return std::nullopt;
    return Registro(nombres_de(fila), fila_completa(fila));
}

std::optional<Fila> Db::query_one(const QString& sql, const QVariantList& params) {
    if (pg_) {
        const auto r = pg_->ejecutar_una_vez(sql, params, false, profundidad_);
        if (servidor::filas(r.get()) == 0) return std::nullopt;
        return fila_completa(FilaLeida(r.get(), 0));
    }
    Prestada p(*this, sql);
    const FilaLeida fila(p.enlazada(params));
    if (!p.paso()) return std::nullopt;
    return fila_completa(fila);
}

QVariant Db::scalar(const QString& sql, const QVariantList& params) {
    if (pg_) {
        const auto r = pg_->ejecutar_una_vez(sql, params, false, profundidad_);
        if (servidor::filas(r.get()) == 0 || servidor::columnas(r.get()) == 0) return {};
        return servidor::valor(r.get(), 0, 0);
    }
    Prestada p(*this, sql);
    const FilaLeida fila(p.enlazada(params));
    if (!p.paso() || fila.columnas() == 0) return {};
    return fila.valor(0);
}

Sentencia Db::preparar(const QString& sql) {
    if (pg_) return Sentencia(*this, sql);
    return Sentencia(*this, compilar(sql));
}

// One statement: text after it (a second statement) would be ignored in silence.
sqlite3_stmt* Db::compilar(const QString& sql) {
    const QByteArray texto = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* resto = nullptr;
    const int rc = sqlite3_prepare_v3(h_, texto.constData(), static_cast<int>(texto.size()), SQLITE_PREPARE_PERSISTENT,
                                      &st, &resto);
    if (rc != SQLITE_OK) fallar(rc);
    if (!st) throw UsoIndebido("sentencia vacía: " + texto.toStdString());
    if (resto && !primera_palabra(resto).isEmpty()) {
        sqlite3_finalize(st);
        throw UsoIndebido("más de una sentencia en una: " + texto.toStdString());
    }
    return st;
}

void Db::exec_script(const QString& sql) {
    if (pg_) {
        for (const QString& sentencia : sql::sentencias(sql)) exec(sentencia);
        return;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(h_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK) fallar(rc);
}

void Db::ejecutar_control(const char* sql) {
    const int rc = sqlite3_exec(h_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fallar(rc);
}

long long Db::insertar(const QString& sql, const QVariantList& params) {
    if (pg_) {
        const auto r = pg_->ejecutar_una_vez(sql, params, true, profundidad_);
        ultimo_id_ = servidor::filas(r.get()) > 0 ? servidor::entero(r.get(), 0, 0) : 0;
        return ultimo_id_;
    }
    exec(sql, params);
    return sqlite3_last_insert_rowid(h_);
}

void Db::ajustar_contadores() {
    if (!pg_) return;
    std::vector<QString> tablas;
    recorrer(QStringLiteral("SELECT table_name FROM information_schema.columns WHERE table_schema = current_schema() "
                            "AND column_name = 'id' AND is_identity = 'YES' ORDER BY table_name"),
             {}, [&](const FilaLeida& f) { tablas.push_back(f.texto(0)); });
    for (const QString& tabla : tablas) {
        QString nombre = tabla;
        nombre.replace(QLatin1Char('"'), QLatin1String("\"\""));
        scalar(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'id'), COALESCE(MAX(id), 0) + 1, false) "
                              "FROM \"%1\"")
                   .arg(nombre),
               {QStringLiteral("\"%1\"").arg(nombre)});
    }
}

long long Db::last_insert_id() const {
    // On the server: the last id this connection drew from any table's counter.
    if (pg_) return const_cast<Db*>(this)->scalar(QStringLiteral("SELECT lastval()")).toLongLong();
    return sqlite3_last_insert_rowid(h_);
}

std::pair<long long, long long> Db::marca_de_cambios() {
    // The server's write-ahead log moves with every committed change (of any database of
    // the server: a list may be read again for nothing, never kept when stale).
    if (pg_)
        return {scalar(QStringLiteral("SELECT CAST(pg_current_wal_lsn() - '0/0' AS BIGINT)")).toLongLong(),
                cambios_totales()};
    // data_version moves with other connections' commits, total_changes with this one's writes.
    return {scalar(QStringLiteral("PRAGMA data_version")).toLongLong(), cambios_totales()};
}

Db::CacheAmpliada::CacheAmpliada(Db& db) : db_(db) {
    if (db.en_servidor()) return;  // the server sizes its own cache
    previa_ = db.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
    db.exec(QStringLiteral("PRAGMA cache_size = -65536"));  // 64 MiB
}

Db::CacheAmpliada::~CacheAmpliada() {
    if (db_.en_servidor()) return;
    try {
        db_.exec(QStringLiteral("PRAGMA cache_size = %1").arg(previa_));
    } catch (...) {
        // A destructor must not throw: the larger cache stays until the connection closes.
    }
}

long long Db::cambios_totales() const { return pg_ ? pg_->cambios_totales() : sqlite3_total_changes64(h_); }

namespace {
constexpr const char* UNIDAD_DESHECHA = "la transacción se deshizo por un error anterior; la operación no se guardó";
}

int Db::abrir_unidad(bool inmediata) {
    if (pg_) {
        if (profundidad_ == 0) {
            pg_->reconectar_si_hace_falta();
            if (en_transaccion()) throw UsoIndebido("una transacción abierta fuera de una unidad de trabajo");
            try {
                pg_->control("BEGIN");
            } catch (const DbError& e) {
                // Dropped while idle (the server restarted): found out here, made again once.
                if (e.causa() != DbError::Causa::sin_conexion) throw;
                pg_->reconectar_si_hace_falta();
                pg_->control("BEGIN");
            }
            // Taken at once by a unit that reads what it will write, as on the file.
            if (inmediata) {
                try {
                    pg_->tomar_bloqueo_escritura(1);
                } catch (...) {
                    deshacer_unidad(++profundidad_);
                    throw;
                }
            }
        } else {
            if (pg_->unidad_fallida()) throw DbError(UNIDAD_DESHECHA, SQLITE_ABORT);
            pg_->control("SAVEPOINT unidad_" + QByteArray::number(profundidad_ + 1));
            if (inmediata) {
                try {
                    pg_->tomar_bloqueo_escritura(profundidad_ + 1);
                } catch (...) {
                    deshacer_unidad(++profundidad_);
                    throw;
                }
            }
        }
        return ++profundidad_;
    }
    if (profundidad_ == 0) {
        // A transaction the engine holds from outside any unit (a script's BEGIN)
        // is not ours to nest in.
        if (en_transaccion()) throw UsoIndebido("una transacción abierta fuera de una unidad de trabajo");
        ejecutar_control(inmediata ? "BEGIN IMMEDIATE" : "BEGIN");
    } else {
        // The engine dropped the outer unit after a failure: a savepoint now would open a
        // transaction of its own and commit at its release.
        if (!en_transaccion())
            throw DbError("la transacción se deshizo por un error anterior; la operación no se guardó", SQLITE_ABORT);
        ejecutar_control(QStringLiteral("SAVEPOINT unidad_%1").arg(profundidad_ + 1).toUtf8().constData());
    }
    return ++profundidad_;
}

void Db::confirmar_unidad(int nivel) {
    if (nivel != profundidad_) throw UsoIndebido("una unidad de trabajo se confirmó antes que la que contiene");
    if (pg_) {
        // The server answers COMMIT on a failed unit by undoing it: never report that as saved.
        if (!pg_->en_transaccion() || pg_->unidad_fallida()) throw DbError(UNIDAD_DESHECHA, SQLITE_ABORT);
        try {
            pg_->control(nivel == 1 ? QByteArray("COMMIT") : "RELEASE unidad_" + QByteArray::number(nivel));
        } catch (const DbError& e) {
            // The server may have stored the unit before the connection dropped.
            if (nivel == 1 && e.causa() == DbError::Causa::sin_conexion) {
                throw ResultadoIncierto(QStringLiteral("Se perdió la conexión con el servidor de base de datos %1 "
                                                       "mientras se guardaba la operación.")
                                            .arg(ruta_)
                                            .toStdString(),
                                        e.codigo());
            }
            throw;
        }
        if (nivel == 1) pg_->unidad_terminada();
        --profundidad_;
        return;
    }
    if (!en_transaccion())
        throw DbError("la transacción se deshizo por un error anterior; la operación no se guardó", SQLITE_ABORT);
    if (nivel == 1) ejecutar_control("COMMIT");
    else ejecutar_control(QStringLiteral("RELEASE unidad_%1").arg(nivel).toUtf8().constData());
    --profundidad_;
}

void Db::deshacer_unidad(int nivel) noexcept {
    if (nivel != profundidad_) return;
    --profundidad_;
    if (pg_) {
        try {
            if (nivel == 1) {
                pg_->unidad_terminada();
                if (pg_->en_transaccion()) pg_->control("ROLLBACK");
            } else {
                const QByteArray punto = "unidad_" + QByteArray::number(nivel);
                pg_->punto_deshecho(nivel);
                pg_->control("ROLLBACK TO " + punto);
                pg_->control("RELEASE " + punto);
            }
        } catch (const std::exception&) {
            // A lost connection undid the unit on the server already.
        }
        return;
    }
    if (!en_transaccion()) return;
    if (nivel == 1) {
        sqlite3_exec(h_, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const QByteArray punto = QStringLiteral("unidad_%1").arg(nivel).toUtf8();
        sqlite3_exec(h_, ("ROLLBACK TO " + punto + "; RELEASE " + punto).constData(), nullptr, nullptr, nullptr);
    }
}

}  // namespace pos
