#include "core/base/apertura.h"

#include "core/base/esquema.h"
#include "core/base/log.h"
#include "core/base/respaldo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace pos {

namespace {

QString detalle(const std::exception& e) { return QString::fromUtf8(e.what()); }

[[noreturn]] void danada(const AppPaths& paths, const QString& motivo) {
    throw FalloApertura(QStringLiteral("Base de datos dañada"),
                        QStringLiteral("El archivo de la base de datos está dañado y no se puede usar:\n%1\n(%2)\n\n"
                                       "No se modificó. Restaurá una copia de seguridad (carpeta %3) o consultá con "
                                       "soporte técnico.")
                            .arg(paths.db_path, motivo, paths.backups_dir));
}

// The file as it is on disk, before any write: new, or good enough to open.
void revisar_o_crear(const AppPaths& paths) {
    RevisionBd revision;
    try {
        revision = revisar_archivo_bd(paths.db_path);
    } catch (const std::exception& e) {
        throw FalloApertura(
            QStringLiteral("Base de datos no disponible"),
            QStringLiteral("No se pudo abrir la base de datos:\n%1\n\n%2").arg(paths.db_path, detalle(e)));
    }
    if (revision.estado == EstadoArchivoBd::danado) danada(paths, revision.detalle);
    if (revision.estado == EstadoArchivoBd::nuevo) {
        try {
            _crear_bd_vacia(paths.db_path);
        } catch (const std::exception& e) {
            throw FalloApertura(QStringLiteral("Error de instalación"),
                                QStringLiteral("No se pudo crear la base de datos:\n%1").arg(detalle(e)));
        }
    }
}

// The shop on a database server: reached, and given the base layout when the database
// is still empty. Never a local file instead.
std::unique_ptr<Db> conectar_servidor(const AppPaths& paths) {
    std::unique_ptr<Db> db;
    try {
        db = std::make_unique<Db>(paths.db_path);
    } catch (const std::exception& e) {
        throw FalloApertura(QStringLiteral("Servidor de base de datos no disponible"),
                            QStringLiteral("No se pudo conectar con el servidor de base de datos indicado en "
                                           "pos_config.ini:\n%1\n\n%2\n\nRevisá que el servidor esté encendido y "
                                           "se pueda llegar a él desde esta caja, y volvé a abrir el programa.")
                                .arg(url_sin_clave(paths.db_path), detalle(e)));
    }
    try {
        if (!esquema_creado(*db)) crear_esquema_base(*db);
    } catch (const std::exception& e) {
        throw FalloApertura(
            QStringLiteral("Error de instalación"),
            QStringLiteral("No se pudo crear la base de datos en el servidor %1:\n%2").arg(db->ruta(), detalle(e)));
    }
    return db;
}

}  // namespace

