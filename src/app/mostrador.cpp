// Development entry: starts the counter directly, without the log file or the setup wizard.
#include "core/base/apertura.h"
#include "ui/arranque/arranque.h"
#include "ui/arranque/system_os_services.h"
#include "ui/comun/prompts.h"
#include "ui/mostrador/correr_mostrador.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    pos::AplicacionSegura app(argc, argv);
    const pos::AppPaths paths =
        pos::AppPaths::desde(pos::LugaresInstalacion::del_sistema(QCoreApplication::applicationDirPath()));
    pos::abrir_al_grupo(paths);
    pos::QtPrompts prompts;
    app.set_prompts(&prompts);
    pos::SystemOsServices os;
    pos::detener_con_senales(app);
    try {
        // Held until the counter ends: it keeps the in-use mark.
        pos::TiendaAbierta tienda = pos::abrir_tienda(paths);
        return pos::correr_mostrador(app, paths, std::move(tienda.db), prompts, os, tienda.marcas_abandonadas);
    } catch (const pos::FalloApertura& f) {
        prompts.error(nullptr, f.titulo(), QString::fromUtf8(f.what()));
        return 1;
    }
}
