/*
 * Asks for one sale's authorisation on a worker thread while a local event loop keeps the windows
 * painting, then returns the failure text, empty when there is none.
 */
#include "ui/mostrador/autorizacion_al_momento.h"

#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/log.h"
#include "core/fiscal/facturacion.h"

#include <QApplication>
#include <QEventLoop>

#include <thread>

namespace pos {

QString autorizar_al_momento(Db& db, const QString& db_path, int venta_id) {
    fiscal::AjustesFiscales ajustes;
    try {
        const ConfigMap config = cargar_config(db);
        if (!fiscal::facturacion_en_marcha(config)) return {};
        ajustes = fiscal::ajustes_fiscales(config);
    } catch (const std::exception& e) {
        return QStringLiteral("no se pudieron leer los ajustes: %1").arg(QString::fromUtf8(e.what()));
    }
    QEventLoop espera;
    QString fallo;
    std::thread pedido([&] {
        try {
            Db propia(db_path);
            const fiscal::ResultadoAutorizacion r = fiscal::Autorizador(propia, ajustes).autorizar(venta_id);
            if (r.resultado != fiscal::Resultado::autorizado) fallo = QStringLiteral("sin CAE: ") + r.mensaje;
        } catch (const std::exception& e) {
            // The sale is recorded and its voucher stays queued; the ticket says it is pending.
            fallo = QString::fromUtf8(e.what());
        }
        // Queued, so a worker that finishes before exec() has started still ends the loop: the
        // quit waits until the loop runs.
        QMetaObject::invokeMethod(&espera, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    espera.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker writes fallo by reference, so it is read only after the join.
    pedido.join();
    QApplication::restoreOverrideCursor();
    return fallo;
}

}  // namespace pos
