#include "core/ventas/ventas_datos.h"

#include "core/base/db.h"

namespace pos {

std::optional<VentaGuardada> leer_venta(Db& db, int venta_id) {
    const auto f = db.query_one(
        QStringLiteral("SELECT v.id, v.fecha, v.tipo_comprobante, v.nro_comprobante, v.subtotal, v.descuento, "
                       "v.recargo, v.total, c.nombre, c.condicion_iva, c.domicilio, c.localidad, c.telefono "
                       "FROM ventas v LEFT JOIN clientes c ON c.id = v.cliente_id WHERE v.id = ?"),
        {venta_id});
    if (!f) return std::nullopt;
    VentaGuardada v;
    v.id = f->value(0).toInt();
    v.fecha = f->value(1).toString();
    v.tipo_comprobante = f->value(2).toString();
    v.nro_comprobante = f->value(3).toString();
    v.subtotal = f->value(4).toDouble();
    v.descuento = f->value(5).toDouble();
    v.recargo = f->value(6).toDouble();
    v.total = f->value(7).toDouble();
    v.cliente_nombre = f->value(8).toString();
    v.cliente_condicion_iva = f->value(9).toString();
    v.cliente_domicilio = f->value(10).toString();
    v.cliente_localidad = f->value(11).toString();
    v.cliente_telefono = f->value(12).toString();
    return v;
}

std::vector<VentaResumen> historial_cliente(Db& db, int cliente_id) {
    std::vector<VentaResumen> ventas;
    for (const Fila& f : db.query(QStringLiteral("SELECT id, fecha, tipo_comprobante, nro_comprobante, total "
                                                 "FROM ventas WHERE cliente_id = ? ORDER BY fecha DESC"),
                                  {cliente_id})) {
        ventas.push_back({f[0].toInt(), f[1].toString(), f[2].toString(), f[3].toString(), f[4].toDouble()});
    }
    return ventas;
}

std::vector<LineaDetalle> detalle_venta(Db& db, int venta_id) {
    std::vector<LineaDetalle> lineas;
    for (const Fila& f : db.query(QStringLiteral("SELECT a.descripcion, d.cantidad, d.precio_unitario, d.importe "
                                                 "FROM detalle_ventas d JOIN articulos a ON a.id = d.articulo_id "
                                                 "WHERE d.venta_id = ? ORDER BY d.id"),
                                  {venta_id})) {
        lineas.push_back({f[0].toString(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble()});
    }
    return lineas;
}

int insertar_venta(Db& db, const NuevaVentaFila& v) {
    db.exec(QStringLiteral("INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, "
                           "descuento, recargo, total, pago_efectivo, pago_tarjeta, pago_cta_cte, caja_id) "
                           "VALUES (datetime('now', 'localtime'), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {v.tipo_comprobante, v.nro_comprobante, v.cliente_id, v.subtotal, v.descuento, v.recargo, v.total,
             v.pago_efectivo, v.pago_tarjeta, v.pago_cta_cte, v.caja_id ? QVariant(*v.caja_id) : QVariant()});
    return static_cast<int>(db.last_insert_id());
}

void insertar_linea_venta(Db& db, int venta_id, int articulo_id, double cantidad, double precio_unitario,
                          double importe, double precio_costo) {
    db.exec(QStringLiteral("INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe, "
                           "precio_costo) VALUES (?, ?, ?, ?, ?, ?)"),
            {venta_id, articulo_id, cantidad, precio_unitario, importe, precio_costo});
}

std::optional<PagoGuardado> pago_de_venta(Db& db, int venta_id) {
    const auto f = db.query_one(
        QStringLiteral("SELECT pago_efectivo, pago_tarjeta, pago_cta_cte FROM ventas WHERE id = ?"), {venta_id});
    if (!f) return std::nullopt;
    return PagoGuardado{(*f)[0].toDouble(), (*f)[1].toDouble(), (*f)[2].toDouble()};
}

std::optional<int> ultima_venta(Db& db) {
    const QVariant id = db.scalar(QStringLiteral("SELECT MAX(id) FROM ventas"));
    if (id.isNull()) return std::nullopt;
    return id.toInt();
}

QString texto_detalle_venta(const std::vector<LineaDetalle>& lineas, double total) {
    auto num = [](double x, int ancho) { return QStringLiteral("%1").arg(x, ancho, 'f', 2); };
    QString t = QStringLiteral("Descripción").leftJustified(30) + QStringLiteral("Cant").rightJustified(8) +
                QStringLiteral("P.Unit").rightJustified(10) + QStringLiteral("Importe").rightJustified(10) + '\n';
    t += QString(58, '-') + '\n';
    for (const LineaDetalle& l : lineas) {
        t += l.descripcion.left(28).leftJustified(30) + num(l.cantidad, 8) + num(l.precio_unitario, 10) +
             num(l.importe, 10) + '\n';
    }
    t += QString(58, '-') + '\n';
    t += QStringLiteral("TOTAL").rightJustified(48) + num(total, 10);
    return t;
}

}  // namespace pos
