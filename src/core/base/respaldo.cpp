#include "core/base/respaldo.h"
#include "core/base/auditoria.h"

#include "core/base/esquema.h"

#include "core/base/db.h"
#include "core/base/log.h"
#include "core/base/registro_paginas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
// A copy of the shop has every table of the layout (tablas_del_esquema), so a table added to
// the layout is checked in the copies too. These three first: a database that is not
// the shop's is named by the first of them it lacks.
QStringList tablas_del_negocio() {
    QStringList tablas = {QStringLiteral("articulos"), QStringLiteral("ventas"), QStringLiteral("configuracion")};
    for (const TablaDelEsquema& t : tablas_del_esquema())
        if (!tablas.contains(QLatin1String(t.nombre))) tablas << QLatin1String(t.nombre);
    return tablas;
}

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
    for (const QString& tabla : tablas_del_negocio()) {
        const QString sql =
            QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(tabla);
        if (primera_fila(sql.toUtf8().constData()) != QLatin1String("1"))
            throw CopiaDanada(QStringLiteral("la copia no tiene la tabla %1 del negocio").arg(tabla).toStdString());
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
void copiar_por_pasos(sqlite3* origen, const QString& temporal, const std::atomic<bool>* cancelar) {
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
        if (cancelar && *cancelar) {
            sqlite3_backup_finish(copia);
            fallar(QStringLiteral("se canceló la copia"));
        }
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
        // Started over: what is left did not go down (a write before every step leaves it the same).
        if (restantes_antes >= 0 && restantes >= restantes_antes && ++reinicios > REINICIOS_MAXIMOS) break;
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

// ------------------------------------------------------------ on a file, while tills write

// One hold of the live file's read lock lasts about this long, or reads this much: a till's
// sale that arrives meanwhile waits no more than that (and, once it asks, goes before the
// next hold).
constexpr int LECTURA_MAXIMA_MS = 100;
constexpr qint64 LECTURA_MAXIMA_BYTES = qint64{4} * 1024 * 1024;
constexpr qint64 BLOQUE = qint64{256} * 1024;
constexpr qint64 BYTE_DE_BLOQUEO = 0x40000000;  // SQLite's pending byte, then its other lock bytes
constexpr qint64 BYTES_DE_BLOQUEO = 512;
// What the last hold may still have to read, the pages written since the copy began: beyond
// this, they are copied in holds of their own and asked again.
constexpr qint64 FINAL_MAXIMO = qint64{1024} * 1024;
// Logged pages next to each other are read in one call, up to this many.
constexpr uint32_t PAGINAS_POR_LECTURA = 64;
constexpr int VUELTAS_MAXIMAS = 40;
constexpr int PASADAS_MAXIMAS = 3;

// The live file, read through SQLite's own file under its read lock (never by another
// descriptor: closing one would let go of the locks of this process's connections).
class Origen {
public:
    Origen(const QString& ruta, const std::atomic<bool>* cancelar) : cancelar_(cancelar) {
        if (sqlite3_open_v2(QFile::encodeName(ruta).constData(), &c_.h, SQLITE_OPEN_READWRITE, vfs_con_registro()) !=
            SQLITE_OK)
            fallar(QStringLiteral("no se pudo abrir la base para copiarla: %1").arg(c_.error()));
        sqlite3_busy_timeout(c_.h, ESPERA_BLOQUEO_MAXIMA_MS);
        if (sqlite3_file_control(c_.h, "main", SQLITE_FCNTL_FILE_POINTER, &f_) != SQLITE_OK || !f_)
            fallar(QStringLiteral("no se pudo leer la base para copiarla"));
    }
    // The read lock, taken as any reader takes it (a unit left by a till that died is undone
    // first); a till waiting to write goes before it.
    void tomar() {
        // The copy uses the disk (or the share) at most half the time: the other half is the
        // tills', whose commits would otherwise queue behind its reads and writes.
        if (ciclo_.isValid()) QThread::msleep(static_cast<unsigned long>(std::min<qint64>(ciclo_.elapsed(), 200)));
        if (cancelar_ && *cancelar_) fallar(QStringLiteral("se canceló la copia"));
        ciclo_.start();
        if (sqlite3_exec(c_.h, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const QString motivo = c_.error();
            sqlite3_exec(c_.h, "ROLLBACK", nullptr, nullptr, nullptr);
            const int primario = sqlite3_errcode(c_.h) & 0xff;
            if (primario == SQLITE_BUSY || primario == SQLITE_LOCKED)
                fallar(QStringLiteral("otra caja tuvo la base bloqueada más de %1 segundos")
                           .arg(ESPERA_BLOQUEO_MAXIMA_MS / 1000));
            if (primario == SQLITE_CORRUPT || primario == SQLITE_NOTADB)
                throw CopiaDanada(QStringLiteral("la base no se pudo leer: %1").arg(motivo).toStdString());
            fallar(QStringLiteral("no se pudo leer la base: %1").arg(motivo));
        }
        reloj_.start();
        leidos_ = 0;
    }
    void soltar() { sqlite3_exec(c_.h, "COMMIT", nullptr, nullptr, nullptr); }
    // The file as SQLite names it to its file layer (links resolved): the tills log beside it.
    QString ruta_real() const { return QFile::decodeName(sqlite3_db_filename(c_.h, "main")); }
    bool hay_tiempo() const { return reloj_.elapsed() < LECTURA_MAXIMA_MS && leidos_ < LECTURA_MAXIMA_BYTES; }
    qint64 tamano() {
        sqlite3_int64 n = 0;
        if (f_->pMethods->xFileSize(f_, &n) != SQLITE_OK) fallar(QStringLiteral("no se pudo leer la base"));
        return n;
    }
    // The bytes SQLite locks on (at 1 GiB into a file that large) hold no data and are never
    // read: a share that enforces byte-range locks would refuse them while a till writes.
    QByteArray leer(qint64 desde, qint64 cuanto) {
        leidos_ += cuanto;
        QByteArray b(cuanto, '\0');
        const qint64 fin = desde + cuanto;
        leer_en(b.data(), desde, std::min(fin, BYTE_DE_BLOQUEO) - desde);
        const qint64 despues = std::max(desde, BYTE_DE_BLOQUEO + BYTES_DE_BLOQUEO);
        leer_en(b.data() + (despues - desde), despues, fin - despues);
        return b;
    }
    void leer_en(char* destino, qint64 desde, qint64 cuanto) {
        if (cuanto <= 0) return;
        const int rc = f_->pMethods->xRead(f_, destino, static_cast<int>(cuanto), desde);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) fallar(QStringLiteral("no se pudo leer la base"));
    }

    // The file's change counter, which every commit moves on by one.
    uint32_t contador() {
        const QByteArray h = leer(24, 4);
        const auto* p = reinterpret_cast<const unsigned char*>(h.constData());
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    int tamano_de_pagina() {
        const QByteArray h = leer(16, 2);
        const int n = (static_cast<unsigned char>(h[0]) << 8) | static_cast<unsigned char>(h[1]);
        return n == 1 ? 65536 : n;
    }

private:
    const std::atomic<bool>* cancelar_;
    Conexion c_;
    sqlite3_file* f_ = nullptr;
    QElapsedTimer reloj_;  // this hold of the read lock
    QElapsedTimer ciclo_;  // this hold and the writing of what it read
    qint64 leidos_ = 0;    // bytes read in this hold
};

// The copy being made, written where the live file's bytes were read.
class Destino {
public:
    explicit Destino(const QString& ruta) : f_(ruta) {
        if (!f_.open(QIODevice::ReadWrite | QIODevice::Truncate))
            fallar(QStringLiteral("no se pudo crear la copia: %1").arg(f_.errorString()));
    }
    void escribir(qint64 desde, const QByteArray& bytes) {
        if (!f_.seek(desde) || f_.write(bytes) != bytes.size())
            fallar(QStringLiteral("no se pudo escribir la copia: %1").arg(f_.errorString()));
        // Sent to the disk a few megabytes at a time: a copy on the shop's own disk (or share)
        // left to pile up would make every till's commit wait for all of it at once.
        sin_asentar_ += bytes.size();
        if (sin_asentar_ >= ASENTAR_CADA) asentar();
    }
    void recortar(qint64 tamano) {
        if (!f_.resize(tamano)) fallar(QStringLiteral("no se pudo escribir la copia: %1").arg(f_.errorString()));
    }
    void cerrar() {
        asentar();
        f_.close();
    }

private:
    static constexpr qint64 ASENTAR_CADA = qint64{2} * 1024 * 1024;
    void asentar() {
        if (!f_.flush()) fallar(QStringLiteral("no se pudo escribir la copia: %1").arg(f_.errorString()));
#ifdef Q_OS_UNIX
        if (::fdatasync(f_.handle()) != 0) fallar(QStringLiteral("no se pudo asentar la copia en el disco"));
#endif
        sin_asentar_ = 0;
    }

    QFile f_;
    qint64 sin_asentar_ = 0;
};

// While this backup runs, the tills log the pages they write: its own mark beside the file,
// and the log, which the last backup to end removes. Marks a day old are of a killed backup.
class RegistroEnCurso {
public:
    explicit RegistroEnCurso(const QString& ruta_bd)
        : registro_(ruta_registro_de_cambios(ruta_bd)),
          marca_(registro_ + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128)) {
        // A log no running backup marks is a killed backup's: it goes, and its marks.
        if (!barrer_marcas()) QFile::remove(registro_);
#ifdef Q_OS_UNIX
        fd_marca_ = ::open(QFile::encodeName(marca_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_marca_ < 0 || ::flock(fd_marca_, LOCK_EX | LOCK_NB) != 0)
            fallar(QStringLiteral("no se pudo escribir junto a la base"));
#endif
        abrir_registro();
    }
    ~RegistroEnCurso() {
        QFile::remove(marca_);
#ifdef Q_OS_UNIX
        if (fd_marca_ >= 0) ::close(fd_marca_);
#endif
        if (!barrer_marcas()) QFile::remove(registro_);
    }
    const QString& ruta() const { return registro_; }
    // Created if missing (another backup may have ended and removed it); its size, where this
    // pass begins to read it.
    qint64 abrir_registro() {
        QFile r(registro_);
        if (!r.open(QIODevice::WriteOnly | QIODevice::Append))
            fallar(QStringLiteral("no se pudo escribir junto a la base: %1").arg(r.errorString()));
        nodo_ = nodo();
        return r.size();
    }
    // Still the log this pass began with (not removed and made again by another backup).
    bool el_mismo() const { return nodo_ != 0 && nodo() == nodo_; }

private:
    unsigned long long nodo() const {
#ifdef Q_OS_UNIX
        struct stat st = {};
        if (::stat(QFile::encodeName(registro_).constData(), &st) == 0)
            return static_cast<unsigned long long>(st.st_ino);
#endif
        return 0;
    }
    // Removes the marks of backups that no longer run (a running one holds its mark locked);
    // true when another backup is running.
    bool barrer_marcas() const {
        const QFileInfo r(registro_);
        bool otra_en_curso = false;
        for (const QString& nombre :
             r.dir().entryList({r.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
            const QString ruta = r.dir().filePath(nombre);
            if (ruta == marca_) continue;
#ifdef Q_OS_UNIX
            const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0) continue;
            const bool viva = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (!viva) QFile::remove(ruta);
            ::close(fd);
            otra_en_curso = otra_en_curso || viva;
#endif
        }
        return otra_en_curso;
    }

    QString registro_;
    QString marca_;
    int fd_marca_ = -1;
    unsigned long long nodo_ = 0;
};

// Every commit between the first hold (at `desde`) and the last (at `hasta`) logged its pages.
bool ninguna_falta(uint32_t desde, uint32_t hasta, const std::set<uint32_t>& contadores) {
    if (hasta < desde) return false;
    for (uint32_t c = desde + 1; c <= hasta; ++c)
        if (!contadores.count(c)) return false;
    return true;
}

// One pass: the whole file in short holds, then the pages written meanwhile, until the last
// hold reads what is left at once. False when a writer's pages cannot be accounted for (the
// caller starts over).
bool pasada(Origen& origen, RegistroEnCurso& registro, Destino& destino) {
    qint64 leido_registro = registro.abrir_registro();
    std::set<uint32_t> contadores;
    qint64 copiado = 0;
    qint64 total = 0;
    uint32_t primero = 0;
    int pagina = 0;
    do {
        origen.tomar();
        total = origen.tamano();
        if (copiado == 0) {
            primero = origen.contador();
            pagina = origen.tamano_de_pagina();
        }
        std::vector<std::pair<qint64, QByteArray>> leidos;
        while (copiado < total && origen.hay_tiempo()) {
            const qint64 n = std::min(BLOQUE, total - copiado);
            leidos.emplace_back(copiado, origen.leer(copiado, n));
            copiado += n;
        }
        origen.soltar();
        for (const auto& [desde, bytes] : leidos) destino.escribir(desde, bytes);
    } while (copiado < total);

    for (int vuelta = 0; vuelta < VUELTAS_MAXIMAS; ++vuelta) {
        origen.tomar();
        std::set<uint32_t> paginas;
        if (!registro.el_mismo() || !leer_registro_de_cambios(registro.ruta(), leido_registro, paginas, contadores)) {
            origen.soltar();
            return false;
        }
        total = origen.tamano();
        const qint64 por_leer = static_cast<qint64>(paginas.size() + 1) * pagina + std::max<qint64>(0, total - copiado);
        const bool ultima = por_leer <= FINAL_MAXIMO;
        std::vector<std::pair<qint64, QByteArray>> leidos;
        // The pages from *p on that follow each other, in one read; p moves past them.
        auto leer_paginas = [&](std::set<uint32_t>::const_iterator& p) {
            const uint32_t primera = *p;
            uint32_t ultima_leida = primera;
            for (++p; p != paginas.end() && *p == ultima_leida + 1 && *p - primera < PAGINAS_POR_LECTURA; ++p)
                ultima_leida = *p;
            const qint64 desde = static_cast<qint64>(primera - 1) * pagina;
            const qint64 hasta = std::min(total, static_cast<qint64>(ultima_leida) * pagina);
            if (hasta > desde) leidos.emplace_back(desde, origen.leer(desde, hasta - desde));
        };
        paginas.insert(1);
        std::set<uint32_t>::const_iterator p = paginas.begin();
        while (p != paginas.end() && (ultima || origen.hay_tiempo())) leer_paginas(p);
        // The file grew: the new pages were logged too, but are read here in order.
        for (; copiado < total && (ultima || origen.hay_tiempo()); copiado = std::min(total, copiado + BLOQUE))
            leidos.emplace_back(copiado, origen.leer(copiado, std::min(BLOQUE, total - copiado)));
        const bool completa = ultima && p == paginas.end() && copiado >= total;
        const uint32_t ultimo = completa ? origen.contador() : 0;
        // A page size changed meanwhile (a VACUUM after PRAGMA page_size): start over.
        if (completa && origen.tamano_de_pagina() != pagina) {
            origen.soltar();
            return false;
        }
        origen.soltar();
        for (const auto& [desde, bytes] : leidos) destino.escribir(desde, bytes);
        if (completa) {
            destino.recortar(total);
            return ninguna_falta(primero, ultimo, contadores);
        }
        // The pages this hold had no time for are logged by nobody again: read in holds of their
        // own now (what changes after each read is logged past leido_registro).
        while (p != paginas.end()) {
            origen.tomar();
            leidos.clear();
            total = origen.tamano();
            while (p != paginas.end() && origen.hay_tiempo()) leer_paginas(p);
            origen.soltar();
            for (const auto& [desde, bytes] : leidos) destino.escribir(desde, bytes);
        }
    }
    return false;
}

// The live file copied while other tills go on writing it: see pasada. A shop whose writers
// cannot be followed (a program that does not log its pages) gets a copy made the old way.
void copiar_mientras_escriben(Db& db, const QString& temporal, const std::atomic<bool>* cancelar) {
    Origen origen(db.ruta(), cancelar);
    RegistroEnCurso registro(origen.ruta_real());
    for (int intento = 0; intento < PASADAS_MAXIMAS; ++intento) {
        Destino destino(temporal);
        const bool entera = pasada(origen, registro, destino);
        destino.cerrar();
        if (entera) return;
        log_line(
            QStringLiteral("Respaldo: otra caja escribió sin dejar constancia de qué; la copia empieza de nuevo."));
    }
    QFile::remove(temporal);
    copiar_por_pasos(db.handle(), temporal, cancelar);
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
    for (const QString& tabla : tablas_del_negocio()) {
        if (!indice.contains(QStringLiteral("TABLE DATA %1 %2 ").arg(esquema, tabla)))
            throw CopiaDanada(QStringLiteral("la copia no tiene la tabla %1 del negocio").arg(tabla).toStdString());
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

namespace {

// The backup is made whatever happens to its line in the trail (kept after the copy, so the
// copy does not hold it).
void anotar_respaldo(Db& db, const QString& destino) {
    try {
        auditar_solo(db, {QStringLiteral("respaldo"), QStringLiteral("base"), std::nullopt,
                          QStringLiteral("Copia de seguridad en %1").arg(destino), std::nullopt, std::nullopt});
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo anotar la copia de seguridad en la auditoría: %1")
                     .arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace

QString hacer_respaldo(Db& db, const QString& carpeta, const QDateTime& ahora, const std::atomic<bool>* cancelar) {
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
            copiar_mientras_escriben(db, temporal, cancelar);
            verificar_respaldo(temporal);
        }
        asentar_en_disco(temporal);
        // Named at the end, never over another file: a backup of another till that took the
        // same name a moment earlier makes this one take the next free name.
        const QString extension = db.en_servidor() ? QStringLiteral("dump") : QStringLiteral("db");
        for (int intento = 0; intento < 100; ++intento) {
            const QString destino = ruta_respaldo(carpeta, ahora, extension);
            if (nombrar_sin_pisar(temporal, destino)) {
                anotar_respaldo(db, destino);
                return destino;
            }
        }
        fallar(QStringLiteral("no se pudo dar el nombre final a la copia"));
    } catch (...) {
        borrar_restos(temporal);
        throw;
    }
}

}  // namespace pos
