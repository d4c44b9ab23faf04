#include "core/base/respaldo.h"

#include "core/base/db.h"
#include "core/base/log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <sqlite3.h>

#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#endif

namespace pos {

namespace {

// Pages copied per step: about a megabyte with 4 KiB pages. The live file is read-locked
// only during a step; between steps another till's sale commits.
constexpr int PAGINAS_POR_PASO = 256;
constexpr int PAUSA_ENTRE_PASOS_MS = 20;
// A write by another till while the copy runs makes SQLite start the copy over. A shop that
// never stops writing for as long as the copy takes would keep it going for ever.
constexpr int REINICIOS_MAXIMOS = 20;
constexpr int ESPERA_BLOQUEO_MAXIMA_MS = 15000;
constexpr int SEGUNDOS_COPIA_RECIENTE = 60;

const QString SUFIJO_TEMPORAL = QStringLiteral(".parcial");
// A copy of the shop has at least these tables.
const char* const TABLAS_DEL_NEGOCIO[] = {"articulos", "ventas", "configuracion"};

[[noreturn]] void fallar(const QString& motivo) { throw std::runtime_error(motivo.toStdString()); }

// The copy reaches the disk before it gets its final name.
void asentar_en_disco(const QString& ruta) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY);
    if (fd < 0) fallar(QStringLiteral("no se pudo abrir la copia para asentarla en el disco"));
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) fallar(QStringLiteral("no se pudo asentar la copia en el disco"));
#else
    Q_UNUSED(ruta);
#endif
}

// A connection of SQLite's own, closed on every path.
struct Conexion {
    sqlite3* h = nullptr;
    ~Conexion() { sqlite3_close_v2(h); }
    QString error() const { return h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("sin memoria"); }
};

}  // namespace

void verificar_respaldo(const QString& ruta) {
    const QFileInfo info(ruta);
    if (!info.isFile() || info.size() == 0) fallar(QStringLiteral("la copia quedó vacía"));
    Conexion c;
    if (sqlite3_open_v2(QFile::encodeName(ruta).constData(), &c.h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fallar(QStringLiteral("no se pudo abrir la copia para verificarla: %1").arg(c.error()));
    // Unreadable pages are damage of the copy's content, like a failed check.
    auto no_se_pudo_leer = [&]() {
        const QString motivo = QStringLiteral("la copia no se pudo leer: %1").arg(c.error());
        const int primario = sqlite3_errcode(c.h) & 0xff;
        if (primario == SQLITE_CORRUPT || primario == SQLITE_NOTADB) throw CopiaDanada(motivo.toStdString());
        fallar(motivo);
    };
    auto primera_fila = [&](const char* sql) -> QString {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c.h, sql, -1, &st, nullptr) != SQLITE_OK) no_se_pudo_leer();
        QString valor;
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) valor = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            sqlite3_finalize(st);
            no_se_pudo_leer();
        }
        sqlite3_finalize(st);
        return valor;
    };
    const QString integridad = primera_fila("PRAGMA integrity_check");
    if (integridad != QLatin1String("ok"))
        throw CopiaDanada(
            QStringLiteral("la copia no pasó la verificación de integridad: %1").arg(integridad).toStdString());
    for (const char* tabla : TABLAS_DEL_NEGOCIO) {
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'")
                                .arg(QLatin1String(tabla));
        if (primera_fila(sql.toUtf8().constData()) != QLatin1String("1"))
            throw CopiaDanada(
                QStringLiteral("la copia no tiene la tabla %1 del negocio").arg(QLatin1String(tabla)).toStdString());
    }
}

namespace {

// Gives the file its name unless a file of that name already exists (false then).
bool nombrar_sin_pisar(const QString& desde, const QString& hacia) {
#ifdef Q_OS_LINUX
    const QByteArray a = QFile::encodeName(desde), b = QFile::encodeName(hacia);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // A file system without the no-replace rename (some shares): a hard link never replaces.
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return true;
    }
    if (errno == EEXIST) return false;
#endif
    if (QFileInfo::exists(hacia)) return false;
    if (!QFile::rename(desde, hacia)) fallar(QStringLiteral("no se pudo dar el nombre final a la copia"));
    return true;
}

void borrar_restos(const QString& temporal) {
    QFile::remove(temporal);
    QFile::remove(temporal + QStringLiteral("-journal"));
}

