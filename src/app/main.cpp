// Tolvane POS: the packaged program.
#include "ui/arranque/arranque.h"
#include "ui/arranque/first_run.h"
#include "ui/arranque/system_os_services.h"
#include "ui/comun/prompts.h"
#include "ui/mostrador/correr_mostrador.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char* argv[]) {
    pos::AplicacionSegura app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const pos::AppPaths paths =
        pos::AppPaths::desde(pos::LugaresInstalacion::del_sistema(QCoreApplication::applicationDirPath()));
    pos::abrir_al_grupo(paths);
    pos::redirigir_salida(paths.log_path);

    pos::QtPrompts prompts;
    app.set_prompts(&prompts);
    pos::SystemOsServices os;
    pos::detener_con_senales(app);
    pos::Arranque arranque = pos::ensure_first_run(paths, prompts);
    if (arranque.salida) return *arranque.salida;
    if (pos::detencion_pedida()) return 0;
    return pos::correr_mostrador(app, paths, std::move(arranque.tienda.db), prompts, os,
                                 arranque.tienda.marcas_abandonadas);
}
