// tolvane-importar-csv ARCHIVO.csv: loads articles from a CSV file into the
// shop's database without opening the program's windows.
//
// The database is found and prepared as the program does it: the shop folder and
// pos_config.ini by the program's rules, an empty database created from the base
// schema when there is none, then the start-up steps. The summary goes to
// standard output; a file that cannot be imported at all is reported on
// standard error.
//
// Exit status: 0 imported, every row accepted; 3 imported, some rows rejected
// (listed in the summary); 1 nothing imported (unreadable or non-UTF-8 file,
// empty file or missing columns, the database unreachable); 2 wrong arguments; 4 stopped
// part-way by a failure of the database (the summary names the line: the rows above it are
// written; running it again on the same file completes it).

#include "app/consola.h"
#include "core/base/apertura.h"
#include "core/base/app_paths.h"
#include "core/base/db.h"
#include "core/base/log.h"
#include "core/catalogo/csv_import.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

using pos::consola::escribir;

int no_importado(const QString& mensaje) {
    escribir(stderr, QStringLiteral("La importación no se realizó.\n\n") + mensaje);
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    pos::log_en(stderr);  // standard output is the result a script reads
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        escribir(stderr, QStringLiteral("Uso: tolvane-importar-csv ARCHIVO.csv"));
        return 2;
    }

    QByteArray texto;
    try {
        texto = pos::leer_archivo_csv_utf8(args[1]);
    } catch (const pos::ErrorLecturaCsv& e) {
        if (e.tipo() == pos::ErrorLecturaCsv::Tipo::Codificacion)
            return no_importado(QString::fromUtf8(pos::TEXTO_CODIFICACION_INVALIDA));
        return no_importado(QStringLiteral("No se pudo leer el archivo:\n%1").arg(e.detalle()));
    }

    const pos::AppPaths paths =
        pos::AppPaths::desde(pos::LugaresInstalacion::del_sistema(QCoreApplication::applicationDirPath()));
    pos::abrir_al_grupo(paths);
    // Opened as the program opens it: never a stale local file, never a damaged one.
    pos::TiendaAbierta tienda;
    try {
        tienda = pos::abrir_tienda(paths);
    } catch (const pos::FalloApertura& f) {
        return no_importado(QString::fromUtf8(f.what()));
    }

    try {
        const pos::ResultadoImport res = pos::importar_csv_utf8(*tienda.db, std::move(texto));
        escribir(stdout, res.resumen_texto());
        if (res.interrumpida()) return 4;
        return res.errores.empty() ? 0 : 3;
    } catch (const pos::ErrorImportCsv& e) {
        return no_importado(e.mensaje());
    } catch (const pos::DbError& e) {
        return no_importado(QStringLiteral("Error de base de datos: %1").arg(QString::fromUtf8(e.what())));
    }
}
