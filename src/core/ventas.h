#pragma once
// Charging and recording a sale.

#include "carrito.h"
#include "configuracion.h"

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

struct VentaEnCurso {
    const Carrito* carrito = nullptr;
    double subtotal = 0.0;
    double total = 0.0;
    double discount_percentage = 0.0;
    double surcharge_percentage = 0.0;
    int cliente_id = 1;
    QString tipo_comprobante;
    QString nro_comprobante;  // as shown on screen; used when the next number cannot be read
    std::optional<int> caja_id;
};

struct VentaRegistrada {
    int venta_id = 0;
    QString nro_comprobante;  // the number recorded
};

// Records the sale in one transaction: the sale row with the next voucher
// number of its type (computed under the write lock, so two tills never record
// the same number), its lines with the cost at sale time, the stock decrease
// (never below 0) and, for a named customer, the account debit. Any failure
// rolls everything back and reaches the caller.
VentaRegistrada registrar_venta(Db& db, const ConfigMap& config, const VentaEnCurso& venta, double tarjeta,
                                double cta_cte);

}  // namespace pos
