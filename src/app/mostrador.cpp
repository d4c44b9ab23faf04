// Development entry: starts the counter directly, without the log file or the first-run check.
#include "arranque.h"
#include "os_services.h"
#include "prompts.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const pos::AppPaths paths = pos::AppPaths::desde(QCoreApplication::applicationDirPath());
    pos::QtPrompts prompts;
    pos::SystemOsServices os;
    return pos::correr_mostrador(app, paths, prompts, os);
}
