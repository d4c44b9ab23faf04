#include "ui/arranque/arranque.h"

#include "core/base/apertura.h"
#include "core/base/db.h"
#include "core/base/log.h"
#include "ui/comun/estilos.h"
#include "ui/comun/idioma.h"
#include "ui/comun/prompts.h"

#include <QLabel>
#include <QLocale>

#include <QApplication>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include <QPointer>
#include <QSessionManager>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

// The signal handler only writes the signal's number to this pair; the event loop reads it.
int tubo_senales[2] = {-1, -1};
std::atomic<bool> detencion{false};

void al_recibir_senal(int senal) {
    const char n = static_cast<char>(senal);
    [[maybe_unused]] const ssize_t escrito = ::write(tubo_senales[0], &n, 1);
}

QString nombre_senal(int senal) {
    switch (senal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM: apagado, cierre de sesión o pedido del sistema");
    case SIGHUP:
        return QStringLiteral("SIGHUP: se cerró la terminal o la sesión");
    case SIGINT:
        return QStringLiteral("SIGINT: Ctrl+C en la terminal");
    default:
        return QStringLiteral("señal %1").arg(senal);
    }
}

}  // namespace

void detener_con_senales(QApplication& app) {
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, tubo_senales) != 0) {
        log_line(QStringLiteral("No se pudo preparar la detención ordenada por señales."));
        return;
    }
    auto* aviso = new QSocketNotifier(tubo_senales[1], QSocketNotifier::Read, &app);
    QObject::connect(aviso, &QSocketNotifier::activated, &app, [] {
        char n = 0;
        if (::read(tubo_senales[1], &n, 1) != 1) return;
        log_line(QStringLiteral("El programa se cierra por una señal del sistema (%1).").arg(nombre_senal(n)));
        detencion = true;
        // exit, not quit: quit asks every window to close first, and the counter asks before
        // dropping a sale being typed; nobody is there to answer at a shutdown.
        QCoreApplication::exit(0);
    });
    // The desktop session ending (logout, shutdown from the desktop's menu): the same stop.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {
        log_line(QStringLiteral("El programa se cierra porque termina la sesión del escritorio."));
        detencion = true;
        // exit, not quit: quit asks every window to close first, and the counter asks before
        // dropping a sale being typed; nobody is there to answer at a shutdown.
        QCoreApplication::exit(0);
    });
    struct sigaction accion = {};
    accion.sa_handler = al_recibir_senal;
    sigemptyset(&accion.sa_mask);
    accion.sa_flags = SA_RESTART;
    for (const int senal : {SIGTERM, SIGHUP, SIGINT}) sigaction(senal, &accion, nullptr);
#else
    Q_UNUSED(app);
#endif
}

bool detencion_pedida() { return detencion; }

}  // namespace pos
