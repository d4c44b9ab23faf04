#pragma once
// The sale on the counter, from the first scan to its recording.

#include "core/base/configuracion.h"
#include "core/personas/clientes.h"
#include "core/ventas/carrito.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/promociones.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

// What the customer handed over, as the payment dialog read it.
// `lineas`: each way the sale is paid, with its surcharge (see calcular_cobro); their parts add
// up to the sale's total. Without lines, the sale is paid as the three amounts say: the
// account's part first, then the card's (the shop's first card, no surcharge), cash the rest.
struct Pago {
    double efectivo = 0.0;  // the cash handed
    double tarjeta = 0.0;
    double cta_cte = 0.0;
    double vuelto = 0.0;
    QString forma_pago = QStringLiteral("Efectivo");
    std::vector<LineaPago> lineas{};
};

// A sale as it was stored: the number actually recorded, its lines and amounts.
// The ticket is built from this, never from what a window shows.
struct VentaRegistrada {
    int venta_id = 0;
    QString nro_comprobante;  // the number recorded
    QString tipo_comprobante;
    std::vector<LineaCarrito> lineas;
    double subtotal = 0.0;
    double descuento = 0.0;
    double recargo = 0.0;
    double total = 0.0;  // with the surcharges of the ways it was paid
    Cliente cliente;
    Pago pago;  // with the lines as recorded
    // What each line saved with the promotions (its `importe` is before them), in the lines'
    // order; `ahorro_total` adds what paying with a promoted method saved.
    AhorrosCarrito ahorros;
    double ahorro_total = 0.0;
    QDateTime fecha;
    QString comprobante_origen;  // a credit note's ticket: the number of the sale it gives back
};

class VentaEnCurso {
public:
    VentaEnCurso();

    Carrito carrito;
    QString tipo_comprobante = QStringLiteral("TICKET FISCAL");
    QString nro_comprobante;  // as shown on screen; used when the next number cannot be read

    const Cliente& cliente() const { return cliente_; }
    void set_cliente(const Cliente& c) { cliente_ = c; }

    double descuento_pct() const { return descuento_pct_; }
    double recargo_pct() const { return recargo_pct_; }
    // Discount and surcharge exclude each other: setting one clears the other; 0 clears both.
    void fijar_descuento(double pct);
    void fijar_recargo(double pct);

    // The promotions the sale works with (read as it starts) and the day they run on.
    void fijar_promociones(std::vector<Promocion> promociones, const QDate& dia);
    const std::vector<Promocion>& promociones() const { return promociones_; }
    const QDate& dia_promociones() const { return dia_promociones_; }
    // What the cart saves with them, line by line; worked out again only after the cart changed.
    const AhorrosCarrito& ahorros() const;

    // Computed from the cart at each call (the promotions' savings as ahorros() keeps them).
    TotalesVenta totales() const;
    // How much of the total a way of payment's promotion applies to: the lines it covers, at what
    // they are charged, with their share of the discount or surcharge; without the lines another
    // promotion took when it does not combine. None (all of it) for one over everything that
    // combines. See aplicar_promociones_de_medio.
    std::optional<double> tope_de_medio(const Promocion& promocion) const;
    TopeDeMedio topes_de_medio() const {
        return [this](const Promocion& p) { return tope_de_medio(p); };
    }
    // Amounts of the adjustment, rounded to cents; 0 for the one not applied.
    double importe_descuento() const;
    double importe_recargo() const;

    // Empties the cart and the adjustment, back to "Consumidor Final"; the promotions stay.
    void nueva();

    // Records the sale (see registrar_venta) and returns it as stored; the number on
    // screen follows the one recorded.
    VentaRegistrada registrar(Db& db, const ConfigMap& config, std::optional<int> caja_id, const Pago& pago);

private:
    Cliente cliente_;
    double descuento_pct_ = 0.0;
    double recargo_pct_ = 0.0;
    std::vector<Promocion> promociones_;
    QDate dia_promociones_;
    IndicePromociones indice_;
    // The cart as the savings were last worked out for, and those savings.
    mutable std::vector<LineaPromocionable> lineas_vistas_;
    mutable AhorrosCarrito ahorros_;
};

// Records the sale in one transaction: the sale row with the next voucher
// number of its type (computed under the write lock, so two tills never record
// the same number), its lines with the cost at sale time, the stock decrease
// (never below 0), its payment lines (the three columns hold their sums and the total
// their surcharges), what each promotion saved (each line stored at the price charged, the
// sale's subtotal after the promotions) and, for a named customer, the account debit. Lines that no longer
// cover the cart's total, or the account for an anonymous customer, are refused (Rechazo).
// Any failure rolls everything back and reaches the caller.
VentaRegistrada registrar_venta(Db& db, const ConfigMap& config, const VentaEnCurso& venta, std::optional<int> caja_id,
                                const Pago& pago);

}  // namespace pos
