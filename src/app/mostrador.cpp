// Development entry: starts the counter directly, without the log file or the setup wizard.
#include "core/base/apertura.h"
#include "ui/arranque/arranque.h"
#include "ui/comun/prompts.h"
#include "ui/comun/system_os_services.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    pos::AplicacionSegura app(argc, argv);
    const pos::AppPaths paths =
        pos::AppPaths::desde(pos::LugaresInstalacion::del_sistema(QCoreApplication::applicationDirPath()));
    pos::abrir_al_grupo(paths);
    pos::QtPrompts prompts;
    app.set_prompts(&prompts);
    pos::SystemOsServices os;
    try {
        return pos::correr_mostrador(app, paths, pos::abrir_tienda(paths).db, prompts, os);
    } catch (const pos::FalloApertura& f) {
        prompts.error(nullptr, f.titulo(), QString::fromUtf8(f.what()));
        return 1;
    }
}
