#include "core/base/db_servidor.h"

#include "core/base/dialecto.h"
#include "core/base/log.h"
#include "core/base/sql_lexico.h"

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

// A server's failure carries no engine number: callers read its cause (DbError::Causa, the
// type of the error) and the log its SQLSTATE, which leads the message.
constexpr int SIN_CODIGO = 0;

// Every till's units of work that write take this one lock (a number of the program's own).
constexpr long long CLAVE_BLOQUEO_ESCRITURA = 0x546f6c76;  // "Tolv"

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

}  // namespace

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
                      SIN_CODIGO, DbError::Causa::sin_conexion);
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
    perdida_ = true;
    throw DbError(QStringLiteral("Se perdió la conexión con el servidor de base de datos %1. La operación no se "
                                 "guardó; se vuelve a conectar en la próxima.")
                      .arg(para_mostrar_)
                      .toStdString(),
                  SIN_CODIGO, DbError::Causa::sin_conexion);
}

bool ConexionServidor::conectada() const { return !perdida_ && PQstatus(c_) == CONNECTION_OK; }

void ConexionServidor::reconectar_si_hace_falta() {
    if (conectada()) return;
    preparadas_.clear();
    nivel_bloqueo_ = 0;
    perdida_ = false;
    PQreset(c_);
    if (PQstatus(c_) != CONNECTION_OK) {
        throw DbError(QStringLiteral("No hay conexión con el servidor de base de datos %1: %2")
                          .arg(para_mostrar_, QString::fromUtf8(PQerrorMessage(c_)).trimmed())
                          .toStdString(),
                      SIN_CODIGO, DbError::Causa::sin_conexion);
    }
    log_line(QStringLiteral("Se volvió a conectar con el servidor de base de datos %1.").arg(para_mostrar_));
    preparar_sesion();
}

void ConexionServidor::fallar(const pg_result* r) {
    if (PQstatus(c_) != CONNECTION_OK) sin_conexion();
    const char* estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray sqlstate = estado ? QByteArray(estado) : QByteArray();
    const QString texto = r ? QString::fromUtf8(PQresultErrorMessage(r)) : QString::fromUtf8(PQerrorMessage(c_));
    const std::string mensaje =
        (sqlstate.isEmpty() ? texto.trimmed()
                            : QStringLiteral("[%1] %2").arg(QString::fromLatin1(sqlstate), texto.trimmed()))
            .toStdString();
    // Two tills making the same table at once: the catalogue's own unique index says so.
    const char* esquema_error = r ? PQresultErrorField(r, PG_DIAG_SCHEMA_NAME) : nullptr;
    if (sqlstate == "23505" && esquema_error && std::strcmp(esquema_error, "pg_catalog") == 0)
        throw DbError(mensaje, SIN_CODIGO, DbError::Causa::ya_existe);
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
                            SIN_CODIGO, t, campo.trimmed());
    }
    if (sqlstate == "23503") throw DatoReferenciado(mensaje, SIN_CODIGO);
    if (sqlstate.startsWith("23")) throw DbError(mensaje, SIN_CODIGO, DbError::Tipo::restriccion);
    // A lock not given in time, a deadlock, a serialization conflict: another till's work.
    if (sqlstate == "55P03" || sqlstate == "40P01" || sqlstate == "40001")
        throw DbError(mensaje, SIN_CODIGO, DbError::Causa::ocupada);
    if (sqlstate == "42701" || sqlstate == "42P07" || sqlstate == "42710")
        throw DbError(mensaje, SIN_CODIGO, DbError::Causa::ya_existe);
    if (sqlstate == "42P01") throw DbError(mensaje, SIN_CODIGO, DbError::Causa::falta_tabla);
    if (sqlstate == "25P02")
        throw DbError("la transacción se deshizo por un error anterior; la operación no se guardó", SIN_CODIGO);
    if (sqlstate.startsWith("08") || sqlstate.startsWith("57P")) sin_conexion();
    throw DbError(mensaje, SIN_CODIGO);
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
    if (sql::sentencias(sql).size() > 1) throw UsoIndebido("más de una sentencia en una: " + sql.toStdString());
    QString texto = Dialecto::de(Motor::servidor).sentencia(sql);
    if (con_id) texto += QStringLiteral(" RETURNING id");
    Preparada p;
    p.nombre = "t" + QByteArray::number(++siguiente_);
    p.escribe = sql::cambia_filas(sql);
    // Counted from the text: the server's own description of a statement with thousands
    // of parameters is more than this client library reads in one message.
    p.parametros = sql::con_parametros_numerados(sql).parametros;
    const Resultado r(respuesta(PQsendPrepare(c_, p.nombre.constData(), texto.toUtf8().constData(), 0, nullptr) == 1),
                      cerrar);
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) fallar(r.get());
    return preparadas_.emplace(clave, std::move(p)).first->second;
}

ConexionServidor::Resultado ConexionServidor::ejecutar(const QString& sql, const QVariantList& params, bool con_id,
                                                       int profundidad) {
    if (profundidad == 0) reconectar_si_hace_falta();
    else if (unidad_fallida())
        throw DbError("la transacción se deshizo por un error anterior; la operación no se guardó", SIN_CODIGO);
    // The layout is changed as it stands, never kept as a prepared statement.
    const QByteArray palabra = sql::primera_palabra(sql);
    if (params.isEmpty() && (palabra == "CREATE" || palabra == "ALTER" || palabra == "DROP")) {
        // Two tills laying out a new database at once take turns, as with any write.
        if (profundidad > 0) tomar_bloqueo_escritura(profundidad);
        return control(Dialecto::de(Motor::servidor).esquema(sql).toUtf8());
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
QByteArray nombre_de_columna(const pg_result* r, int i) { return QByteArray(PQfname(r, i)); }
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
