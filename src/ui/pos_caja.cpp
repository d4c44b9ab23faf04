// Login, register opening and closing as seen from the counter.
#include "pos_application.h"

#include "caja_view.h"
#include "db.h"
#include "prompts.h"

#include <QLabel>

namespace pos {

// show() returns at once, so the start of the session continues in whichever callback the dialog
// runs, not after this method.
void POSApplication::iniciar_sesion_caja() {
    auto* login = new LoginCajeroDialog(
        this, conn(), colors, prompts_,
        [this](const Cajero& cajero) {
            // Stored before the calls below: the status bar reads it, and the register check
            // dereferences it if an opening is needed.
            current_cajero = cajero;
            apply_role_permissions();
            actualizar_barra_estado_caja();
            _verificar_apertura_caja();
        },
        [this] { close(); });  // no login, no program
    login->show();
}

// Takes over a register that is already open, or offers the opening dialog. The expiry check
// follows in either case, even if the opening is declined.
void POSApplication::_verificar_apertura_caja() {
    std::optional<CajaAbierta> abierta;
    try {
        abierta = caja_abierta_actual(conn());
    } catch (const std::exception&) {
        // A failed lookup counts as no open register, so the opening dialog appears instead of an
        // error.
        abierta.reset();
    }
    if (abierta) {
        current_caja_id = abierta->id;
        actualizar_barra_estado_caja();
        verificar_vencimientos();
        return;
    }
    auto* apertura = new AperturaCajaDialog(
        this, conn(), colors, prompts_, *current_cajero,
        [this](int caja_id) {
            current_caja_id = caja_id;
            actualizar_barra_estado_caja();
            verificar_vencimientos();
        },
        [this] {
            prompts_.info(this, QStringLiteral("Caja cerrada"),
                          QStringLiteral("No se realizó la apertura de caja. No podrá cobrar hasta abrirla."));
            actualizar_barra_estado_caja();
            verificar_vencimientos();
        });
    apertura->show();
}

QWidget* POSApplication::open_cierre_caja() {
    if (!current_caja_id) {
        prompts_.warning(this, QStringLiteral("Caja cerrada"), QStringLiteral("No hay una caja abierta para cerrar."));
        return nullptr;
    }
    auto* cierre = new CierreCajaWindow(
        this, conn(), colors, prompts_, config, *current_caja_id, paths_.app_dir,
        [this](const CierreCaja&, const std::optional<QString>& ruta) {
            // Cleared before the bar is redrawn; otherwise it would still show the number of the
            // register just closed.
            current_caja_id.reset();
            actualizar_barra_estado_caja();
            // Without a path the closing still stands, but this message is not shown.
            if (ruta) {
                prompts_.info(this, QStringLiteral("Cierre realizado"),
                              QStringLiteral("Caja cerrada correctamente.\nResumen Z guardado en:\n") + *ruta);
            }
        });
    cierre->show();
    return cierre;
}

void POSApplication::actualizar_barra_estado_caja() {
    // With id 7 the label reads "CAJA ABIERTA #7"; an empty optional gives the closed text.
    status_caja_label->setText(current_caja_id ? QStringLiteral(" CAJA ABIERTA #%1 ").arg(*current_caja_id)
                                               : QStringLiteral(" CAJA CERRADA "));
    status_cajero_label->setText(current_cajero ? QStringLiteral(" Cajero: %1 ").arg(current_cajero->nombre)
                                                : QStringLiteral(" Cajero: -- "));
}

}  // namespace pos
