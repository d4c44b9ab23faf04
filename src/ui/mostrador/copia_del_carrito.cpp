/*
 * Keeps a stored copy of the sale in progress, written by a single-shot timer once changes have
 * paused for ESPERA_MS.
 */
#include "ui/mostrador/copia_del_carrito.h"

#include "core/base/log.h"
#include "core/ventas/ventas_en_espera.h"

#include <QCoreApplication>
#include <QTimer>

namespace pos {

CopiaDelCarrito::CopiaDelCarrito(Db& db, QString terminal, const VentaEnCurso& venta, std::function<QString()> lista,
                                 QObject* padre)
    : QObject(padre),
      db_(db),
      terminal_(std::move(terminal)),
      venta_(venta),
      lista_(std::move(lista)),
      reloj_(new QTimer(this)) {
    reloj_->setSingleShot(true);
    reloj_->setInterval(ESPERA_MS);
    connect(reloj_, &QTimer::timeout, this, [this] { guardar_ahora(); });
    // A stop (a signal, the session's end, Salir) writes what the timer had not yet.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (reloj_->isActive()) guardar_ahora();
    });
}

void CopiaDelCarrito::programar() {
    // start() on a running timer restarts it, so a burst of changes ends in one save.
    if (activa_) reloj_->start();
}

bool CopiaDelCarrito::pendiente() const { return reloj_->isActive(); }

void CopiaDelCarrito::guardar_ahora() {
    if (!activa_) return;
    // Stopped first, so a direct call leaves no second save waiting; pendiente() turns false even
    // if the save then fails.
    reloj_->stop();
    try {
        guardar_carrito_en_curso(db_, terminal_, venta_, lista_());
    } catch (const std::exception& e) {
        // The next change tries again.
        log_line(QStringLiteral("No se pudo guardar la venta en curso: %1").arg(QString::fromUtf8(e.what())));
    }
}

void CopiaDelCarrito::descartar_en_la_unidad() {
    // Stopped before the discard, or a waiting save could write the cart back afterwards.
    reloj_->stop();
    if (activa_) descartar_carrito_en_curso(db_, terminal_);
}

}  // namespace pos