// Copies left by a backup that was killed half-way, whatever their name's date. A copy
// another backup is still writing is left alone: it holds SQLite's lock, or (just created,
// before its first page) was touched in the last minute.
void borrar_copias_abandonadas(const QString& carpeta) {
    const QStringList restos =
        QDir(carpeta).entryList({QStringLiteral("pos_backup_*") + SUFIJO_TEMPORAL}, QDir::Files | QDir::Hidden);
    for (const QString& nombre : restos) {
        const QString ruta = QDir(carpeta).filePath(nombre);
        if (QFileInfo(ruta).lastModified().secsTo(QDateTime::currentDateTime()) < SEGUNDOS_COPIA_RECIENTE) continue;
        Conexion c;
        if (sqlite3_open_v2(QFile::encodeName(ruta).constData(), &c.h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(c.h, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_BUSY) {
            continue;
        }
        sqlite3_close_v2(c.h);
        c.h = nullptr;
        log_line(QStringLiteral("Respaldo: se borra una copia incompleta de un respaldo anterior: %1").arg(ruta));
        borrar_restos(ruta);
    }
}

// SQLite's online backup, a few hundred pages at a time.
void copiar_por_pasos(sqlite3* origen, const QString& temporal) {
    Conexion destino;
    if (sqlite3_open_v2(QFile::encodeName(temporal).constData(), &destino.h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        fallar(QStringLiteral("no se pudo crear la copia: %1").arg(destino.error()));
    }
    sqlite3_backup* copia = sqlite3_backup_init(destino.h, "main", origen, "main");
    if (!copia) fallar(QStringLiteral("no se pudo empezar la copia: %1").arg(destino.error()));
    int reinicios = 0;
    int restantes_antes = -1;
    QElapsedTimer bloqueado;
    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_backup_step(copia, PAGINAS_POR_PASO);
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Another till is committing: wait for it, within the program's usual bound.
            if (!bloqueado.isValid()) bloqueado.start();
            if (bloqueado.elapsed() > ESPERA_BLOQUEO_MAXIMA_MS) break;
            sqlite3_sleep(50);
            continue;
        }
        if (rc != SQLITE_OK) break;
        bloqueado.invalidate();
        const int restantes = sqlite3_backup_remaining(copia);
        if (restantes_antes >= 0 && restantes > restantes_antes && ++reinicios > REINICIOS_MAXIMOS) break;
        restantes_antes = restantes;
        sqlite3_sleep(PAUSA_ENTRE_PASOS_MS);
    }
    sqlite3_backup_finish(copia);
    if (rc == SQLITE_DONE) return;
    if (reinicios > REINICIOS_MAXIMOS) {
        fallar(QStringLiteral("otras cajas modificaron la base %1 veces mientras se copiaba. Probá de nuevo en un "
                              "momento con menos movimiento")
                   .arg(reinicios));
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        fallar(
            QStringLiteral("otra caja tuvo la base bloqueada más de %1 segundos").arg(ESPERA_BLOQUEO_MAXIMA_MS / 1000));
    const QString motivo = QStringLiteral("falló la copia: %1").arg(QString::fromUtf8(sqlite3_errstr(rc)));
    // A page of the live file that cannot be read as a database page: the file is damaged.
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) throw CopiaDanada(motivo.toStdString());
    fallar(motivo);
}

// ------------------------------------------------------------ on a server

constexpr int ESPERA_PG_DUMP_MS = 10 * 60 * 1000;

// Runs one of PostgreSQL's programs against the shop's server; the password, if the address
// has one, goes in the program's environment, never on its command line.
QByteArray correr_programa_pg(const QString& programa, QStringList argumentos, const QString& direccion) {
    QUrl url(direccion);
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    QUrlQuery consulta(url);
    QString clave = url.password();
    if (clave.isEmpty()) clave = consulta.queryItemValue(QStringLiteral("password"));
    if (!clave.isEmpty()) entorno.insert(QStringLiteral("PGPASSWORD"), clave);
    url.setPassword(QString());
    consulta.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(consulta);
    if (!direccion.isEmpty()) argumentos.prepend(QStringLiteral("--dbname=") + url.toString(QUrl::FullyEncoded));
    QProcess p;
    p.setProcessEnvironment(entorno);
    p.start(programa, argumentos);
    if (!p.waitForStarted()) fallar(QStringLiteral("no se pudo ejecutar %1 (paquete postgresql-client)").arg(programa));
    if (!p.waitForFinished(ESPERA_PG_DUMP_MS)) {
        p.kill();
        p.waitForFinished();
        fallar(QStringLiteral("%1 no terminó a tiempo").arg(programa));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fallar(QStringLiteral("%1 falló: %2").arg(programa, QString::fromUtf8(p.readAllStandardError()).trimmed()));
    return p.readAllStandardOutput();
}

// pg_dump's own archive (custom format) of the shop's schema on the server, consistent as of
// its start while the tills go on selling; checked by reading its table of contents back.
void volcar_servidor(Db& db, const QString& destino) {
    const QString esquema = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
    // A shop in the database's own schema is dumped whole, so that pg_restore into a new
    // database needs no option; a shop in a schema of its own (the tests') only that schema.
    QStringList argumentos{QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                           QStringLiteral("--file=") + destino};
    if (esquema != QLatin1String("public")) argumentos << QStringLiteral("--schema=") + esquema;
    correr_programa_pg(QStringLiteral("pg_dump"), argumentos, db.direccion_servidor());
    const QString indice =
        QString::fromUtf8(correr_programa_pg(QStringLiteral("pg_restore"), {QStringLiteral("--list"), destino}, {}));
    for (const char* tabla : TABLAS_DEL_NEGOCIO) {
        if (!indice.contains(QStringLiteral("TABLE DATA %1 %2 ").arg(esquema, QLatin1String(tabla))))
            throw CopiaDanada(
                QStringLiteral("la copia no tiene la tabla %1 del negocio").arg(QLatin1String(tabla)).toStdString());
    }
}

}  // namespace

bool hay_base_para_respaldar(const Db& db) {
    if (db.en_servidor()) return true;
    const QString ruta = db.ruta();
    return !ruta.isEmpty() && QFileInfo(ruta).isFile();
}

QString ruta_respaldo(const QString& carpeta, const QDateTime& ahora, const QString& extension) {
    const QDir dir(carpeta);
    const QString fecha = ahora.toString(QStringLiteral("yyyyMMdd"));
    QString ruta = dir.filePath(QStringLiteral("pos_backup_%1.%2").arg(fecha, extension));
    if (!QFileInfo::exists(ruta)) return ruta;
    const QString con_hora = QStringLiteral("pos_backup_%1_%2").arg(fecha, ahora.toString(QStringLiteral("HHmmss")));
    ruta = dir.filePath(con_hora + QLatin1Char('.') + extension);
    for (int n = 2; QFileInfo::exists(ruta); ++n)
        ruta = dir.filePath(QStringLiteral("%1_%2.%3").arg(con_hora).arg(n).arg(extension));
    return ruta;
}

QString hacer_respaldo(Db& db, const QString& carpeta, const QDateTime& ahora) {
    if (!QFileInfo(carpeta).isDir()) fallar(QStringLiteral("la carpeta «%1» no existe").arg(carpeta));
    if (db.en_transaccion()) fallar(QStringLiteral("hay una operación sin terminar en esta caja"));
    borrar_copias_abandonadas(carpeta);
    // A name no other backup uses, even one started at the same second on another till.
    const QString temporal = QDir(carpeta).filePath(
        QStringLiteral("pos_backup_%1%2").arg(QUuid::createUuid().toString(QUuid::Id128), SUFIJO_TEMPORAL));
    try {
        if (db.en_servidor()) {
            volcar_servidor(db, temporal);
        } else {
            copiar_por_pasos(db.handle(), temporal);
            verificar_respaldo(temporal);
        }
        asentar_en_disco(temporal);
        // Named at the end, never over another file: a backup of another till that took the
        // same name a moment earlier makes this one take the next free name.
        const QString extension = db.en_servidor() ? QStringLiteral("dump") : QStringLiteral("db");
        for (int intento = 0; intento < 100; ++intento) {
            const QString destino = ruta_respaldo(carpeta, ahora, extension);
            if (nombrar_sin_pisar(temporal, destino)) return destino;
        }
        fallar(QStringLiteral("no se pudo dar el nombre final a la copia"));
    } catch (...) {
        borrar_restos(temporal);
        throw;
    }
}

}  // namespace pos
