// tolvane-migrar ORIGEN.db: moves a shop from its database file to the PostgreSQL server
// that pos_config.ini names ([database] url), run in the shop's folder.
//
// The server's database is prepared as the program prepares it (the layout and the start-up
// steps), then every table of the file is copied with its ids in one unit of work and
// checked by counts and money sums on both sides. The file is only read. The summary goes
// to standard output, a refusal or a failure to standard error.
//
// Exit status: 0 copied; 1 nothing copied (no server named, the file missing or damaged,
// the server out of reach or already holding a shop, a difference after the copy);
// 2 wrong arguments.

#include "app/consola.h"
#include "core/base/apertura.h"
#include "core/base/app_paths.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/base/log.h"
#include "core/base/migracion.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

using pos::consola::escribir;

int no_copiado(const QString& mensaje) {
    escribir(stderr, QStringLiteral("No se copió el comercio.\n\n") + mensaje);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    pos::log_en(stderr);  // standard output is the result a script reads
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        escribir(stderr, QStringLiteral("Uso: tolvane-migrar ORIGEN.db"));
        return 2;
    }
    const QString origen_ruta = args[1];
    if (!QFileInfo(origen_ruta).isFile())
        return no_copiado(QStringLiteral("No existe el archivo %1.").arg(origen_ruta));
    const pos::RevisionBd revision = pos::revisar_archivo_bd(origen_ruta);
    if (revision.estado != pos::EstadoArchivoBd::valido)
        return no_copiado(QStringLiteral("El archivo %1 no es una base de datos del comercio que se pueda leer: %2")
                              .arg(origen_ruta, revision.detalle));

    const pos::AppPaths paths =
        pos::AppPaths::desde(pos::LugaresInstalacion::del_sistema(QCoreApplication::applicationDirPath()));
    if (!pos::es_url_servidor(paths.db_path)) {
        return no_copiado(
            QStringLiteral("El archivo pos_config.ini de esta carpeta no indica un servidor de base de "
                           "datos. Agregá en la sección [database] la línea\n"
                           "url = postgresql://USUARIO@SERVIDOR:5432/BASE"));
    }
    pos::TiendaAbierta tienda;
    try {
        tienda = pos::abrir_tienda(paths);
    } catch (const pos::FalloApertura& f) {
        return no_copiado(QString::fromUtf8(f.what()));
    }
    try {
        pos::Db origen(origen_ruta, false);
        // Summing a year of sales again is one long statement: waited for, not taken for a lost server.
        tienda.db->fijar_espera_del_servidor(30 * 60 * 1000);
        const pos::ResumenMigracion resumen = pos::migrar_a_servidor(origen, *tienda.db);
        escribir(stdout, resumen.texto());
        return 0;
    } catch (const pos::Rechazo& r) {
        return no_copiado(QString::fromUtf8(r.what()));
    } catch (const pos::DbError& e) {
        return no_copiado(QStringLiteral("Error de base de datos: %1").arg(QString::fromUtf8(e.what())));
    }
}
