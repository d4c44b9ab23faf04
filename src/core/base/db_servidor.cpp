#include "core/base/db_servidor.h"

#include "core/base/log.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>

#include <poll.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace pos {

namespace {

// SQLite's codes, so that callers (and logs) see one set whatever the engine.
constexpr int COD_ERROR = 1;
constexpr int COD_OCUPADA = 5;
constexpr int COD_ABORTADA = 4;
constexpr int COD_E_S = 10;
constexpr int COD_RESTRICCION = 19;
constexpr int COD_UNICO = 2067;
constexpr int COD_CLAVE_FORANEA = 787;

// Every till's units of work that write take this one lock (a number of the program's own).
constexpr long long CLAVE_BLOQUEO_ESCRITURA = 0x546f6c76;  // "Tolv"

QString reemplazar(QString texto, const char* patron, const QString& por) {
    static thread_local std::unordered_map<const char*, QRegularExpression> compilados;
    auto it = compilados.find(patron);
    if (it == compilados.end())
        it = compilados
                 .emplace(patron,
                          QRegularExpression(QString::fromLatin1(patron), QRegularExpression::CaseInsensitiveOption))
                 .first;
    return texto.replace(it->second, por);
}

QByteArray primera_palabra(const QString& sql) {
    static const QRegularExpression palabra(QStringLiteral("^\\s*(?:(?:--[^\\n]*\\n|/\\*.*?\\*/)\\s*)*([A-Za-z]+)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const auto m = palabra.match(sql);
    return m.hasMatch() ? m.captured(1).toUpper().toLatin1() : QByteArray();
}

// A part of a statement the rewrites never look into: a quoted text or name, a $$ body, or a
// comment. `fin` is where it ends (past its last character).
struct Aparte {
    int fin;
    bool comentario;
};
std::optional<Aparte> aparte_en(const QString& s, int i) {
    const int n = static_cast<int>(s.size());
    const QChar c = s[i];
    const QChar siguiente = i + 1 < n ? s[i + 1] : QChar();
    const auto hasta = [n](int fin, int largo) { return fin < 0 ? n : fin + largo; };
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) return Aparte{hasta(s.indexOf(c, i + 1), 1), false};
    if (c == QLatin1Char('$') && siguiente == QLatin1Char('$'))
        return Aparte{hasta(s.indexOf(QLatin1String("$$"), i + 2), 2), false};
    if (c == QLatin1Char('-') && siguiente == QLatin1Char('-'))
        return Aparte{hasta(s.indexOf(QLatin1Char('\n'), i), 0), true};
    if (c == QLatin1Char('/') && siguiente == QLatin1Char('*'))
        return Aparte{hasta(s.indexOf(QLatin1String("*/"), i + 2), 2), true};
    return std::nullopt;
}

// Placeholders of the file engine (?, ?N) as the server's ($N), outside quotes and comments.
QString con_parametros_numerados(const QString& sql) {
    QString r;
    r.reserve(sql.size() + 16);
    int mayor = 0;
    const int n = static_cast<int>(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (const auto a = aparte_en(sql, i)) {
            r += QStringView(sql).mid(i, a->fin - i);
            i = a->fin - 1;
        } else if (c == QLatin1Char('?')) {
            int j = i + 1;
            while (j < n && sql[j].isDigit()) ++j;
            const int numero = j > i + 1 ? QStringView(sql).mid(i + 1, j - i - 1).toInt() : mayor + 1;
            mayor = std::max(mayor, numero);
            r += QLatin1Char('$') + QString::number(numero);
            i = j - 1;
        } else {
            r += c;
        }
    }
    return r;
}

bool es_escritura(const QString& sql) {
    const QByteArray p = primera_palabra(sql);
    if (p == "INSERT" || p == "UPDATE" || p == "DELETE" || p == "REPLACE") return true;
    if (p != "WITH") return false;
    static const QRegularExpression escribe(QStringLiteral("\\b(INSERT|UPDATE|DELETE)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return escribe.match(sql).hasMatch();
}

// Values travel as text; numbers are written without the process's locale.
QByteArray como_texto(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QByteArray::number(v.toLongLong());
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(v.toDouble(), 'g', 17);
    default:
        return v.toString().toUtf8();
    }
}

// Type numbers of the server's catalogue that the program reads.
constexpr unsigned OID_BOOL = 16, OID_INT8 = 20, OID_INT2 = 21, OID_INT4 = 23, OID_OID = 26, OID_FLOAT4 = 700,
                   OID_FLOAT8 = 701, OID_NUMERIC = 1700;

double a_real(const char* t) {
    double x = 0;
    const char* fin = t + std::strlen(t);
    std::from_chars(t, fin, x);
    return x;
}

void cerrar(pg_result* r) { PQclear(r); }

// The end of a clause that starts at `desde`: a closing parenthesis of an outer level, a
// keyword that ends an ORDER BY, or the end of the text. Quotes are skipped whole.
int fin_de_clausula(const QString& s, int desde) {
    static const QRegularExpression corte(QStringLiteral("^(LIMIT|OFFSET|FOR|UNION|EXCEPT|INTERSECT)(?![\\w])"),
                                          QRegularExpression::CaseInsensitiveOption);
    int nivel = 0;
    for (int i = desde; i < s.size(); ++i) {
        const QChar c = s[i];
        if (const auto a = aparte_en(s, i)) {
            i = a->fin - 1;
        } else if (c == QLatin1Char('(')) {
            ++nivel;
        } else if (c == QLatin1Char(')')) {
            if (nivel-- == 0) return i;
        } else if (c == QLatin1Char(';') && nivel == 0) {
            return i;
        } else if (nivel == 0 && c.isLetter() && (i == 0 || !(s[i - 1].isLetterOrNumber() || s[i - 1] == '_')) &&
                   corte.match(QStringView(s).mid(i)).hasMatch()) {
            return i;
        }
    }
    return static_cast<int>(s.size());
}

// The parts of a list split at its commas of the outer level.
QStringList partes_de_lista(const QString& lista) {
    QStringList partes;
    int nivel = 0, inicio = 0;
    for (int i = 0; i < lista.size(); ++i) {
        const QChar c = lista[i];
        if (const auto a = aparte_en(lista, i)) i = a->fin - 1;
        else if (c == QLatin1Char('(')) ++nivel;
        else if (c == QLatin1Char(')')) --nivel;
        else if (c == QLatin1Char(',') && nivel == 0) {
            partes << lista.mid(inicio, i - inicio);
            inicio = i + 1;
        }
    }
    partes << lista.mid(inicio);
    return partes;
}

// Nulls come first in an ascending order on the file and last on the server: every term
// of an ORDER BY says where they go. An id is never null and keeps the primary key's order.
QString nulos_como_en_archivo(const QString& sql) {
    static const QRegularExpression orden(QStringLiteral("\\bORDER\\s+BY\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ya_dice(QStringLiteral("\\bNULLS\\s+(FIRST|LAST)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression desc(QStringLiteral("\\bDESC\\s*$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression es_id(QStringLiteral("^\\s*(\\w+\\.)?id(\\s+(ASC|DESC))?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString s = sql;
    int desde = 0;
    for (auto m = orden.match(s, desde); m.hasMatch(); m = orden.match(s, desde)) {
        const int inicio = static_cast<int>(m.capturedEnd());
        const int fin = fin_de_clausula(s, inicio);
        QStringList terminos = partes_de_lista(s.mid(inicio, fin - inicio));
        for (QString& t : terminos) {
            if (ya_dice.match(t).hasMatch() || es_id.match(t).hasMatch()) continue;
            qsizetype ini = 0, fin = t.size();
            while (ini < fin && t[ini].isSpace()) ++ini;
            while (fin > ini && t[fin - 1].isSpace()) --fin;
            t = t.left(ini) + t.mid(ini, fin - ini) +
                (desc.match(t).hasMatch() ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST")) +
                t.mid(fin);
        }
        const QString nuevo = terminos.join(QLatin1Char(','));
        s.replace(inicio, fin - inicio, nuevo);
        desde = inicio + static_cast<int>(nuevo.size());
    }
    return s;
}

// An index's columns in the order the rewritten ORDER BY asks for (nulls first).
QString indice_con_nulos_primero(const QString& sql) {
    static const QRegularExpression indice(QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\b[^(]*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = indice.match(sql);
    if (!m.hasMatch()) return sql;
    const int inicio = static_cast<int>(m.capturedEnd());
    const int fin = fin_de_clausula(sql, inicio);
    QStringList columnas = partes_de_lista(sql.mid(inicio, fin - inicio));
    for (QString& c : columnas) c = c.trimmed() + QStringLiteral(" NULLS FIRST");
    QString s = sql;
    s.replace(inicio, fin - inicio, columnas.join(QStringLiteral(", ")));
    return s;
}

}  // namespace

QString sql_para_servidor(const QString& sql) {
    QString s = sql;
    const QByteArray palabra = primera_palabra(s);
    if (palabra == "CREATE" || palabra == "ALTER") {
        s = reemplazar(s, "datetime\\('now',\\s*'localtime'\\)",
                       QStringLiteral("to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI:SS')"));
        s = reemplazar(s, "\\bINTEGER\\s+PRIMARY\\s+KEY\\s+AUTOINCREMENT\\b",
                       QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
        s = reemplazar(s, "\\)\\s*WITHOUT\\s+ROWID", QStringLiteral(")"));
        s = reemplazar(s, "\\bINTEGER\\b", QStringLiteral("BIGINT"));
        s = reemplazar(s, "\\bREAL\\b", QStringLiteral("DOUBLE PRECISION"));
        s = reemplazar(s, "\\bTEXT\\b", QStringLiteral("TEXT COLLATE \"C\""));
        s = indice_con_nulos_primero(s);
    }
    static const QRegularExpression o_ignorar(QStringLiteral("^(\\s*)INSERT\\s+OR\\s+IGNORE\\s+INTO\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (o_ignorar.match(s).hasMatch()) {
        s.replace(o_ignorar, QStringLiteral("\\1INSERT INTO"));
        while (!s.isEmpty() && (s.back().isSpace() || s.back() == QLatin1Char(';'))) s.chop(1);
        s += QStringLiteral(" ON CONFLICT DO NOTHING");
    }
    s = reemplazar(s, "\\bAS\\s+REAL\\b", QStringLiteral("AS DOUBLE PRECISION"));
    s = con_parametros_numerados(s);
    s = nulos_como_en_archivo(s);
    // A name compared without the case of its ASCII letters, as NOCASE does on the file.
    s = reemplazar(s, "([\\w.]+)\\s*=\\s*(\\$\\d+)\\s+COLLATE\\s+NOCASE\\b",
                   QStringLiteral("upper(\\1) = upper(\\2 COLLATE \"C\")"));
    // The file's IS / IS NOT compare with a value that may be null.
    s = reemplazar(s, "\\bIS\\s+NOT\\s+(\\$\\d+)", QStringLiteral("IS DISTINCT FROM \\1"));
    s = reemplazar(s, "\\bIS\\s+(\\$\\d+)", QStringLiteral("IS NOT DISTINCT FROM \\1"));
    // LIKE on the file ignores the case of ASCII letters only and has no escape character.
    s = reemplazar(s, "\\bLIKE\\s+(\\$\\d+)", QStringLiteral("ILIKE \\1 ESCAPE ''"));
    s = reemplazar(s, "(?<!I)\\bLIKE\\b", QStringLiteral("ILIKE"));
    return s;
}

QStringList sentencias_de_script(const QString& script) {
    QStringList partes;
    QString actual;
    const int n = static_cast<int>(script.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (const auto a = aparte_en(script, i)) {
            // Comments are left out: a statement of nothing but a comment is no statement.
            if (!a->comentario) actual += QStringView(script).mid(i, a->fin - i);
            i = a->fin - 1;
        } else if (c == QLatin1Char(';')) {
            if (!actual.trimmed().isEmpty()) partes << actual.trimmed();
            actual.clear();
        } else {
            actual += c;
        }
    }
    if (!actual.trimmed().isEmpty()) partes << actual.trimmed();
    return partes;
}

// ------------------------------------------------------------ ConexionServidor

ConexionServidor::ConexionServidor(const QString& url, const QString& para_mostrar) : para_mostrar_(para_mostrar) {
    const QByteArray u = url.toUtf8();
    clave_ = QUrl(url).password();
    if (clave_.isEmpty()) clave_ = QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("password"));
    // The till waits a few seconds for a server that does not answer, not the system's minutes;
    // a till gone from the network (power, cable) is found out by the server within a minute
    // and its unit rolled back, so its lock never stops the other tills for long.
    const char* claves[] = {"dbname",           "connect_timeout",  "client_encoding",
                            "application_name", "keepalives_idle",  "keepalives_interval",
                            "keepalives_count", "tcp_user_timeout", nullptr};
    const char* valores[] = {u.constData(), "5", "UTF8", "tolvane-pos", "10", "5", "3", "30000", nullptr};
    c_ = PQconnectdbParams(claves, valores, 1);
    if (!c_ || PQstatus(c_) != CONNECTION_OK) {
        QString motivo = c_ ? QString::fromUtf8(PQerrorMessage(c_)).trimmed() : QString();
        if (!clave_.isEmpty()) motivo.replace(clave_, QStringLiteral("****"));
        if (c_) PQfinish(c_);
        c_ = nullptr;
        throw DbError(QStringLiteral("No se pudo conectar con el servidor de base de datos %1: %2")
                          .arg(para_mostrar_, motivo)
                          .toStdString(),
                      COD_E_S, DbError::Causa::sin_conexion);
    }
    preparar_sesion();
}

ConexionServidor::~ConexionServidor() {
    if (c_) PQfinish(c_);
}

void ConexionServidor::preparar_sesion() {
    // A till waits for another's lock, then gives up with "busy": under the time a statement
    // may take to answer at all (ESPERA_RESPUESTA_MS), so that a long wait for a lock is told
    // as "busy", not as a lost server.
    control("SET lock_timeout = '8s'");
    control("SET standard_conforming_strings = on");
    control("SET client_min_messages = warning");
    // A unit left open by a till that stopped answering (frozen, its cable pulled) ends on
    // its own, and its lock with it: units are short, none waits for a person.
    control("SET idle_in_transaction_session_timeout = '15s'");
    control("SET extra_float_digits = 3");
}

void ConexionServidor::sin_conexion() {
    log_line(QStringLiteral("Se perdió la conexión con el servidor de base de datos %1: %2")
                 .arg(para_mostrar_, QString::fromUtf8(PQerrorMessage(c_)).trimmed()));
    preparadas_.clear();
    nivel_bloqueo_ = 0;
    throw DbError(QStringLiteral("Se perdió la conexión con el servidor de base de datos %1. La operación no se "
                                 "guardó; se vuelve a conectar en la próxima.")
                      .arg(para_mostrar_)
                      .toStdString(),
                  COD_E_S, DbError::Causa::sin_conexion);
}

bool ConexionServidor::conectada() const { return PQstatus(c_) == CONNECTION_OK; }

void ConexionServidor::reconectar_si_hace_falta() {
    if (PQstatus(c_) == CONNECTION_OK) return;
    preparadas_.clear();
    nivel_bloqueo_ = 0;
    PQreset(c_);
    if (PQstatus(c_) != CONNECTION_OK) {
        throw DbError(QStringLiteral("No hay conexión con el servidor de base de datos %1: %2")
                          .arg(para_mostrar_, QString::fromUtf8(PQerrorMessage(c_)).trimmed())
                          .toStdString(),
                      COD_E_S, DbError::Causa::sin_conexion);
    }
    log_line(QStringLiteral("Se volvió a conectar con el servidor de base de datos %1.").arg(para_mostrar_));
    preparar_sesion();
}

void ConexionServidor::fallar(const pg_result* r) {
    if (PQstatus(c_) != CONNECTION_OK) sin_conexion();
    const char* estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray sqlstate = estado ? QByteArray(estado) : QByteArray();
    const std::string mensaje =
        r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed().toStdString() : std::string(PQerrorMessage(c_));
    // Two tills making the same table at once: the catalogue's own unique index says so.
    const char* esquema_error = r ? PQresultErrorField(r, PG_DIAG_SCHEMA_NAME) : nullptr;
    if (sqlstate == "23505" && esquema_error && std::strcmp(esquema_error, "pg_catalog") == 0)
        throw DbError(mensaje, COD_ERROR, DbError::Causa::ya_existe);
    if (sqlstate == "23505") {
        // "Key (codigo_barras)=(779…) already exists.": the column, as the file names it.
        const char* detalle = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL);
        const char* tabla = PQresultErrorField(r, PG_DIAG_TABLE_NAME);
        QString campo;
        if (detalle) {
            const QString d = QString::fromUtf8(detalle);
            const int abre = d.indexOf(QLatin1Char('('));
            const int cierra = d.indexOf(QLatin1Char(')'), abre + 1);
            if (abre >= 0 && cierra > abre) campo = d.mid(abre + 1, cierra - abre - 1).section(QLatin1Char(','), 0, 0);
        }
        // Worded as the file engine words it, so a message never depends on the engine.
        const QString t = tabla ? QString::fromUtf8(tabla) : QString();
        throw DatoDuplicado(QStringLiteral("UNIQUE constraint failed: %1.%2").arg(t, campo.trimmed()).toStdString(),
                            COD_UNICO, t, campo.trimmed());
    }
    if (sqlstate == "23503") throw DatoReferenciado(mensaje, COD_CLAVE_FORANEA);
    if (sqlstate.startsWith("23")) throw DbError(mensaje, COD_RESTRICCION, DbError::Tipo::restriccion);
    if (sqlstate == "55P03" || sqlstate == "40P01") throw DbError(mensaje, COD_OCUPADA, DbError::Causa::ocupada);
    if (sqlstate == "42701" || sqlstate == "42P07" || sqlstate == "42710")
        throw DbError(mensaje, COD_ERROR, DbError::Causa::ya_existe);
    if (sqlstate == "42P01") throw DbError(mensaje, COD_ERROR, DbError::Causa::falta_tabla);
    if (sqlstate == "25P02")
        throw DbError("la transacción se deshizo por un error anterior; la operación no se guardó", COD_ABORTADA);
    if (sqlstate.startsWith("08") || sqlstate.startsWith("57P")) sin_conexion();
    throw DbError(mensaje, COD_ERROR);
}

pg_result* ConexionServidor::respuesta(bool enviado) {
    if (!enviado) return nullptr;  // fallar() reads the reason from the connection
    // A server that does not answer within the time (frozen, a network that drops packets)
    // is a lost server: the socket is closed, the action fails as "sin conexión", and the
    // next action connects again. A lock another till holds is given up sooner (lock_timeout).
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_respuesta_ms_);
    PGresult* ultimo = nullptr;
    for (;;) {
        while (PQisBusy(c_)) {
            const auto resta =
                std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
            pollfd p{PQsocket(c_), POLLIN, 0};
            if (resta.count() <= 0 || ::poll(&p, 1, static_cast<int>(resta.count())) == 0) {
                if (ultimo) PQclear(ultimo);
                ::shutdown(PQsocket(c_), SHUT_RDWR);
                PQconsumeInput(c_);
                log_line(QStringLiteral("El servidor de base de datos %1 no respondió en %2 segundos.")
                             .arg(para_mostrar_)
                             .arg(espera_respuesta_ms_ / 1000));
                sin_conexion();
            }
            if (!PQconsumeInput(c_)) break;  // the connection failed: PQgetResult says so
        }
        PGresult* r = PQgetResult(c_);
        if (!r) break;
        if (ultimo) PQclear(ultimo);
        ultimo = r;
    }
    return ultimo;
}

ConexionServidor::Resultado ConexionServidor::control(const QByteArray& sql) {
    Resultado r(respuesta(PQsendQuery(c_, sql.constData()) == 1), cerrar);
    const ExecStatusType e = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (e != PGRES_COMMAND_OK && e != PGRES_TUPLES_OK) fallar(r.get());
    return r;
}

void ConexionServidor::tomar_bloqueo_escritura(int nivel) {
    if (nivel_bloqueo_ > 0) return;
    control("SELECT pg_advisory_xact_lock(" + QByteArray::number(CLAVE_BLOQUEO_ESCRITURA) + ")");
    nivel_bloqueo_ = nivel;
}

bool ConexionServidor::en_transaccion() const {
    const PGTransactionStatusType t = PQtransactionStatus(c_);
    return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

bool ConexionServidor::unidad_fallida() const { return PQtransactionStatus(c_) == PQTRANS_INERROR; }

const ConexionServidor::Preparada& ConexionServidor::preparada(const QString& sql, bool con_id) {
    const QString clave = con_id ? sql + QStringLiteral("\n--id") : sql;
    if (auto it = preparadas_.find(clave); it != preparadas_.end()) return it->second;
    if (sentencias_de_script(sql).size() > 1) throw UsoIndebido("más de una sentencia en una: " + sql.toStdString());
    QString texto = sql_para_servidor(sql);
    if (con_id) texto += QStringLiteral(" RETURNING id");
    Preparada p;
    p.nombre = "t" + QByteArray::number(++siguiente_);
    p.escribe = es_escritura(sql);
    const Resultado r(respuesta(PQsendPrepare(c_, p.nombre.constData(), texto.toUtf8().constData(), 0, nullptr) == 1),
                      cerrar);
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) fallar(r.get());
    // Counted from the text: the server's own description of a statement with thousands
    // of parameters is more than this client library reads in one message.
    static const QRegularExpression marca(QStringLiteral("\\$(\\d+)"));
    for (auto it = marca.globalMatch(texto); it.hasNext();)
        p.parametros = std::max(p.parametros, it.next().captured(1).toInt());
    return preparadas_.emplace(clave, std::move(p)).first->second;
}

ConexionServidor::Resultado ConexionServidor::ejecutar(const QString& sql, const QVariantList& params, bool con_id,
                                                       int profundidad) {
    if (profundidad == 0) reconectar_si_hace_falta();
    else if (unidad_fallida())
        throw DbError("la transacción se deshizo por un error anterior; la operación no se guardó", COD_ABORTADA);
    // The layout is changed as it stands, never kept as a prepared statement.
    const QByteArray palabra = primera_palabra(sql);
    if (params.isEmpty() && (palabra == "CREATE" || palabra == "ALTER" || palabra == "DROP")) {
        // Two tills laying out a new database at once take turns, as with any write.
        if (profundidad > 0) tomar_bloqueo_escritura(profundidad);
        return control(sql_para_servidor(sql).toUtf8());
    }
    const Preparada& p = preparada(sql, con_id);
    if (p.parametros != params.size())
        throw UsoIndebido(QStringLiteral("la sentencia espera %1 parámetros y recibió %2: %3")
                              .arg(p.parametros)
                              .arg(params.size())
                              .arg(sql.simplified().left(80))
                              .toStdString());
    if (p.escribe) {
        if (profundidad == 0)
            throw UsoIndebido("escritura fuera de una unidad de trabajo: " + sql.simplified().left(80).toStdString());
        tomar_bloqueo_escritura(profundidad);
    }
    std::vector<QByteArray> textos(static_cast<size_t>(params.size()));
    std::vector<const char*> valores(static_cast<size_t>(params.size()), nullptr);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        if (v.isNull() || !v.isValid()) continue;
        textos[static_cast<size_t>(i)] = como_texto(v);
        valores[static_cast<size_t>(i)] = textos[static_cast<size_t>(i)].constData();
    }
    Resultado r(respuesta(PQsendQueryPrepared(c_, p.nombre.constData(), static_cast<int>(params.size()), valores.data(),
                                              nullptr, nullptr, 0) == 1),
                cerrar);
    const ExecStatusType e = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (e != PGRES_COMMAND_OK && e != PGRES_TUPLES_OK) fallar(r.get());
    if (p.escribe) cambios_ += filas_cambiadas(r);
    return r;
}

ConexionServidor::Resultado ConexionServidor::ejecutar_una_vez(const QString& sql, const QVariantList& params,
                                                               bool con_id, int profundidad) {
    try {
        return ejecutar(sql, params, con_id, profundidad);
    } catch (const DbError& e) {
        if (profundidad > 0 || e.causa() != DbError::Causa::sin_conexion) throw;
    }
    return ejecutar(sql, params, con_id, profundidad);
}

int ConexionServidor::filas_cambiadas(const Resultado& r) {
    const char* n = PQcmdTuples(r.get());
    return n && *n ? std::atoi(n) : 0;
}

// ------------------------------------------------------------ FilaLeida (server)

namespace servidor {

int columnas(const pg_result* r) { return PQnfields(r); }
int filas(const pg_result* r) { return PQntuples(r); }
bool es_nulo(const pg_result* r, int fila, int i) { return PQgetisnull(r, fila, i) != 0; }

long long entero(const pg_result* r, int fila, int i) {
    const char* t = PQgetvalue(r, fila, i);
    const unsigned tipo = PQftype(r, i);
    if (tipo == OID_BOOL) return t[0] == 't' ? 1 : 0;
    if (tipo == OID_FLOAT4 || tipo == OID_FLOAT8 || tipo == OID_NUMERIC) return static_cast<long long>(a_real(t));
    long long x = 0;
    std::from_chars(t, t + std::strlen(t), x);
    return x;
}

double real(const pg_result* r, int fila, int i) {
    const char* t = PQgetvalue(r, fila, i);
    if (PQftype(r, i) == OID_BOOL) return t[0] == 't' ? 1.0 : 0.0;
    return a_real(t);
}

QString texto(const pg_result* r, int fila, int i) {
    if (PQgetisnull(r, fila, i)) return {};
    return QString::fromUtf8(PQgetvalue(r, fila, i), PQgetlength(r, fila, i));
}

std::string_view utf8(const pg_result* r, int fila, int i) {
    if (PQgetisnull(r, fila, i)) return {};
    return {PQgetvalue(r, fila, i), static_cast<size_t>(PQgetlength(r, fila, i))};
}

// As the file gives them: whole numbers, real numbers, text. A sum of whole numbers
// (numeric on the server) stays whole.
QVariant valor(const pg_result* r, int fila, int i) {
    if (PQgetisnull(r, fila, i)) return {};
    const char* t = PQgetvalue(r, fila, i);
    switch (PQftype(r, i)) {
    case OID_INT2:
    case OID_INT4:
    case OID_INT8:
    case OID_OID:
    case OID_BOOL:
        return QVariant::fromValue<qlonglong>(entero(r, fila, i));
    case OID_FLOAT4:
    case OID_FLOAT8:
        return a_real(t);
    case OID_NUMERIC:
        if (std::strpbrk(t, ".eEN") == nullptr) return QVariant::fromValue<qlonglong>(entero(r, fila, i));
        return a_real(t);
    default:
        return texto(r, fila, i);
    }
}

}  // namespace servidor

}  // namespace pos
