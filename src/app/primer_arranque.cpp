// Development entry: runs the first-run check alone.
#include "core/base/log.h"
#include "ui/arranque/arranque.h"
#include "ui/arranque/first_run.h"
#include "ui/comun/prompts.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char* argv[]) {
    pos::AplicacionSegura app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const pos::AppPaths paths =
        pos::AppPaths::desde(pos::LugaresInstalacion::del_sistema(QCoreApplication::applicationDirPath()));
    pos::abrir_al_grupo(paths);
    pos::QtPrompts prompts;
    app.set_prompts(&prompts);
    if (const auto salida = pos::ensure_first_run(paths, prompts).salida) return *salida;
    pos::log_line(QStringLiteral("Primer arranque verificado."));
    return 0;
}
