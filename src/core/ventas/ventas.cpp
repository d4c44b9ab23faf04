/*
 * Works out the figures of a sale in progress and turns it into stored rows. The cart, the manual
 * discount or surcharge and the promotions feed the totals; a payment, given as amounts or as
 * ready lines, becomes payment lines that must add up to those totals. One write transaction then
 * stores the header, payments, articles, stock changes, promotion savings, account debt and fiscal
 * queue entry. The promotion savings are cached, and both the totals and the stored lines read
 * them, so what is charged and what is recorded come from one computation.
 */
#include "core/ventas/ventas.h"
#include "core/catalogo/movimientos_stock.h"

#include "core/fiscal/facturacion.h"

#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/personas/cuentacorriente.h"
#include "core/ventas/comprobantes.h"
#include "core/ventas/promociones_datos.h"
#include "core/ventas/ventas_datos.h"

#include <QStringList>

#include <algorithm>

namespace pos {

std::optional<double> calcular_vuelto(double total, double efectivo, double tarjeta, double cta_cte) {
    // In whole cents: 3670.79 + 379.78 must pay 4050.57 exactly, which sums of doubles do not.
    const long long t = en_centavos(total), e = en_centavos(efectivo), k = en_centavos(tarjeta),
                    c = en_centavos(cta_cte);
    if (e + k + c < t) return std::nullopt;
    // Card and account come off the total first; the rest is the cash due. For 100.00 with 80.00
    // by card and 50.00 in cash, 20.00 is due and 30.00 goes back. The inner max keeps a card
    // excess from being handed back as cash: 120.00 by card plus 10.00 in cash returns 10.00, not
    // 30.00.
    return static_cast<double>(std::max(0LL, e - std::max(0LL, t - k - c))) / 100.0;
}

RepartoPago repartir_pago(double total, double tarjeta, double cta_cte) {
    RepartoPago r;
    // Each share is capped at what is still owed, so the three add up to the total even when more
    // was offered. For 100.00 with 30.00 on account and 90.00 by card, the account takes 30.00,
    // the card 70.00 and cash 0.00.
    r.pago_cta_cte = redondear2(std::min(cta_cte, total));
    const double resto = redondear2(total - r.pago_cta_cte);
    r.pago_tarjeta = redondear2(std::min(tarjeta, resto));
    r.pago_efectivo = redondear2(resto - r.pago_tarjeta);
    return r;
}

QString forma_de_pago(double efectivo, double tarjeta, double cta_cte) {
    QStringList partes;
    if (efectivo > 0) partes << QStringLiteral("Efectivo");
    if (tarjeta > 0) partes << QStringLiteral("Tarjeta");
    if (cta_cte > 0) partes << QStringLiteral("Cta. Cte.");
    // With no amount above 0, as in a sale that totals 0, the text is still "Efectivo" and not
    // empty.
    return partes.isEmpty() ? QStringLiteral("Efectivo") : partes.join(QStringLiteral(" y "));
}

VentaEnCurso::VentaEnCurso() = default;

void VentaEnCurso::fijar_descuento(double pct) {
    descuento_pct_ = pct;
    // Discount and surcharge exclude each other: setting one clears the other, even when the new
    // percentage is 0.
    recargo_pct_ = 0.0;
}

void VentaEnCurso::fijar_recargo(double pct) {
    recargo_pct_ = pct;
    descuento_pct_ = 0.0;
}

void VentaEnCurso::fijar_promociones(std::vector<Promocion> promociones, const QDate& dia) {
    promociones_ = std::move(promociones);
    dia_promociones_ = dia;
    // Built from the member, because the parameter has just been moved from.
    indice_ = IndicePromociones(promociones_, dia);
    // Drops the cached savings. An empty list differs from the lines of any cart that has some, so
    // the next ahorros() recomputes with the new promotions and day.
    lineas_vistas_.clear();
    ahorros_ = {};
}

// The cart can change without notice, so this copies the line fields that promotions depend on and
// compares them with the last copy. The reference returned points at the cache: a call made after
// the cart or the promotions change overwrites what it refers to.
const AhorrosCarrito& VentaEnCurso::ahorros() const {
    std::vector<LineaPromocionable> lineas;
    lineas.reserve(carrito.lineas().size());
    for (const LineaCarrito& l : carrito.lineas())
        lineas.push_back({l.id, l.departamento_id, l.proveedor_id, l.cantidad, l.precio_unitario, l.importe});
    // A cart like the last one saves what it saved; one no promotion covers saves nothing.
    if (lineas != lineas_vistas_ || ahorros_.por_linea.size() != lineas.size()) {
        const std::vector<Promocion> candidatas = indice_.vacio() ? std::vector<Promocion>{} : indice_.para(lineas);
        // Even with nothing saved, por_linea gets one empty list per cart line, so that it can be
        // indexed by cart position. registrar_venta relies on this.
        ahorros_ = candidatas.empty() ? AhorrosCarrito{std::vector<std::vector<AhorroPromocion>>(lineas.size()), 0}
                                      : aplicar_promociones(lineas, candidatas, dia_promociones_);
        lineas_vistas_ = std::move(lineas);
    }
    return ahorros_;
}

TotalesVenta VentaEnCurso::totales() const {
    return calcular_totales(carrito, descuento_pct_, recargo_pct_, ahorros().total);
}

// The part of the total that falls on the lines `p` covers. nullopt means no cap, 0 means that
// nothing qualifies.
std::optional<double> VentaEnCurso::tope_de_medio(const Promocion& p) const {
    if (p.alcance == AlcancePromocion::todos && p.combinable) return std::nullopt;
    const AhorrosCarrito& a = ahorros();
    long long cubierto = 0;
    for (size_t i = 0; i < carrito.lineas().size(); ++i) {
        const LineaCarrito& l = carrito.lineas()[i];
        const bool tomada = i < a.por_linea.size() && !a.por_linea[i].empty();
        if (!cubre(p, {l.id, l.departamento_id, l.proveedor_id, l.cantidad, l.precio_unitario, l.importe})) continue;
        // A line that already has a saving counts only for a promotion that can be combined.
        if (tomada && !p.combinable) continue;
        cubierto += en_centavos(a.importe_con_ahorro(i, l.importe));
    }
    const TotalesVenta t = totales();
    const long long base = en_centavos(t.con_promociones());
    // An empty cart, or one whose price was saved entirely, has no base to divide by.
    if (base <= 0) return 0.0;
    // Scales the covered lines by the sale's discount or surcharge. With 60.00 covered out of
    // 100.00 and a 10 % discount, the total is 90.00 and the cap 6000 * 9000 / 10000 = 5400 cents,
    // 54.00. The product is taken in long double, so it cannot overflow an integer, and it is
    // rounded once.
    return de_centavos(std::llround(static_cast<long double>(cubierto) * en_centavos(t.total) / base));
}

double VentaEnCurso::importe_descuento() const {
    return descuento_pct_ > 0 ? redondear2(totales().con_promociones() * descuento_pct_ / 100.0) : 0.0;
}

double VentaEnCurso::importe_recargo() const {
    return descuento_pct_ <= 0 && recargo_pct_ > 0 ? redondear2(totales().con_promociones() * recargo_pct_ / 100.0)
                                                   : 0.0;
}

// Promotions stay loaded for the next sale, and the cached savings need no reset, since ahorros()
// notices that the cart is empty. The receipt type and number are left as they were.
void VentaEnCurso::nueva() {
    carrito.vaciar();
    descuento_pct_ = 0.0;
    recargo_pct_ = 0.0;
    cliente_ = Cliente::consumidor_final();
}

VentaRegistrada VentaEnCurso::registrar(Db& db, const ConfigMap& config, std::optional<int> caja_id, const Pago& pago) {
    // If this throws, the cart and the number shown stay as they are, so the charge can be tried
    // again. Success does not empty the cart either; nueva() does that.
    VentaRegistrada r = registrar_venta(db, config, *this, caja_id, pago);
    nro_comprobante = r.nro_comprobante;  // another till may have taken the number shown
    return r;
}

namespace {

const QString COBRO = QStringLiteral("Cobro");

// The lines of a payment given only as amounts: cash, the shop's first card, the account.
std::vector<LineaPago> lineas_de_importes(Db& db, double total, const Pago& pago) {
    // Needed even when no cash was given, because calcular_cobro takes the cash option as an
    // argument.
    const auto efectivo = opcion_de_tipo(db, TipoMedioPago::efectivo);
    if (!efectivo) throw Rechazo(COBRO, QStringLiteral("El comercio no tiene el medio de pago Efectivo."));
    OpcionPago en_efectivo = *efectivo;
    en_efectivo.recargo_pct = 0;  // the amounts are final
    std::vector<PedidoPago> otros;
    if (pago.cta_cte > 0) {
        auto cuenta = opcion_de_tipo(db, TipoMedioPago::cuenta_corriente);
        if (!cuenta) throw Rechazo(COBRO, QStringLiteral("El comercio no tiene el medio de pago Cuenta corriente."));
        cuenta->recargo_pct = 0;
        otros.push_back({*cuenta, pago.cta_cte, {}});
    }
    if (pago.tarjeta > 0) {
        const auto tarjeta = opcion_para_tarjeta(db);
        if (!tarjeta)
            throw Rechazo(COBRO, QStringLiteral("No hay ninguna tarjeta activa en Configuración → Medios de pago."));
        otros.push_back({*tarjeta, pago.tarjeta, {}});
    }
    return calcular_cobro(total, otros, en_efectivo, pago.efectivo).lineas;
}

// The lines the dialog worked out must cover what the cart adds up to now, to the cent.
void verificar_lineas(const std::vector<LineaPago>& lineas, double total, const Cliente& cliente) {
    long long cubierto = 0;
    for (const LineaPago& l : lineas) {
        // An account debt needs a customer to be posted to; registrar_venta writes no account
        // movement for an anonymous one.
        if (l.opcion.tipo == TipoMedioPago::cuenta_corriente && cliente.es_anonimo())
            throw Rechazo(COBRO, QStringLiteral("Para cobrar a cuenta corriente elegí primero un cliente."));
        // An amount of 0 is accepted; only negative ones are refused.
        if (l.opcion.medio_id <= 0 || en_centavos(l.importe) < 0)
            throw Rechazo(COBRO, QStringLiteral("Una de las formas de pago no es válida."));
        cubierto += en_centavos(l.importe);
    }
    // The amounts compared leave out the surcharges of the payment options, which registrar_venta
    // adds to the stored total afterwards.
    if (cubierto != en_centavos(total))
        throw Rechazo(COBRO, QStringLiteral("Las formas de pago suman %1 y la venta %2: volvé a cobrar.")
                                 .arg(fmt_2dec(de_centavos(cubierto)), fmt_2dec(total)));
}

}  // namespace

VentaRegistrada registrar_venta(Db& db, const ConfigMap& config, const VentaEnCurso& v, std::optional<int> caja_id,
                                const Pago& pago) {
    const TotalesVenta totales = v.totales();
    const int cliente_id = v.cliente().id;

    // Takes the write lock at the start, so the register check, the receipt number and the inserts
    // cannot interleave with another till's. A Rechazo thrown below leaves before commit(), and
    // the sale is then not stored.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    // Another till may have closed this register since the sale began: a sale must
    // never land in a register whose Z is already taken.
    if (caja_id && !caja_sigue_abierta(db, *caja_id)) {
        throw Rechazo(QStringLiteral("Caja cerrada"),
                      QStringLiteral("La caja #%1 ya fue cerrada (quizás desde otra terminal). La venta no se "
                                     "registró: abrí una caja nueva y volvé a cobrar.")
                          .arg(*caja_id));
    }
    const std::vector<LineaPago> lineas =
        pago.lineas.empty() ? lineas_de_importes(db, totales.total, pago) : pago.lineas;
    // Both sources are checked, the lines built here as well as the ones the caller brought.
    verificar_lineas(lineas, totales.total, v.cliente());
    const SumasPorColumna reparto = sumar_por_columna(lineas);
    VentaRegistrada r;
    // An unreadable or exhausted numbering refuses the sale (Rechazo): a sale is never
    // stored without its own number.
    r.nro_comprobante = siguiente_numero_comprobante(db, config, v.tipo_comprobante);
    NuevaVentaFila fila;
    fila.tipo_comprobante = v.tipo_comprobante;
    fila.nro_comprobante = r.nro_comprobante;
    fila.cliente_id = cliente_id;
    fila.subtotal = totales.con_promociones();
    fila.descuento = v.importe_descuento();
    fila.recargo = v.importe_recargo();
    // A cart total of 100.00 with a 5.00 surcharge on the card line is stored as 105.00. The
    // recargo column holds only the sale's own surcharge, not this one.
    fila.total = redondear2(totales.total + suma_recargos(lineas));
    fila.pago_efectivo = reparto.efectivo;
    fila.pago_tarjeta = reparto.tarjeta;
    fila.pago_cta_cte = reparto.cta_cte;
    fila.caja_id = caja_id;
    // Without a cash share both fields stay null, and pago_de_venta reads them back as the cash
    // share and no change.
    if (reparto.efectivo > 0) {
        fila.efectivo_entregado = redondear2(pago.efectivo);
        fila.vuelto = redondear2(pago.vuelto);
    }
    // The header goes first, because the payments, lines, savings and account movement below all
    // carry its id.
    r.venta_id = insertar_venta(db, fila);
    const std::vector<int> pagos_ids = insertar_pagos_venta(db, r.venta_id, lineas);

    // Each line at the price charged, so that the reports, the credit notes and ARCA see what
    // was paid; what each promotion saved on it beside it.
    const AhorrosCarrito& ahorros = v.ahorros();
    double ahorro_total = ahorros.total;
    {
        // Lives only for this block, so that the stock changes made in the loop carry this sale as
        // their cause.
        const CausaDeStock causa(db, {causa_stock::VENTA, r.venta_id, std::nullopt, r.nro_comprobante});
        const auto& lineas_carrito = v.carrito.lineas();
        for (size_t i = 0; i < lineas_carrito.size(); ++i) {
            const LineaCarrito& l = lineas_carrito[i];
            const int linea_id = insertar_linea_venta(db, r.venta_id, l.id, l.cantidad, l.precio_unitario,
                                                      ahorros.importe_con_ahorro(i, l.importe), l.precio_costo);
            // A saving hangs from an article line here and from a payment in the loop below; the
            // other id is left empty.
            for (const AhorroPromocion& a : ahorros.por_linea[i])
                insertar_ahorro_venta(db, r.venta_id, {linea_id, std::nullopt, a.promocion_id, a.nombre, a.ahorro, {}});
            descontar_por_venta(db, l.id, l.cantidad, r.venta_id);
        }
    }
    for (size_t i = 0; i < lineas.size(); ++i) {
        const LineaPago& l = lineas[i];
        // pagos_ids runs parallel to `lineas`, so this loop must keep the same index and skip with
        // continue rather than filter the list beforehand.
        if (!l.opcion.promocion_id || en_centavos(l.ahorro) <= 0) continue;
        insertar_ahorro_venta(
            db, r.venta_id,
            {std::nullopt, pagos_ids[i], l.opcion.promocion_id, l.opcion.promocion, l.ahorro, l.opcion.promocion_pct});
        ahorro_total += l.ahorro;
    }

    if (reparto.cta_cte > 0 && !v.cliente().es_anonimo()) {
        const QString referencia = r.nro_comprobante.isEmpty() ? QString::number(r.venta_id) : r.nro_comprobante;
        registrar_movimiento(db, QLatin1String(TIPO_CLIENTE), cliente_id, QStringLiteral("Venta ") + referencia,
                             reparto.cta_cte, 0.0, r.venta_id);
    }
    // Queued before the commit, so that the sale and its fiscal entry are stored together or not
    // at all.
    fiscal::encolar_comprobante(db, r.venta_id);
    tx.commit();

    r.tipo_comprobante = v.tipo_comprobante;
    r.lineas = v.carrito.lineas();
    r.subtotal = fila.subtotal;
    r.descuento = fila.descuento;
    r.recargo = fila.recargo;
    r.total = fila.total;
    r.cliente = v.cliente();
    r.pago = pago;
    // Ready lines replace the loose card and account amounts with their sums per column; a payment
    // given as amounts keeps the figures it came with.
    if (!pago.lineas.empty()) {
        r.pago.tarjeta = reparto.tarjeta;
        r.pago.cta_cte = reparto.cta_cte;
        r.pago.forma_pago = forma_de_pago(lineas);
    }
    r.pago.lineas = lineas;
    r.ahorros = ahorros;
    r.ahorro_total = redondear2(ahorro_total);
    // Read after the commit, apart from the time insertar_venta stores, so the two can differ
    // slightly.
    r.fecha = QDateTime::currentDateTime();
    return r;
}

}  // namespace pos
