#include "core/base/apertura.h"

#include "core/base/esquema.h"
#include "core/base/log.h"

#include <QDir>

namespace pos {

namespace {

QString detalle(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The file as it is on disk, before any write: new, or good enough to open.
void revisar_o_crear(const AppPaths& paths) {
    RevisionBd revision;
    try {
        revision = revisar_archivo_bd(paths.db_path);
    } catch (const std::exception& e) {
        throw FalloApertura(QStringLiteral("Base de datos no disponible"),
                            QStringLiteral("No se pudo abrir la base de datos:\n%1\n\n%2").arg(paths.db_path, detalle(e)));
    }
    if (revision.estado == EstadoArchivoBd::danado) {
        throw FalloApertura(QStringLiteral("Base de datos dañada"),
                            QStringLiteral("El archivo de la base de datos está dañado y no se puede usar:\n%1\n(%2)\n\n"
                                           "No se modificó. Restaurá una copia de seguridad (carpeta %3) o consultá con "
                                           "soporte técnico.")
                                .arg(paths.db_path, revision.detalle, paths.backups_dir));
    }
    if (revision.estado == EstadoArchivoBd::nuevo) {
        try {
            _crear_bd_vacia(paths.db_path);
        } catch (const std::exception& e) {
            throw FalloApertura(QStringLiteral("Error de instalación"),
                                QStringLiteral("No se pudo crear la base de datos:\n%1").arg(detalle(e)));
        }
    }
}

}  // namespace

TiendaAbierta abrir_tienda(const AppPaths& paths) {
    if (paths.db_inalcanzable) {
        throw FalloApertura(QStringLiteral("Base de datos no disponible"),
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
    revisar_o_crear(paths);

    TiendaAbierta tienda;
    try {
        tienda.db = std::make_unique<Db>(paths.db_path);
    } catch (const std::exception& e) {
        throw FalloApertura(QStringLiteral("Base de datos no disponible"),
                            QStringLiteral("No se pudo abrir la base de datos:\n%1\n\n%2").arg(paths.db_path, detalle(e)));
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
        ejecutar_pasos_arranque(*tienda.db, tienda.necesita_asistente ? std::nullopt
                                                                     : pin_supervisor_instalacion(paths.ini_path));
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo abrir el mostrador: %1").arg(detalle(e)));
        throw FalloApertura(QStringLiteral("Error de base de datos"),
                            QStringLiteral("No se pudo abrir la base de datos:\n%1\n\n%2\n\nEl programa se cerrará.")
                                .arg(paths.db_path, detalle(e)));
    }
    return tienda;
}

}  // namespace pos
