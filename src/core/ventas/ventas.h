#pragma once
// Charging and recording a sale.

#include "core/base/configuracion.h"
#include "core/ventas/carrito.h"
#include "core/ventas/venta_en_curso.h"

#include <QString>

#include <optional>

namespace pos {

class Db;

// Change for the amounts received; nullopt when they do not cover the total.
// Only cash goes back: card and account amounts above what is due are not change.
std::optional<double> calcular_vuelto(double total, double efectivo, double tarjeta, double cta_cte);

// How the total is recorded: account first, then card, cash as the remainder.
struct RepartoPago {
    double pago_cta_cte = 0.0;
    double pago_tarjeta = 0.0;
    double pago_efectivo = 0.0;
};
RepartoPago repartir_pago(double total, double tarjeta, double cta_cte);

// "Efectivo", "Tarjeta", "Cta. Cte." for the amounts above 0, joined with " y ".
QString forma_de_pago(double efectivo, double tarjeta, double cta_cte);

}  // namespace pos
