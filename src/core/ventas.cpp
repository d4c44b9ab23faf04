/*
 * Works out the change and the split of a payment, and records a sale. Recording runs as one
 * transaction: it takes the next receipt number, inserts the sale and its lines, lowers the stock
 * and, for a sale on account, adds the client's movement. An exception before the commit leaves
 * the function without reaching it.
 */
#include "ventas.h"

#include "comprobantes.h"
#include "cuentacorriente.h"
#include "db.h"
#include "formato.h"
#include "log.h"

#include <QStringList>

#include <algorithm>

namespace pos {

// Only cash produces change: for a total of 100 with 30 by card and 100 in cash, 70 is due in cash
// and 30 goes back. The inner max matters when card and account exceed the total, since a negative
// amount due would otherwise inflate the change. Nothing is returned when the payments fall short.
std::optional<double> calcular_vuelto(double total, double efectivo, double tarjeta, double cta_cte) {
    if (efectivo + tarjeta + cta_cte < total) return std::nullopt;
    return std::max(0.0, efectivo - std::max(0.0, total - tarjeta - cta_cte));
}

// The account is served first, then the card, and cash is whatever remains, so the parts add up to
// the total. For 100 with 30 on account and 100 by card, the result is 30, 70 and 0.
RepartoPago repartir_pago(double total, double tarjeta, double cta_cte) {
    RepartoPago r;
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
    return partes.isEmpty() ? QStringLiteral("Efectivo") : partes.join(QStringLiteral(" y "));
}

VentaRegistrada registrar_venta(Db& db, const ConfigMap& config, const VentaEnCurso& v, double tarjeta,
                                double cta_cte) {
    double descuento = 0.0;
    double recargo = 0.0;
    // A discount takes precedence, so a sale never stores both. These amounts are only recorded:
    // v.total is stored as given, not recalculated from them.
    if (v.discount_percentage > 0) {
        descuento = redondear2(v.subtotal * v.discount_percentage / 100.0);
    } else if (v.surcharge_percentage > 0) {
        recargo = redondear2(v.subtotal * v.surcharge_percentage / 100.0);
    }
    const RepartoPago pago = repartir_pago(v.total, tarjeta, cta_cte);

    // Takes the write lock before the receipt number is read, so another connection cannot record
    // a sale between that read and the insert.
    db.begin_immediate();
    Transaccion tx(db);
    VentaRegistrada r;
    try {
        r.nro_comprobante = siguiente_numero_comprobante(db, config, v.tipo_comprobante);
    } catch (const DbError&) {
        // Caught ahead of the general handler so that a database failure aborts the sale instead
        // of falling back to the number on screen.
        throw;
    } catch (const std::exception& e) {
        // An unreadable last number: the sale goes out with the number on screen.
        log_line(QStringLiteral("Error al generar número de comprobante: %1").arg(QString::fromUtf8(e.what())));
        r.nro_comprobante = v.nro_comprobante;
    }
    db.exec(QStringLiteral("INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, "
                           "descuento, recargo, total, pago_efectivo, pago_tarjeta, pago_cta_cte, caja_id) "
                           "VALUES (datetime('now', 'localtime'), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {v.tipo_comprobante, r.nro_comprobante, v.cliente_id, v.subtotal, descuento, recargo, v.total,
             pago.pago_efectivo, pago.pago_tarjeta, pago.pago_cta_cte, v.caja_id ? QVariant(*v.caja_id) : QVariant()});
    // Read before the detail lines are inserted, because their inserts would replace the last id.
    r.venta_id = static_cast<int>(db.last_insert_id());

    for (const LineaCarrito& l : v.carrito->lineas()) {
        db.exec(QStringLiteral("INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe, "
                               "precio_costo) VALUES (?, ?, ?, ?, ?, ?)"),
                {r.venta_id, l.id, l.cantidad, l.precio_unitario, l.importe, l.precio_costo});
        // Stock stops at zero: selling 5 with 3 in stock leaves 0.
        db.exec(QStringLiteral("UPDATE articulos SET stock = MAX(0.0, stock - ?) WHERE id = ?"), {l.cantidad, l.id});
    }

    // Client 1 gets no account movement, even if part of the sale was put on account. The movement
    // uses the capped amount from repartir_pago, and the sale's id replaces an empty receipt
    // number in its description.
    if (pago.pago_cta_cte > 0 && v.cliente_id != 1) {
        const QString referencia = r.nro_comprobante.isEmpty() ? QString::number(r.venta_id) : r.nro_comprobante;
        registrar_movimiento(db, QLatin1String(TIPO_CLIENTE), v.cliente_id, QStringLiteral("Venta ") + referencia,
                             pago.pago_cta_cte, 0.0, r.venta_id);
    }
    tx.commit();
    return r;
}

}  // namespace pos
