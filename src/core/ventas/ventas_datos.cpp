/*
 * Reads and writes stored sales for recording, reprinting, history and returns. A credit note
 * lives in the same tables as a sale: its header points to the sale through venta_origen_id, its
 * lines to the sale's lines through linea_origen_id, and its amounts are negative, so the return
 * queries negate their sums. Lookups of a single sale give nullopt when no row matches. The
 * inserts open no transaction and count on the caller's, while venta_confirmada opens its own.
 * Results are read by column position, so a SELECT and the code that reads it must change
 * together.
 */
#include "core/ventas/ventas_datos.h"

#include "core/base/db.h"
#include "core/base/formato.h"

namespace pos {

std::optional<VentaGuardada> leer_venta(Db& db, int venta_id) {
    // The LEFT JOIN keeps a sale whose customer is gone; the null customer columns then read as
    // empty strings.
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

// A credit note sorts by the date and id of its sale, and a sale by its own; v.id then puts the
// sale ahead of its notes, which were recorded later. With sale 5, a newer sale 8 and note 9
// against sale 5, the order is 8, 5, 9. The sale's id in the middle key keeps two sales with the
// same date from mixing their notes.
std::vector<VentaResumen> historial_cliente(Db& db, int cliente_id) {
    std::vector<VentaResumen> ventas;
    // Newest sale first; each sale's credit notes right under it.
    for (const Fila& f :
         db.query(QStringLiteral("SELECT v.id, v.fecha, v.tipo_comprobante, v.nro_comprobante, v.total FROM ventas v "
                                 "LEFT JOIN ventas o ON o.id = v.venta_origen_id WHERE v.cliente_id = ? "
                                 "ORDER BY COALESCE(o.fecha, v.fecha) DESC, COALESCE(v.venta_origen_id, v.id) DESC, "
                                 "v.id"),
                  {cliente_id})) {
        // Filled by position: the SELECT follows the field order of VentaResumen.
        ventas.push_back({f[0].toInt(), f[1].toString(), f[2].toString(), f[3].toString(), f[4].toDouble()});
    }
    return ventas;
}

std::vector<LineaDetalle> detalle_venta(Db& db, int venta_id) {
    std::vector<LineaDetalle> lineas;
    for (const Fila& f : db.query(QStringLiteral("SELECT a.descripcion, d.cantidad, d.precio_unitario, d.importe, d.id "
                                                 "FROM detalle_ventas d JOIN articulos a ON a.id = d.articulo_id "
                                                 "WHERE d.venta_id = ? ORDER BY d.id"),
                                  {venta_id})) {
        // The line's id comes last in the SELECT because it is the last field of LineaDetalle.
        lineas.push_back({f[0].toString(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toInt()});
    }
    return lineas;
}

namespace {
template <typename T>
QVariant o_nulo(const std::optional<T>& v) {
    // An invalid QVariant is bound as SQL NULL, which keeps "not given" apart from 0.
    return v ? QVariant(*v) : QVariant();
}
}  // namespace

int insertar_venta(Db& db, const NuevaVentaFila& v) {
    // The twelve values that sales and credit notes share, in the column order of both INSERTs
    // below. A new common column must be added here and in both statements, at the same place.
    QVariantList valores = {marca_de_tiempo_ahora(),
                            v.tipo_comprobante,
                            v.nro_comprobante,
                            v.cliente_id,
                            v.subtotal,
                            v.descuento,
                            v.recargo,
                            v.total,
                            v.pago_efectivo,
                            v.pago_tarjeta,
                            v.pago_cta_cte,
                            o_nulo(v.caja_id)};
    // A sale appends the cash handed and the change, fourteen values in all.
    if (!v.venta_origen_id) {
        valores << o_nulo(v.efectivo_entregado) << o_nulo(v.vuelto);
        return static_cast<int>(
            db.insertar(QStringLiteral("INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, "
                                       "subtotal, descuento, recargo, total, pago_efectivo, pago_tarjeta, "
                                       "pago_cta_cte, caja_id, efectivo_entregado, vuelto) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        valores));
    }
    // A credit note appends the sale it reverses, thirteen values in all. Cash handed and change
    // are not written for it, even if the caller set them.
    valores << *v.venta_origen_id;
    return static_cast<int>(db.insertar(
        QStringLiteral("INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, "
                       "descuento, recargo, total, pago_efectivo, pago_tarjeta, pago_cta_cte, caja_id, "
                       "venta_origen_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        valores));
}

std::optional<CabeceraVenta> cabecera_venta(Db& db, int venta_id) {
    const auto f = db.query_one(
        QStringLiteral("SELECT v.id, v.fecha, v.tipo_comprobante, v.nro_comprobante, v.cliente_id, c.nombre, "
                       "v.subtotal, v.descuento, v.recargo, v.total, v.pago_efectivo, v.pago_tarjeta, "
                       "v.pago_cta_cte, v.venta_origen_id FROM ventas v LEFT JOIN clientes c ON c.id = v.cliente_id "
                       "WHERE v.id = ?"),
        {venta_id});
    if (!f) return std::nullopt;
    CabeceraVenta v;
    v.id = f->value(0).toInt();
    v.fecha = f->value(1).toString();
    v.tipo_comprobante = f->value(2).toString();
    v.nro_comprobante = f->value(3).toString();
    v.cliente_id = f->value(4).toInt();
    v.cliente_nombre = f->value(5).toString();
    v.subtotal = f->value(6).toDouble();
    v.descuento = f->value(7).toDouble();
    v.recargo = f->value(8).toDouble();
    v.total = f->value(9).toDouble();
    v.pago_efectivo = f->value(10).toDouble();
    v.pago_tarjeta = f->value(11).toDouble();
    v.pago_cta_cte = f->value(12).toDouble();
    // toInt() turns NULL into 0, which would make a plain sale look like a credit note against
    // sale 0, so the field is set only when the column has a value.
    if (!f->value(13).isNull()) v.venta_origen_id = f->value(13).toInt();
    return v;
}

// Joins each sale line to the credit note lines that point at it and adds those up. For 5 units
// sold and notes of -2 and -1, the sum is -3 and cantidad_devuelta 3. The LEFT JOIN on the notes
// keeps lines with no returns, for which COALESCE gives 0.0; the one on articulos keeps lines
// whose article is gone. Grouping by line id leaves one row per sale line however many notes it
// has.
std::vector<LineaVendida> lineas_vendidas(Db& db, int venta_id) {
    std::vector<LineaVendida> lineas;
    db.recorrer(QStringLiteral(R"(
SELECT d.id, d.articulo_id, a.codigo, a.descripcion, d.cantidad, d.precio_unitario, d.importe, d.precio_costo,
       COALESCE(-SUM(n.cantidad), 0.0), COALESCE(-SUM(n.importe), 0.0)
FROM detalle_ventas d
LEFT JOIN articulos a ON a.id = d.articulo_id
LEFT JOIN detalle_ventas n ON n.linea_origen_id = d.id
WHERE d.venta_id = ?
GROUP BY d.id, a.id ORDER BY d.id)"),
                {venta_id}, [&](const FilaLeida& f) {
                    LineaVendida l;
                    l.linea_id = static_cast<int>(f.entero(0));
                    l.articulo_id = static_cast<int>(f.entero(1));
                    l.codigo = f.texto(2);
                    l.descripcion = f.texto(3);
                    l.cantidad = f.real(4);
                    l.precio_unitario = f.real(5);
                    l.importe = f.real(6);
                    l.precio_costo = f.real(7);
                    l.cantidad_devuelta = f.real(8);
                    l.importe_devuelto = f.real(9);
                    lineas.push_back(std::move(l));
                });
    return lineas;
}

// An aggregate without GROUP BY gives one row even when no note exists, and COALESCE then makes
// every sum 0.0. Notes with totals of -30.00 and -20.00 give a total of 50.00. A sale that does
// not exist also reads as zeros, so this cannot tell whether there is one.
DevueltoDeVenta devuelto_de_venta(Db& db, int venta_id) {
    const auto f =
        db.query_one(QStringLiteral("SELECT COALESCE(-SUM(subtotal), 0.0), COALESCE(-SUM(total), 0.0), "
                                    "COALESCE(-SUM(pago_efectivo), 0.0), COALESCE(-SUM(pago_tarjeta), 0.0), "
                                    "COALESCE(-SUM(pago_cta_cte), 0.0) FROM ventas WHERE venta_origen_id = ?"),
                     {venta_id});
    DevueltoDeVenta d;
    if (!f) return d;
    d.subtotal = f->value(0).toDouble();
    d.total = f->value(1).toDouble();
    d.efectivo = f->value(2).toDouble();
    d.tarjeta = f->value(3).toDouble();
    d.cta_cte = f->value(4).toDouble();
    return d;
}

std::optional<int> venta_con_numero(Db& db, const QString& nro) {
    // If a number is stored more than once, the highest id wins. The test on venta_origen_id keeps
    // out credit notes, which have numbers in the same column.
    const auto f = db.query_one(QStringLiteral("SELECT id FROM ventas WHERE nro_comprobante = ? AND "
                                               "venta_origen_id IS NULL ORDER BY id DESC LIMIT 1"),
                                {nro});
    if (!f) return std::nullopt;
    return f->value(0).toInt();
}

// Two statements, because without a register the condition has to go: comparing caja_id with a
// bound NULL would match no row. Only the type is tested, so a credit note is left out just when
// its type is `excluido`.
std::optional<int> ultima_venta_sin(Db& db, const QString& excluido, std::optional<int> caja_id) {
    const auto f = caja_id ? db.query_one(QStringLiteral("SELECT id FROM ventas WHERE tipo_comprobante <> ? AND "
                                                         "caja_id = ? ORDER BY id DESC LIMIT 1"),
                                          {excluido, *caja_id})
                           : db.query_one(QStringLiteral("SELECT id FROM ventas WHERE tipo_comprobante <> ? "
                                                         "ORDER BY id DESC LIMIT 1"),
                                          {excluido});
    if (!f) return std::nullopt;
    return f->value(0).toInt();
}

// The values are stored as given. A credit note's line must come with negative quantity and
// amount, because lineas_vendidas negates their sums to get what was returned.
int insertar_linea_venta(Db& db, int venta_id, int articulo_id, double cantidad, double precio_unitario, double importe,
                         double precio_costo, std::optional<int> linea_origen_id) {
    if (!linea_origen_id) {
        return static_cast<int>(
            db.insertar(QStringLiteral("INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, "
                                       "importe, precio_costo) VALUES (?, ?, ?, ?, ?, ?)"),
                        {venta_id, articulo_id, cantidad, precio_unitario, importe, precio_costo}));
    }
    return static_cast<int>(
        db.insertar(QStringLiteral("INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, "
                                   "importe, precio_costo, linea_origen_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {venta_id, articulo_id, cantidad, precio_unitario, importe, precio_costo, *linea_origen_id}));
}

std::optional<PagoGuardado> pago_de_venta(Db& db, int venta_id) {
    // registrar_venta leaves the cash handed and the change null when cash took no share, so for a
    // sale paid wholly by card the COALESCEs give 0 and 0.
    const auto f = db.query_one(QStringLiteral("SELECT pago_efectivo, pago_tarjeta, pago_cta_cte, "
                                               "COALESCE(efectivo_entregado, pago_efectivo), COALESCE(vuelto, 0.0) "
                                               "FROM ventas WHERE id = ?"),
                                {venta_id});
    if (!f) return std::nullopt;
    return PagoGuardado{(*f)[0].toDouble(), (*f)[1].toDouble(), (*f)[2].toDouble(), (*f)[3].toDouble(),
                        (*f)[4].toDouble()};
}

bool venta_confirmada(Db& db, int venta_id, const QString& nro_comprobante) {
    Transaccion tx(db, Transaccion::Modo::inmediata);
    // Both the id and the number must match: if the sale was undone, its id could since have gone
    // to another sale, and the id alone would then confirm the wrong one.
    const bool guardada = db.query_one(QStringLiteral("SELECT 1 FROM ventas WHERE id = ? AND nro_comprobante = ?"),
                                       {venta_id, nro_comprobante})
                              .has_value();
    // Nothing was written; this only ends the unit and lets go of the lock.
    tx.commit();
    return guardada;
}

std::optional<int> ultima_venta(Db& db) {
    // MAX over an empty table gives one row holding NULL, not zero rows, hence the null test.
    // Credit notes share the table and count here too.
    const QVariant id = db.scalar(QStringLiteral("SELECT MAX(id) FROM ventas"));
    if (id.isNull()) return std::nullopt;
    return id.toInt();
}

QString texto_detalle_venta(const std::vector<LineaDetalle>& lineas, double total) {
    // The width is a minimum: a number too long for its column pushes the row wider and is not
    // cut.
    auto num = [](double x, int ancho) { return QStringLiteral("%1").arg(x, ancho, 'f', 2); };
    // The columns are 30, 8, 10 and 10 wide, which add up to the 58 hyphens of the rules.
    QString t = QStringLiteral("Descripción").leftJustified(30) + QStringLiteral("Cant").rightJustified(8) +
                QStringLiteral("P.Unit").rightJustified(10) + QStringLiteral("Importe").rightJustified(10) + '\n';
    t += QString(58, '-') + '\n';
    for (const LineaDetalle& l : lineas) {
        // Cutting at 28 inside a column of 30 leaves at least two spaces before the quantity.
        t += l.descripcion.left(28).leftJustified(30) + num(l.cantidad, 8) + num(l.precio_unitario, 10) +
             num(l.importe, 10) + '\n';
    }
    t += QString(58, '-') + '\n';
    // 48 is the width of the first three columns, 30 + 8 + 10, so the total lines up under the
    // amounts. No line break follows it.
    t += QStringLiteral("TOTAL").rightJustified(48) + num(total, 10);
    return t;
}

}  // namespace pos
