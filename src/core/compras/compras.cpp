#include "core/compras/compras.h"
#include "core/catalogo/movimientos_stock.h"

#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/personas/cuentacorriente.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pos {

double LineaCompra::subtotal() const { return redondear2(cantidad * precio_costo); }

void agregar_linea(std::vector<LineaCompra>& lineas, const ArticuloCompra& a, double cantidad, double precio_costo) {
    // The same article at the same cost adds up; at another cost it is a line of its own,
    // as on the supplier's invoice (a bonus at a lower cost, a second price).
    for (LineaCompra& l : lineas) {
        if (l.articulo_id == a.id && en_centavos(l.precio_costo) == en_centavos(precio_costo)) {
            l.cantidad += cantidad;
            return;
        }
    }
    lineas.push_back({a.id, a.codigo, a.descripcion, cantidad, precio_costo});
}

double total_compra(const std::vector<LineaCompra>& lineas) {
    double total = 0.0;
    for (const LineaCompra& l : lineas) total += l.subtotal();
    return total;
}

std::optional<QDate> leer_fecha_compra(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const auto m = forma.match(texto.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString fecha_compra_texto(const QDate& fecha) { return fecha.toString(QStringLiteral("dd/MM/yyyy")); }

void comprobar_compra(const DatosCompra& datos, const std::vector<LineaCompra>& lineas) {
    const QString atencion = QStringLiteral("Atención");
    if (lineas.empty()) throw Rechazo(atencion, QStringLiteral("Agregue al menos un artículo."));
    if (!datos.proveedor_id) throw Rechazo(atencion, QStringLiteral("Seleccione un proveedor."));
    if (!leer_fecha_compra(datos.fecha))
        throw Rechazo(atencion, QStringLiteral("La fecha de la factura no es válida. Ingresala como dd/mm/aaaa."));
}

std::vector<CambioCosto> cambios_de_costo(Db& db, const std::vector<LineaCompra>& lineas) {
    // An article on several lines ends with the cost of its last line, as the stock entry leaves it.
    std::map<int, const LineaCompra*> ultima;
    for (const LineaCompra& l : lineas) ultima[l.articulo_id] = &l;
    std::vector<CambioCosto> cambios;
    for (const LineaCompra& l : lineas) {
        if (ultima[l.articulo_id] != &l) continue;
        const auto a = articulo_compra(db, l.articulo_id);
        if (!a || a->precio_costo <= 0 || std::abs(l.precio_costo - a->precio_costo) <= 0.01) continue;
        if (a->precio_unitario <= 0) continue;
        // Multiplying first keeps 100 -> 105 at exactly 5 %.
        const double variacion = std::abs(l.precio_costo - a->precio_costo) * 100.0 / a->precio_costo;
        if (variacion < 5.0) continue;
        cambios.push_back(
            {l.articulo_id, a->descripcion, a->precio_costo, l.precio_costo, variacion, a->precio_unitario});
    }
    return cambios;
}

int registrar_compra(Db& db, const DatosCompra& datos, const std::vector<LineaCompra>& lineas,
                     const std::map<int, double>& nuevos_precios) {
    comprobar_compra(datos, lineas);
    const QString nro = datos.nro_factura.trimmed();
    const double total = total_compra(lineas);

    Transaccion tx(db, Transaccion::Modo::inmediata);
    const int compra_id = static_cast<int>(
        db.insertar(QStringLiteral("INSERT INTO compras (fecha, proveedor_id, tipo_factura, nro_factura, total) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {fecha_compra_texto(*leer_fecha_compra(datos.fecha)), *datos.proveedor_id, datos.tipo_factura,
                     nro.isEmpty() ? QVariant() : QVariant(nro), total}));
    for (const LineaCompra& l : lineas) {
        db.exec(QStringLiteral("INSERT INTO detalle_compras (compra_id, articulo_id, cantidad, precio_costo) "
                               "VALUES (?, ?, ?, ?)"),
                {compra_id, l.articulo_id, l.cantidad, l.precio_costo});
    }
    {
        const CausaDeStock causa(db, {causa_stock::COMPRA, std::nullopt, compra_id, nro});
        for (const LineaCompra& l : lineas) ingresar_mercaderia(db, l.articulo_id, l.cantidad, l.precio_costo);
    }
    for (const auto& [articulo_id, precio] : nuevos_precios) fijar_precio_venta(db, articulo_id, precio);
    if (datos.a_credito) {
        registrar_movimiento(db, QLatin1String(TIPO_PROVEEDOR), *datos.proveedor_id,
                             QStringLiteral("Compra ") + (nro.isEmpty() ? QString::number(compra_id) : nro), total, 0.0,
                             std::nullopt, compra_id);
    }
    tx.commit();
    return compra_id;
}

// ---- history

namespace {
// Stored dates are dd/mm/yyyy; rows written without a date carry the column's default
// "YYYY-MM-DD HH:MM:SS", which is read too.
std::optional<QDate> fecha_guardada(const QString& texto) {
    if (auto d = leer_fecha_compra(texto)) return d;
    const QDate iso = QDate::fromString(texto.left(10), QStringLiteral("yyyy-MM-dd"));
    if (iso.isValid()) return iso;
    return std::nullopt;
}
}  // namespace

std::vector<CompraResumen> listar_compras(Db& db, std::optional<QDate> desde, std::optional<QDate> hasta,
                                          std::optional<int> proveedor_id) {
    QString sql = QStringLiteral(
        "SELECT c.id, c.fecha, c.proveedor_id, p.nombre, c.tipo_factura, c.nro_factura, c.total "
        "FROM compras c LEFT JOIN proveedores p ON p.id = c.proveedor_id");
    QVariantList params;
    if (proveedor_id) {
        sql += QStringLiteral(" WHERE c.proveedor_id = ?");
        params << *proveedor_id;
    }
    struct Fechada {
        std::optional<QDate> fecha;
        CompraResumen compra;
    };
    std::vector<Fechada> filas;
    for (const Fila& f : db.query(sql, params)) {
        CompraResumen c;
        c.id = f.value(0).toInt();
        c.fecha = f.value(1).toString();
        if (!f.value(2).isNull()) c.proveedor_id = f.value(2).toInt();
        c.proveedor = f.value(3).toString();
        c.tipo_factura = f.value(4).toString();
        c.nro_factura = f.value(5).toString();
        c.total = f.value(6).toDouble();
        const auto fecha = fecha_guardada(c.fecha);
        if ((desde || hasta) && !fecha) continue;
        if (desde && *fecha < *desde) continue;
        if (hasta && *fecha > *hasta) continue;
        filas.push_back({fecha, std::move(c)});
    }
    std::sort(filas.begin(), filas.end(), [](const Fechada& a, const Fechada& b) {
        if (a.fecha.has_value() != b.fecha.has_value()) return a.fecha.has_value();
        if (a.fecha && *a.fecha != *b.fecha) return *a.fecha > *b.fecha;
        return a.compra.id > b.compra.id;
    });
    std::vector<CompraResumen> compras;
    compras.reserve(filas.size());
    for (Fechada& f : filas) compras.push_back(std::move(f.compra));
    return compras;
}

std::vector<LineaCompraGuardada> detalle_compra(Db& db, int compra_id) {
    std::vector<LineaCompraGuardada> lineas;
    for (const Fila& f : db.query(QStringLiteral("SELECT a.codigo, a.descripcion, d.cantidad, d.precio_costo "
                                                 "FROM detalle_compras d JOIN articulos a ON a.id = d.articulo_id "
                                                 "WHERE d.compra_id = ?"),
                                  {compra_id})) {
        lineas.push_back({f.value(0).toString(), f.value(1).toString(), f.value(2).toDouble(), f.value(3).toDouble()});
    }
    return lineas;
}

QString texto_detalle_compra(const std::vector<LineaCompraGuardada>& lineas, double total) {
    auto num = [](double x, int ancho) { return fmt_2dec(x).rightJustified(ancho); };
    QString t = QStringLiteral("Código").leftJustified(12) + QStringLiteral("Descripción").leftJustified(28) +
                QStringLiteral("Cant").rightJustified(8) + QStringLiteral("P. Costo").rightJustified(10) + '\n';
    t += QString(58, '-') + '\n';
    for (const LineaCompraGuardada& l : lineas) {
        t += l.codigo.leftJustified(12) + l.descripcion.left(26).leftJustified(28) + num(l.cantidad, 8) +
             num(l.precio_costo, 10) + '\n';
    }
    t += QString(58, '-') + '\n';
    t += QStringLiteral("TOTAL").rightJustified(48) + num(total, 10);
    return t;
}

}  // namespace pos
