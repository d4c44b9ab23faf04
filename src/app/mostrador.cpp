// Development entry: starts the counter directly, without the log file or the first-run check.
#include "ui/arranque/arranque.h"
#include "core/base/os_services.h"
#include "ui/comun/prompts.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    pos::AplicacionSegura app(argc, argv);
    const pos::AppPaths paths = pos::AppPaths::desde(pos::LugaresInstalacion::del_sistema(QCoreApplication::applicationDirPath()));
    pos::abrir_al_grupo(paths);
    pos::QtPrompts prompts;
    app.set_prompts(&prompts);
    pos::SystemOsServices os;
    return pos::correr_mostrador(app, paths, prompts, os);
}
