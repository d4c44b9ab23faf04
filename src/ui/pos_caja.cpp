// Login, register opening and closing as seen from the counter.
#include "pos_application.h"

#include "prompts.h"

#include <QLabel>

namespace pos {

void POSApplication::iniciar_sesion_caja() {
    // The cashier login arrives with the register windows.
}

void POSApplication::open_cierre_caja() { funcion_en_desarrollo(QStringLiteral("Cerrar caja (Resumen Z)")); }

void POSApplication::actualizar_barra_estado_caja() {
    status_caja_label->setText(current_caja_id ? QStringLiteral(" CAJA ABIERTA #%1 ").arg(*current_caja_id)
                                               : QStringLiteral(" CAJA CERRADA "));
    status_cajero_label->setText(current_cajero ? QStringLiteral(" Cajero: %1 ").arg(current_cajero->nombre)
                                                : QStringLiteral(" Cajero: -- "));
}

void POSApplication::process_payment() { funcion_en_desarrollo(QStringLiteral("Cobrar venta")); }

}  // namespace pos
