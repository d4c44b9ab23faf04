#include "ui/mostrador/correr_mostrador.h"

#include "core/base/apertura.h"
#include "core/base/db.h"
#include "core/base/log.h"
#include "ui/arranque/arranque.h"
#include "ui/comun/prompts.h"
#include "ui/mostrador/pos_application.h"

#include <QApplication>
#include <QPointer>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <optional>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace pos {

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

namespace {

// The whole-file check after a stop that was not clean, at the lowest priority so the till
// does not feel it. Cancelled (and waited for) when the counter ends first: the marks then
// stay for the next start.
class RevisionEnSegundoPlano {
public:
    RevisionEnSegundoPlano(const AppPaths& paths, const QStringList& marcas, Prompts& prompts, QWidget* ventana)
        : hilo_([this, paths, marcas, &prompts, ventana = QPointer<QWidget>(ventana)] {
#ifdef Q_OS_LINUX
              ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
#endif
              try {
                  revisar_tienda_entera(paths, marcas, &cancelar_);
              } catch (const FalloApertura& f) {
                  const QString titulo = f.titulo(), texto = QString::fromUtf8(f.what());
                  QMetaObject::invokeMethod(qApp, [&prompts, ventana, titulo, texto] {
                      prompts.error(ventana, titulo, texto);
                      QCoreApplication::exit(1);
                  });
              }
          }) {
    }
    ~RevisionEnSegundoPlano() {
        cancelar_ = true;
        hilo_.join();
    }

private:
    std::atomic<bool> cancelar_{false};
    std::thread hilo_;
};

}  // namespace

int correr_mostrador(QApplication& app, const AppPaths& paths, std::unique_ptr<Db> conexion, Prompts& prompts,
                     OsServices& os, const QStringList& marcas_abandonadas) {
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
    if (detencion_pedida()) return 0;
    POSApplication& ventana = *ventana_ptr;
    ventana.show();
    programar_login(ventana);
    ventana.iniciar_autofoco();
    std::optional<RevisionEnSegundoPlano> revision;
    if (!marcas_abandonadas.isEmpty()) revision.emplace(paths, marcas_abandonadas, prompts, &ventana);
    const int salida = app.exec();
    revision.reset();
    if (detencion_pedida())
        log_line(QStringLiteral("Cierre ordenado: la marca de uso se quita y la base queda cerrada."));
    return salida;
}

}  // namespace pos
