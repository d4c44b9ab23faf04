#include "ui/arranque/arranque.h"

#include "ui/mostrador/pos_application.h"
#include "ui/comun/prompts.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

namespace pos {

void redirigir_salida(const QString& log_path) {
    const QByteArray ruta = log_path.toLocal8Bit();
    if (std::freopen(ruta.constData(), "a", stdout) == nullptr) return;
    std::freopen(ruta.constData(), "a", stderr);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

int correr_mostrador(QApplication& app, const AppPaths& paths, Prompts& prompts, OsServices& os) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setQuitOnLastWindowClosed(true);
    POSApplication ventana(paths, prompts, os);
    ventana.show();
    QTimer::singleShot(100, &ventana, [&ventana] { ventana.iniciar_sesion_caja(); });
    ventana.iniciar_autofoco();
    return app.exec();
}

}  // namespace pos