TiendaAbierta abrir_tienda(const AppPaths& paths) {
    if (paths.problema_ini) {
        throw FalloApertura(QStringLiteral("Archivo de arranque con errores"),
                            QStringLiteral("%1\n\n%2\n\nNo se abrió ninguna base de datos, para no vender en otra "
                                           "que la indicada. Corregí el archivo y volvé a abrir el programa.")
                                .arg(*paths.problema_ini, paths.ini_path));
    }
    if (paths.db_inalcanzable) {
        throw FalloApertura(
            QStringLiteral("Base de datos no disponible"),
            QStringLiteral("No se puede acceder a la base de datos indicada en pos_config.ini:\n%1\n\n"
                           "Revisá que la carpeta compartida esté disponible y volvé a abrir el programa.")
                .arg(paths.db_path));
    }
    // Before anything is created: a folder the user cannot write would otherwise show up as
    // the database's own message, without a path, or only when the first sale is recorded.
    if (const auto problema = problema_de_escritura(paths))
        throw FalloApertura(QStringLiteral("Sin permiso de escritura"), *problema);
    QDir().mkpath(paths.tickets_dir);
    QDir().mkpath(paths.backups_dir);
    TiendaAbierta tienda;
    if (es_url_servidor(paths.db_path)) {
        tienda.db = conectar_servidor(paths);
    } else {
        revisar_o_crear(paths);
        const QStringList marcas_abandonadas = MarcaDeUso::abandonadas(paths);
        try {
            tienda.db = std::make_unique<Db>(paths.db_path);
        } catch (const std::exception& e) {
            throw FalloApertura(
                QStringLiteral("Base de datos no disponible"),
                QStringLiteral("No se pudo abrir la base de datos:\n%1\n\n%2").arg(paths.db_path, detalle(e)));
        }
        tienda.marcas_abandonadas = marcas_abandonadas;
    }
    bool configurada = false;
    bool con_cajeros = false;
    try {
        configurada = negocio_configurado(*tienda.db);
        con_cajeros = hay_cajeros(*tienda.db);
    } catch (const std::exception& e) {
        throw FalloApertura(QStringLiteral("Error de base de datos"),
                            QStringLiteral("No se pudo leer la configuración del comercio:\n%1").arg(detalle(e)));
    }
    // Asked before the start-up steps: the installation's default supervisor must not
    // stand in for the wizard on a new shop.
    tienda.necesita_asistente = !configurada && !con_cajeros;
    if (!configurada && con_cajeros)
        log_line(QStringLiteral("La base ya tiene cajeros pero no tiene nombre de comercio: no se abre el asistente."));
    try {
        ejecutar_pasos_arranque(*tienda.db,
                                tienda.necesita_asistente ? std::nullopt : pin_supervisor_instalacion(paths.ini_path));
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo abrir el mostrador: %1").arg(detalle(e)));
        throw FalloApertura(QStringLiteral("Error de base de datos"),
                            QStringLiteral("No se pudo abrir la base de datos:\n%1\n\n%2\n\nEl programa se cerrará.")
                                .arg(url_sin_clave(paths.db_path), detalle(e)));
    }
    tienda.marca = std::make_unique<MarcaDeUso>(paths);
    return tienda;
}

void revisar_tienda_entera(const AppPaths& paths, const QStringList& marcas, const std::atomic<bool>* cancelar) {
    if (marcas.isEmpty()) return;
    log_line(QStringLiteral(
        "El programa no se cerró normalmente la última vez: se revisa la base de datos entera, mientras se trabaja."));
    try {
        Db db(paths.db_path);
        const QString copia = hacer_respaldo(db, paths.backups_dir, QDateTime::currentDateTime(), cancelar);
        log_line(QStringLiteral("Base de datos revisada; copia de seguridad en %1").arg(copia));
        for (const QString& m : marcas) QFile::remove(m);
    } catch (const CopiaDanada& e) {
        log_line(QStringLiteral("La revisión encontró la base de datos dañada: %1").arg(detalle(e)));
        danada(paths, detalle(e));
    } catch (const std::exception& e) {
        // A copy that cannot be made (a full disk in the backups folder, the program closed
        // meanwhile) stops nothing: the marks stay and the next start checks again.
        log_line(QStringLiteral("No se pudo revisar la base de datos entera: %1").arg(detalle(e)));
    }
}

QString MarcaDeUso::prefijo(const AppPaths& paths) {
    return QDir(paths.app_dir).filePath(QStringLiteral("tolvane_en_uso."));
}

MarcaDeUso::MarcaDeUso(const AppPaths& paths)
    : ruta_(prefijo(paths) + QString::number(QCoreApplication::applicationPid())) {
#ifdef Q_OS_UNIX
    fd_ = ::open(QFile::encodeName(ruta_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        log_line(QStringLiteral("No se pudo dejar la marca de uso %1: %2")
                     .arg(ruta_, QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

MarcaDeUso::~MarcaDeUso() {
#ifdef Q_OS_UNIX
    if (fd_ >= 0) {
        ::unlink(QFile::encodeName(ruta_).constData());
        ::close(fd_);
    }
#endif
}

QStringList MarcaDeUso::abandonadas(const AppPaths& paths) {
    QStringList sueltas;
#ifdef Q_OS_UNIX
    const QFileInfo base(prefijo(paths));
    const QStringList nombres = QDir(base.path()).entryList({base.fileName() + QLatin1Char('*')}, QDir::Files);
    for (const QString& nombre : nombres) {
        const QString ruta = QDir(base.path()).filePath(nombre);
        const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) sueltas << ruta;
        ::close(fd);
    }
#endif
    return sueltas;
}

}  // namespace pos
