// Tolvane POS: the packaged program.
#include "arranque.h"
#include "first_run.h"
#include "os_services.h"
#include "prompts.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const pos::AppPaths paths = pos::AppPaths::desde(QCoreApplication::applicationDirPath());
    pos::redirigir_salida(paths.log_path);

    pos::QtPrompts prompts;
    pos::SystemOsServices os;
    if (const auto salida = pos::ensure_first_run(paths, prompts)) return *salida;
    return pos::correr_mostrador(app, paths, prompts, os);
}
