/*
 * Issues and reprints counter tickets, handing each TicketEmitido to one loop that talks to the
 * cashier when nothing was printed. The state shared between calls is ultimo_: emitir and
 * reimprimir_ultimo set it, while reimprimir leaves it alone, so copying an old voucher does not
 * make it the last one.
 */
#include "ui/mostrador/tickets_mostrador.h"

#include "core/base/db.h"
#include "core/base/log.h"
#include "core/ventas/venta_en_curso.h"
#include "core/ventas/ventas_datos.h"
#include "ui/comun/prompts.h"

#include <QApplication>

namespace pos {

TicketsMostrador::TicketsMostrador(Db& db, const ConfigMap& config, const AppPaths& paths, OsServices& os,
                                   Prompts& prompts, QWidget* ventana)
    : db_(db), config_(config), paths_(paths), os_(os), prompts_(prompts), ventana_(ventana) {}

void TicketsMostrador::emitir(const VentaRegistrada& venta, const QString& cajero, const QString& registrado) {
    // Set before the box can appear, because its retry reads ultimo_; on the first sale after a
    // start it would otherwise be empty and the retry would end at once.
    ultimo_ = venta.venta_id;
    avisar_si_no_se_imprimio(emitir_ticket_venta(db_, config_, venta, cajero, paths_.tickets_dir, os_), registrado,
                             true);
}

void TicketsMostrador::avisar_si_no_se_imprimio(TicketEmitido emitido, const QString& registrado, bool primera) {
    // The voucher stays as it is; the cashier knows the customer has no ticket yet and can try again.
    while (!emitido.impreso) {
        QString texto =
            QStringLiteral("%1 quedó registrada, pero el ticket no se imprimió.\n\n%2").arg(registrado, emitido.motivo);
        if (!emitido.archivo.isEmpty())
            texto += QStringLiteral("\n\nEl ticket quedó guardado en:\n%1").arg(emitido.archivo);
        // A box parented to the counter could end up behind an open modal dialog, so that dialog
        // is preferred as parent.
        QWidget* padre = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : ventana_;
        if (!prompts_.ask_choice(padre, QStringLiteral("Ticket no impreso"), texto, QStringLiteral("Reimprimir"),
                                 QStringLiteral("Cerrar"))) {
            return;
        }
        if (!ultimo_) return;
        // Until one prints, the customer has had no ticket: this one is theirs, not a copy.
        emitido = reimprimir_ticket(db_, config_, *ultimo_, paths_.tickets_dir, os_, primera);
    }
}

void TicketsMostrador::reimprimir_ultimo() {
    // The database is asked only when nothing has been remembered since the start. A failed read
    // is logged and leaves the id empty.
    std::optional<int> venta_id = ultimo_;
    try {
        if (!venta_id) venta_id = ultima_venta(db_);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo leer la última venta: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!venta_id) {
        prompts_.info(ventana_, QStringLiteral("Reimprimir"), QStringLiteral("Todavía no hay ventas para reimprimir."));
        return;
    }
    // Remembered so the next call skips the query.
    ultimo_ = venta_id;
    reimprimir(*venta_id);
}

void TicketsMostrador::reimprimir(int venta_id) {
    const TicketEmitido emitido = reimprimir_ticket(db_, config_, venta_id, paths_.tickets_dir, os_);
    // Logged whether or not it printed; a failure adds its reason after the id.
    log_line(QStringLiteral("Reimpresión del ticket de la venta %1%2")
                 .arg(venta_id)
                 .arg(emitido.impreso ? QString() : QStringLiteral(": ") + emitido.motivo));
    avisar_si_no_se_imprimio(emitido, QStringLiteral("La venta"), false);
}

}  // namespace pos
