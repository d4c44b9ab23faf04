#include "core/base/vigia_servidor.h"

#include "core/base/db.h"
#include "core/base/log.h"

#include <QPointer>
#include <QTimer>

#include <libpq-fe.h>

namespace pos {

bool servidor_responde(const QString& direccion, int segundos) {
    const QByteArray url = direccion.toUtf8();
    const QByteArray espera = QByteArray::number(segundos);
    const char* claves[] = {"dbname", "connect_timeout", nullptr};
    const char* valores[] = {url.constData(), espera.constData(), nullptr};
    return PQpingParams(claves, valores, 1) == PQPING_OK;
}

VigiaServidor::VigiaServidor(const Db& db, int cada_ms, QObject* parent)
    : QObject(parent), db_(db), direccion_(db.en_servidor() ? db.direccion_servidor() : QString()) {
    if (direccion_.isEmpty()) return;
    ping_ = new QTimer(this);
    connect(ping_, &QTimer::timeout, this, &VigiaServidor::revisar_ahora);
    ping_->start(cada_ms);
    // The till's own connection is looked at often: that costs nothing.
    conexion_ = new QTimer(this);
    connect(conexion_, &QTimer::timeout, this, &VigiaServidor::mirar_conexion);
    conexion_->start(1000);
}

VigiaServidor::~VigiaServidor() {
    if (hilo_.joinable()) hilo_.join();
}

void VigiaServidor::mirar_conexion() {
    if (responde_ && db_.conexion_perdida()) {
        fijar(false);
        revisar_ahora();
    }
}

void VigiaServidor::revisar_ahora() {
    if (direccion_.isEmpty() || en_curso_.exchange(true)) return;
    if (hilo_.joinable()) hilo_.join();  // the last one has ended: en_curso_ was false
    QPointer<VigiaServidor> yo(this);
    hilo_ = std::thread([this, yo, direccion = direccion_] {
        const bool responde = servidor_responde(direccion, SEGUNDOS_DE_PING);
        // Back on the object's thread; the destructor joins this thread, so `yo` is alive
        // when the call is queued, and QPointer tells whether it still is when it runs.
        QMetaObject::invokeMethod(
            this,
            [yo, responde] {
                if (!yo) return;
                yo->en_curso_ = false;
                yo->fijar(responde);
            },
            Qt::QueuedConnection);
    });
}

void VigiaServidor::fijar(bool responde) {
    if (responde == responde_) return;
    responde_ = responde;
    log_line(responde ? QStringLiteral("El servidor de base de datos responde otra vez.")
                      : QStringLiteral("El servidor de base de datos no responde."));
    emit cambio(responde);
}

}  // namespace pos
