#include "core/ventas/devoluciones.h"
#include "core/catalogo/movimientos_stock.h"

#include "core/fiscal/facturacion.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/personas/clientes.h"
#include "core/personas/cuentacorriente.h"
#include "core/ventas/comprobantes.h"
#include "core/ventas/ventas_datos.h"

#include <algorithm>
#include <cmath>

namespace pos {

namespace {

const QString DEVOLUCION = QStringLiteral("Devolución");

// Quantities are kept to the gram: whole thousandths.
long long en_milesimas(double x) { return std::llround(x * 1000.0); }
double de_milesimas(long long x) { return static_cast<double>(x) / 1000.0; }

QString cantidad_texto(double x) { return fmt_cantidad(x); }

// The share of `total` that each way still holds, in cents, so that the three add up to
// `total` and none goes past what that way still holds.
RepartoPago repartir_reintegro(long long total, long long cta, long long tarjeta, long long efectivo, bool completa) {
    long long a_cta = 0, a_tarjeta = 0;
    const long long disponible = cta + tarjeta + efectivo;
    if (completa || disponible <= 0) {
        a_cta = std::max(0LL, cta);
        a_tarjeta = std::max(0LL, tarjeta);
    } else {
        a_cta = std::min(cta, std::llround(static_cast<double>(total) * cta / disponible));
        a_tarjeta = std::min(tarjeta, std::llround(static_cast<double>(total) * tarjeta / disponible));
    }
    long long a_efectivo = total - a_cta - a_tarjeta;
    // Rounding (or a total short of what the ways hold) may leave cash on the wrong side of
    // what it still holds: the difference moves to the card, then to the account.
    auto mover = [](long long& desde, long long& hacia, long long tope_hacia, long long cuanto) {
        const long long m = std::min(cuanto, std::max(0LL, tope_hacia - hacia));
        desde -= m;
        hacia += m;
        return cuanto - m;
    };
    if (a_efectivo > efectivo && disponible > 0) {
        const long long sobra = mover(a_efectivo, a_tarjeta, tarjeta, a_efectivo - std::max(0LL, efectivo));
        mover(a_efectivo, a_cta, cta, sobra);
    }
    while (a_efectivo < 0 && (a_tarjeta > 0 || a_cta > 0)) {
        long long& de = a_tarjeta > 0 ? a_tarjeta : a_cta;
        --de;
        ++a_efectivo;
    }
    return {de_centavos(a_cta), de_centavos(a_tarjeta), de_centavos(a_efectivo)};
}

// Splits what goes back in one column (cash, cards, account) over that column's ways in
// proportion to what each still holds, the last taking what is left so the parts add up; each
// part carries its share of its way's surcharge, and the whole surcharge when it empties the
// way. Beyond what the ways hold (the account's part given back in cash) goes to `resto`.
void repartir_columna(long long monto, ColumnaPago columna, const std::vector<SaldoPago>& saldos,
                      const OpcionPago& resto, std::vector<LineaPago>& pagos) {
    if (monto <= 0) return;
    std::vector<const SaldoPago*> vias;
    long long disponible = 0;
    for (const SaldoPago& s : saldos) {
        if (columna_de(s.opcion.tipo) != columna || en_centavos(s.cobrado) <= 0) continue;
        vias.push_back(&s);
        disponible += en_centavos(s.cobrado);
    }
    const long long repartible = std::min(monto, disponible);
    long long repartido = 0;
    for (size_t i = 0; i < vias.size() && repartido < repartible; ++i) {
        const long long cobrado = en_centavos(vias[i]->cobrado);
        const long long recargo = en_centavos(vias[i]->recargo);
        const long long parte =
            i + 1 == vias.size()
                ? repartible - repartido
                : std::min(cobrado, std::llround(static_cast<double>(repartible) * cobrado / disponible));
        if (parte <= 0) continue;
        repartido += parte;
        const long long su_recargo =
            parte == cobrado ? recargo : std::llround(static_cast<double>(parte) * recargo / cobrado);
        // A note gives back the way's net surcharge as one row; the promotion stays the sale's.
        OpcionPago opcion = vias[i]->opcion;
        opcion.promocion_id.reset();
        opcion.promocion.clear();
        opcion.promocion_pct = 0;
        pagos.push_back({opcion, de_centavos(parte - su_recargo), de_centavos(su_recargo), vias[i]->referencia});
    }
    if (monto > repartido) {
        OpcionPago sin_recargo = resto;  // money the sale did not take that way: no surcharge of its own
        sin_recargo.recargo_pct = 0;
        pagos.push_back({sin_recargo, de_centavos(monto - repartido), 0.0, {}});
    }
}

// What each way of the sale still holds: its lines less what the notes gave back that way.
std::vector<SaldoPago> saldos_de_pago(const std::vector<LineaPago>& de_la_venta,
                                      const std::vector<LineaPago>& de_las_notas) {
    std::vector<SaldoPago> saldos;
    auto saldo_de = [&](const OpcionPago& o) -> SaldoPago* {
        for (SaldoPago& s : saldos)
            if (s.opcion.medio_id == o.medio_id && s.opcion.cuotas == o.cuotas) return &s;
        return nullptr;
    };
    for (const LineaPago& l : de_la_venta) {
        SaldoPago* s = saldo_de(l.opcion);
        if (!s) s = &saldos.emplace_back(SaldoPago{l.opcion, 0.0, 0.0, l.referencia});
        s->cobrado = redondear2(s->cobrado + l.cobrado());
        s->recargo = redondear2(s->recargo + l.recargo);
    }
    for (const LineaPago& l : de_las_notas) {  // stored negative
        if (SaldoPago* s = saldo_de(l.opcion)) {
            s->cobrado = redondear2(s->cobrado + l.cobrado());
            s->recargo = redondear2(s->recargo + l.recargo);
        }
    }
    return saldos;
}

}  // namespace

double LineaDevolvible::disponible() const { return de_milesimas(en_milesimas(vendida) - en_milesimas(devuelta)); }

RepartoPago VentaDevolvible::queda() const {
    const long long efectivo_pagado = en_centavos(pago.pago_efectivo);
    const long long efectivo_devuelto = en_centavos(devuelto.pago_efectivo);
    const long long de_la_cuenta_en_efectivo = std::max(0LL, efectivo_devuelto - efectivo_pagado);
    return {de_centavos(std::max(
                0LL, en_centavos(pago.pago_cta_cte) - en_centavos(devuelto.pago_cta_cte) - de_la_cuenta_en_efectivo)),
            de_centavos(std::max(0LL, en_centavos(pago.pago_tarjeta) - en_centavos(devuelto.pago_tarjeta))),
            de_centavos(std::max(0LL, efectivo_pagado - efectivo_devuelto))};
}

bool VentaDevolvible::devuelta_entera() const {
    return std::all_of(lineas.begin(), lineas.end(),
                       [](const LineaDevolvible& l) { return en_milesimas(l.disponible()) <= 0; });
}

std::optional<VentaDevolvible> venta_devolvible(Db& db, int venta_id) {
    const auto cab = cabecera_venta(db, venta_id);
    if (!cab) return std::nullopt;
    if (cab->venta_origen_id || cab->tipo_comprobante == TIPO_NOTA_CREDITO) {
        throw Rechazo(
            DEVOLUCION,
            QStringLiteral("%1 es una nota de crédito: lo que se devuelve es una venta.").arg(cab->nro_comprobante));
    }
    VentaDevolvible v;
    v.venta_id = cab->id;
    v.fecha = cab->fecha;
    v.tipo_comprobante = cab->tipo_comprobante;
    v.nro_comprobante = cab->nro_comprobante;
    v.cliente_id = cab->cliente_id;
    v.cliente_nombre = cab->cliente_nombre;
    v.subtotal = cab->subtotal;
    v.total = cab->total;
    v.pago = {cab->pago_cta_cte, cab->pago_tarjeta, cab->pago_efectivo};
    v.con_ajuste_propio = en_centavos(cab->descuento) != 0 || en_centavos(cab->recargo) != 0;
    const DevueltoDeVenta d = devuelto_de_venta(db, venta_id);
    v.devuelto = {d.cta_cte, d.tarjeta, d.efectivo};
    v.total_devuelto = d.total;
    for (const LineaVendida& l : lineas_vendidas(db, venta_id)) {
        v.lineas.push_back({l.linea_id, l.articulo_id, l.codigo, l.descripcion, l.cantidad, l.cantidad_devuelta,
                            l.precio_unitario, l.importe, l.importe_devuelto, l.precio_costo});
    }
    v.pagos = saldos_de_pago(pagos_de_venta(db, venta_id), pagos_de_notas(db, venta_id));
    v.efectivo = opcion_de_tipo(db, TipoMedioPago::efectivo).value_or(OpcionPago{});
    v.cuenta = opcion_de_tipo(db, TipoMedioPago::cuenta_corriente).value_or(OpcionPago{});
    return v;
}

std::optional<int> buscar_venta_para_devolver(Db& db, const QString& numero) {
    const QString limpio = numero.trimmed().toUpper();
    if (limpio.isEmpty()) return std::nullopt;
    return venta_con_numero(db, limpio);
}

std::optional<int> ultima_venta_para_anular(Db& db, std::optional<int> caja_id) {
    return ultima_venta_sin(db, TIPO_NOTA_CREDITO, caja_id);
}

ImportesDevolucion calcular_devolucion(const VentaDevolvible& venta, const PedidoDevolucion& pedido) {
    for (const auto& [linea_id, cantidad] : pedido.cantidades) {
        // Not a number, infinite or past any stock: never counted in thousandths.
        if (!std::isfinite(cantidad) || std::abs(cantidad) > 1e9)
            throw Rechazo(DEVOLUCION, QStringLiteral("La cantidad a devolver no es una cantidad válida."));
        const bool es_de_la_venta = std::any_of(venta.lineas.begin(), venta.lineas.end(),
                                                [id = linea_id](const LineaDevolvible& l) { return l.linea_id == id; });
        if (!es_de_la_venta)
            throw Rechazo(
                DEVOLUCION,
                QStringLiteral("Una de las líneas elegidas no es de la venta %1.").arg(venta.nro_comprobante));
    }
    ImportesDevolucion r;
    long long subtotal = 0;
    bool completa = true;  // after this note nothing of the sale is left to give back
    for (const LineaDevolvible& l : venta.lineas) {
        const auto it = pedido.cantidades.find(l.linea_id);
        const long long pedida = it == pedido.cantidades.end() ? 0 : en_milesimas(it->second);
        const long long disponible = std::max(0LL, en_milesimas(l.disponible()));
        const QString nombre = l.descripcion.isEmpty() ? l.codigo : l.descripcion;
        if (pedida < 0)
            throw Rechazo(DEVOLUCION,
                          QStringLiteral("La cantidad a devolver de «%1» no puede ser negativa.").arg(nombre));
        if (pedida > disponible) {
            throw Rechazo(DEVOLUCION,
                          QStringLiteral("De «%1» se vendieron %2 y ya se devolvieron %3: se pueden devolver hasta %4.")
                              .arg(nombre, cantidad_texto(l.vendida), cantidad_texto(l.devuelta),
                                   cantidad_texto(de_milesimas(disponible))));
        }
        if (pedida != disponible) completa = false;
        if (pedida == 0) continue;
        // The line's amount in proportion; the last units of a line take what is left of it,
        // so that a line given back in parts adds up to its amount exactly.
        const long long queda = en_centavos(l.importe) - en_centavos(l.importe_devuelto);
        const long long vendida = std::max(1LL, en_milesimas(l.vendida));
        const long long importe =
            pedida == disponible
                ? queda
                : std::min(queda, std::llround(static_cast<double>(en_centavos(l.importe)) * pedida / vendida));
        r.lineas.push_back({l.linea_id, l.articulo_id, l.codigo, l.descripcion, de_milesimas(pedida), l.precio_unitario,
                            de_centavos(importe), l.precio_costo});
        subtotal += importe;
    }
    if (r.lineas.empty())
        throw Rechazo(DEVOLUCION, QStringLiteral("Elegí al menos un artículo y la cantidad a devolver."));

    const long long total =
        completa ? en_centavos(venta.total) - en_centavos(venta.total_devuelto)
        : venta.subtotal != 0.0
            ? std::llround(static_cast<double>(subtotal) * en_centavos(venta.total) / en_centavos(venta.subtotal))
            : subtotal;
    // A credit note of no money (a few grams of a cheap article) would give nothing back and
    // still take a voucher number.
    if (total == 0)
        throw Rechazo(DEVOLUCION, QStringLiteral("Lo elegido suma $ 0,00: no hay nada que devolver. Elegí una "
                                                 "cantidad mayor."));
    r.subtotal = de_centavos(subtotal);
    r.total = de_centavos(total);
    r.ajuste = de_centavos(total - subtotal);
    const RepartoPago queda = venta.queda();
    r.reintegro = repartir_reintegro(total, en_centavos(queda.pago_cta_cte), en_centavos(queda.pago_tarjeta),
                                     en_centavos(queda.pago_efectivo), completa);
    if (pedido.cuenta_en_efectivo || venta.cliente_id == Cliente::consumidor_final().id) {
        r.reintegro.pago_efectivo = redondear2(r.reintegro.pago_efectivo + r.reintegro.pago_cta_cte);
        r.reintegro.pago_cta_cte = 0.0;
    }
    repartir_columna(en_centavos(r.reintegro.pago_efectivo), ColumnaPago::efectivo, venta.pagos, venta.efectivo,
                     r.pagos);
    OpcionPago tarjeta = venta.efectivo;  // never needed: a card gives back no more than it holds
    for (const SaldoPago& s : venta.pagos)
        if (columna_de(s.opcion.tipo) == ColumnaPago::tarjeta) tarjeta = s.opcion;
    repartir_columna(en_centavos(r.reintegro.pago_tarjeta), ColumnaPago::tarjeta, venta.pagos, tarjeta, r.pagos);
    repartir_columna(en_centavos(r.reintegro.pago_cta_cte), ColumnaPago::cta_cte, venta.pagos, venta.cuenta, r.pagos);
    // Each way's surcharge share is rounded on its own and the note's total as a whole: a sale
    // without a discount or surcharge of its own must not show a cent of one on its note, so
    // the cent goes to the surcharge of a way that had one (what that way gives back stays).
    if (!venta.con_ajuste_propio) {
        const long long desvio = en_centavos(r.ajuste) - en_centavos(suma_recargos(r.pagos));
        const auto con_recargo = std::find_if(r.pagos.begin(), r.pagos.end(),
                                              [](const LineaPago& l) { return en_centavos(l.recargo) != 0; });
        if (desvio != 0 && con_recargo != r.pagos.end()) {
            con_recargo->recargo = de_centavos(en_centavos(con_recargo->recargo) + desvio);
            con_recargo->importe = de_centavos(en_centavos(con_recargo->importe) - desvio);
        }
    }
    r.recargo_pagos = suma_recargos(r.pagos);
    return r;
}

VentaRegistrada comprobante_de_nota(const NotaCreditoRegistrada& nota) {
    VentaRegistrada v;
    v.venta_id = nota.id;
    v.nro_comprobante = nota.nro_comprobante;
    v.tipo_comprobante = QStringLiteral("NOTA DE CRÉDITO");
    for (const LineaDevuelta& l : nota.importes.lineas) {
        LineaCarrito c;
        c.id = l.articulo_id;
        c.codigo = l.codigo;
        c.descripcion = l.descripcion;
        c.precio_unitario = l.precio_unitario;
        c.precio_costo = l.precio_costo;
        c.cantidad = l.cantidad;
        c.importe = l.importe;
        v.lineas.push_back(c);
    }
    v.subtotal = nota.importes.subtotal;
    const double ajuste = redondear2(nota.importes.ajuste - nota.importes.recargo_pagos);
    v.descuento = std::max(0.0, -ajuste);
    v.recargo = std::max(0.0, ajuste);
    v.total = nota.importes.total;
    v.cliente.nombre = nota.cliente_nombre;
    const RepartoPago& r = nota.importes.reintegro;
    v.pago = Pago{r.pago_efectivo,    r.pago_tarjeta, r.pago_cta_cte, 0.0, forma_de_pago(nota.importes.pagos),
                  nota.importes.pagos};
    v.fecha = nota.fecha;
    v.comprobante_origen = nota.nro_origen;
    return v;
}

NotaCreditoRegistrada registrar_devolucion(Db& db, const ConfigMap& config, const PedidoDevolucion& pedido) {
    Transaccion tx(db, Transaccion::Modo::inmediata);
    const auto venta = venta_devolvible(db, pedido.venta_id);
    if (!venta) throw Rechazo(DEVOLUCION, QStringLiteral("La venta ya no existe."));
    const ImportesDevolucion imp = calcular_devolucion(*venta, pedido);
    // Every note goes into the closing of the register open at this till: the cash that
    // leaves its drawer, and the card reversals and account credits its Z must list.
    if (!pedido.caja_id || !caja_sigue_abierta(db, *pedido.caja_id)) {
        throw Rechazo(QStringLiteral("Caja cerrada"),
                      QStringLiteral("Para registrar una devolución tiene que haber una caja abierta en esta "
                                     "terminal. Abrí la caja y volvé a intentarlo."));
    }

    NotaCreditoRegistrada nc;
    nc.nro_comprobante = siguiente_numero_comprobante(db, config, TIPO_NOTA_CREDITO);
    NuevaVentaFila fila;
    fila.tipo_comprobante = TIPO_NOTA_CREDITO;
    fila.nro_comprobante = nc.nro_comprobante;
    fila.cliente_id = venta->cliente_id;
    fila.subtotal = -imp.subtotal;
    // The sale's own discount or surcharge; the ways' surcharges go back on the payment lines.
    const double ajuste = redondear2(imp.ajuste - imp.recargo_pagos);
    fila.descuento = ajuste < 0 ? ajuste : 0.0;
    fila.recargo = ajuste > 0 ? -ajuste : 0.0;
    fila.total = -imp.total;
    fila.pago_efectivo = -imp.reintegro.pago_efectivo;
    fila.pago_tarjeta = -imp.reintegro.pago_tarjeta;
    fila.pago_cta_cte = -imp.reintegro.pago_cta_cte;
    fila.caja_id = pedido.caja_id;
    fila.venta_origen_id = venta->venta_id;
    nc.id = insertar_venta(db, fila);
    insertar_pagos_venta(db, nc.id, imp.pagos, -1.0);

    {
        const CausaDeStock causa(db, {causa_stock::NOTA_CREDITO, nc.id, std::nullopt, nc.nro_comprobante});
        for (const LineaDevuelta& l : imp.lineas) {
            insertar_linea_venta(db, nc.id, l.articulo_id, -l.cantidad, l.precio_unitario, -l.importe, l.precio_costo,
                                 l.linea_id);
            sumar_stock(db, l.articulo_id, l.cantidad);
        }
    }
    if (imp.reintegro.pago_cta_cte > 0) {
        registrar_movimiento(
            db, QLatin1String(TIPO_CLIENTE), venta->cliente_id,
            QStringLiteral("Nota de crédito %1 (devolución de %2)").arg(nc.nro_comprobante, venta->nro_comprobante),
            0.0, imp.reintegro.pago_cta_cte, nc.id);
    }
    fiscal::encolar_comprobante(db, nc.id);
    auditar(db, {QStringLiteral("nota_credito"), QStringLiteral("venta"), venta->venta_id,
                 QStringLiteral("Nota de crédito %1 sobre %2 %3")
                     .arg(nc.nro_comprobante, venta->tipo_comprobante, venta->nro_comprobante),
                 std::nullopt, QString::number(imp.total, 'f', 2)});
    tx.commit();

    nc.nro_origen = venta->nro_comprobante;
    nc.tipo_origen = venta->tipo_comprobante;
    nc.cliente_nombre = venta->cliente_nombre;
    nc.importes = imp;
    nc.fecha = QDateTime::currentDateTime();
    return nc;
}

}  // namespace pos
