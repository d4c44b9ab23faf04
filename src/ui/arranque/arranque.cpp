#include "ui/arranque/arranque.h"

#include "core/base/db.h"
#include "core/base/log.h"
#include "ui/comun/estilos.h"
#include "ui/comun/idioma.h"
#include "ui/comun/prompts.h"
#include "ui/mostrador/pos_application.h"

#include <QLabel>
#include <QLocale>

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace pos {

AplicacionSegura::AplicacionSegura(int& argc, char** argv) : QApplication(argc, argv) {
    if (!hablar_castellano(*this)) log_line(QStringLiteral("No se encontró la traducción de Qt al castellano."));
}

bool AplicacionSegura::notify(QObject* receptor, QEvent* evento) {
    try {
        return QApplication::notify(receptor, evento);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("Error no controlado: %1").arg(QString::fromUtf8(e.what())));
        if (prompts_) {
            prompts_->error(
                activeModalWidget(), QStringLiteral("Error inesperado"),
                QStringLiteral("Ocurrió un error y la operación no se completó:\n%1").arg(QString::fromUtf8(e.what())));
        }
    } catch (...) {
        log_line(QStringLiteral("Error no controlado de tipo desconocido"));
        if (prompts_) {
            prompts_->error(activeModalWidget(), QStringLiteral("Error inesperado"),
                            QStringLiteral("Ocurrió un error y la operación no se completó."));
        }
    }
    return false;
}

AvisoEspera::AvisoEspera(const QString& texto) : ventana_(std::make_unique<QLabel>(texto)) {
    ventana_->setWindowFlags(Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    ventana_->setAlignment(Qt::AlignCenter);
    ventana_->setFont(fuente(11));
    ventana_->setMargin(20);
    ventana_->setStyleSheet(QStringLiteral("background: #1A365D; color: white; border: 1px solid #2D3748;"));
    ventana_->adjustSize();
    centrar_en_pantalla(ventana_.get());
    ventana_->show();
    QApplication::processEvents();
}

AvisoEspera::~AvisoEspera() = default;

void redirigir_salida(const QString& log_path) {
    const QByteArray ruta = log_path.toLocal8Bit();
    if (std::freopen(ruta.constData(), "a", stdout) == nullptr) return;
    std::freopen(ruta.constData(), "a", stderr);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

namespace {

// Waits for the counter's first exposure, then opens the login once, from the event loop
// (the counter finishes drawing itself first). Lives as a child of the counter and goes
// away with the login it opened.
class LoginAlExponerse : public QObject {
public:
    LoginAlExponerse(POSApplication& ventana, int espera_maxima_ms) : QObject(&ventana), ventana_(ventana) {
        ventana.winId();  // makes sure the native window exists to be watched
        QWindow* w = ventana.windowHandle();
        if (w && w->isExposed()) {
            abrir();
            return;
        }
        if (w) w->installEventFilter(this);
        QTimer::singleShot(espera_maxima_ms, this, [this] { abrir(); });
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::Expose && ventana_.windowHandle() && ventana_.windowHandle()->isExposed())
            abrir();
        return QObject::eventFilter(objeto, evento);
    }

private:
    void abrir() {
        if (programado_) return;
        programado_ = true;
        if (QWindow* w = ventana_.windowHandle()) w->removeEventFilter(this);
        POSApplication* ventana = &ventana_;
        QTimer::singleShot(0, ventana, [ventana] { ventana->iniciar_sesion_caja(); });
        deleteLater();
    }

    POSApplication& ventana_;
    bool programado_ = false;
};

}  // namespace

void programar_login(POSApplication& ventana, int espera_maxima_ms) { new LoginAlExponerse(ventana, espera_maxima_ms); }

int correr_mostrador(QApplication& app, const AppPaths& paths, std::unique_ptr<Db> conexion, Prompts& prompts,
                     OsServices& os) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setQuitOnLastWindowClosed(true);
    std::unique_ptr<POSApplication> ventana_ptr;
    try {
        AvisoEspera aviso(QString::fromUtf8(TEXTO_ESPERA_BASE));
        ventana_ptr = std::make_unique<POSApplication>(std::move(conexion), paths, prompts, os);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo abrir el mostrador: %1").arg(QString::fromUtf8(e.what())));
        prompts.error(nullptr, QStringLiteral("Error de base de datos"),
                      QStringLiteral("No se pudo abrir la base de datos:\n%1\n\n%2\n\nEl programa se cerrará.")
                          .arg(url_sin_clave(paths.db_path), QString::fromUtf8(e.what())));
        return 1;
    }
    POSApplication& ventana = *ventana_ptr;
    ventana.show();
    programar_login(ventana);
    ventana.iniciar_autofoco();
    return app.exec();
}

}  // namespace pos
