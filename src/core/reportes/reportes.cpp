#include "core/reportes/reportes.h"

#include "core/base/archivos.h"
#include "core/base/db.h"
#include "core/reportes/vencimientos.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pos {

namespace {

using A = Alineacion;

// Fixed decimals written the same whatever the process locale says, the
// rounding being that of the exact stored double, ties to even.
QString decimales(double x, int n) {
    if (!std::isfinite(x)) x = 0.0;
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, n);
    QString s = QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    // "-0.00" is no negative amount.
    if (s.startsWith('-') && s.count(QLatin1Char('0')) == s.size() - 2) s.remove(0, 1);
    return s;
}

QString dos_dec(double x) { return decimales(x, 2); }
QString un_dec(double x) { return decimales(x, 1); }
QString porcentaje(double x) { return un_dec(x) + '%'; }
QString entero(long long n) { return QString::number(n); }

QString texto_iso(const QDate& fecha) { return fecha.toString(QStringLiteral("yyyy-MM-dd")); }
QDate hoy_o(std::optional<QDate> hoy) { return hoy.value_or(QDate::currentDate()); }

// "YYYY-MM-DD..." as dd/mm/yyyy (or dd/mm); other texts as they are.
QString dia_de_texto(const QString& iso, bool con_anio) {
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return iso;
    const QString dm = iso.mid(8, 2) + '/' + iso.mid(5, 2);
    return con_anio ? dm + '/' + iso.left(4) : dm;
}

QString sufijo_rango(const RangoFechas& r) { return texto_iso(r.desde) + QStringLiteral("_a_") + texto_iso(r.hasta); }

Reporte nuevo(int tab) {
    Reporte r;
    r.columnas = columnas_reporte(tab);
    r.exportacion.nombre = nombre_tab(tab);
    return r;
}

// Sale lines of the range summed per article: articulo_id, quantity, amount, cost.
const char* const SQL_LINEAS_POR_ARTICULO = R"(
SELECT d.articulo_id AS articulo_id, SUM(d.cantidad) AS cantidad, SUM(d.importe) AS importe,
       SUM(COALESCE(d.precio_costo, 0.0) * d.cantidad) AS costo
FROM ventas v JOIN detalle_ventas d ON d.venta_id = v.id
WHERE v.fecha >= ? AND v.fecha < ?
GROUP BY d.articulo_id)";

QString por_articulo() { return QString::fromUtf8(SQL_LINEAS_POR_ARTICULO); }

}  // namespace

QString color_de_tag(const QString& tag) {
    if (tag == QLatin1String(TAG_SIN_STOCK) || tag == QLatin1String(TAG_VENCIDO))
        return QLatin1String(vencimientos::COLOR_VENCIDO);
    if (tag == QLatin1String(TAG_POR_VENCER)) return QLatin1String(vencimientos::COLOR_POR_VENCER);
    return {};
}

QString nombre_tab(int tab) {
    static const char* const nombres[CANTIDAD_TABS] = {
        "Ventas del día",   "Ventas por período", "Artículos más vendidos",   "Ventas por departamento",
        "Rentabilidad",     "Stock valorizado",   "Stock bajo mínimo",        "Reposición por proveedor",
        "Vencimientos"};
    if (tab < 0 || tab >= CANTIDAD_TABS) return {};
    return QString::fromUtf8(nombres[tab]);
}

std::vector<ColumnaReporte> columnas_reporte(int tab) {
    auto c = [](const char* titulo, int ancho, A al = A::izquierda) {
        return ColumnaReporte{QString::fromUtf8(titulo), std::max(ancho, 50), al};
    };
    switch (tab) {
    case TAB_VENTAS_DIA:
        return {c("Hora", 80), c("Comprobante", 170), c("Cajero", 140), c("Cliente", 240), c("Pago", 140),
                c("Total", 120, A::derecha)};
    case TAB_VENTAS_PERIODO:
        return {c("Fecha", 130), c("Tickets", 90, A::derecha), c("Total", 140, A::derecha)};
    case TAB_ARTICULOS_TOP:
        return {c("#", 40), c("Código", 110), c("Descripción", 320), c("Cant. vendida", 110, A::derecha),
                c("Importe", 130, A::derecha), c("% del total", 100, A::derecha)};
    case TAB_VENTAS_DEPARTAMENTO:
        return {c("Departamento", 300), c("Unidades", 120, A::derecha), c("Importe", 150, A::derecha),
                c("% del total", 110, A::derecha)};
    case TAB_RENTABILIDAD:
        return {c("Código", 100), c("Descripción", 270), c("Cant.", 80, A::derecha), c("Venta", 120, A::derecha),
                c("Costo", 120, A::derecha), c("Ganancia", 120, A::derecha), c("Margen %", 90, A::derecha)};
    case TAB_STOCK_VALORIZADO:
        return {c("Código", 100), c("Descripción", 260), c("Stock", 80, A::derecha), c("Costo u.", 100, A::derecha),
                c("Valor costo", 130, A::derecha), c("P. venta u.", 100, A::derecha),
                c("Valor venta", 130, A::derecha)};
    case TAB_STOCK_BAJO_MINIMO:
        return {c("Código", 120), c("Descripción", 340), c("Departamento", 180), c("Stock", 100, A::derecha),
                c("Stock mín.", 100, A::derecha)};
    case TAB_REPOSICION:
        return {c("Código", 100), c("Descripción", 280), c("Stock", 80, A::derecha), c("Mínimo", 80, A::derecha),
                c("A reponer", 90, A::derecha), c("Costo u.", 100, A::derecha), c("Costo total", 130, A::derecha)};
    case TAB_VENCIMIENTOS:
        return {c("Código", 100), c("Descripción", 280), c("Proveedor", 170), c("Stock", 80, A::derecha),
                c("Vence", 100, A::centro), c("Estado", 160)};
    default:
        return {};
    }
}

QString pie_inicial(int tab) {
    const QString cero = _fmt_money(0.0);
    switch (tab) {
    case TAB_VENTAS_DIA: return QStringLiteral("Total del día: $") + cero;
    case TAB_VENTAS_PERIODO: return QStringLiteral("Total del período: $") + cero;
    case TAB_VENTAS_DEPARTAMENTO: return QStringLiteral("Total: $") + cero;
    case TAB_RENTABILIDAD: return QStringLiteral("Ganancia total: $") + cero;
    case TAB_STOCK_VALORIZADO:
        return QStringLiteral("Valor a costo: $") + cero + QStringLiteral("   |   Valor a venta: $") + cero;
    case TAB_REPOSICION: return QStringLiteral("Costo estimado de reposición: $") + cero;
    default: return {};
    }
}

// ---- Dates and money ----

std::optional<QDate> _parse_fecha(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const auto m = forma.match(texto.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate fecha(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!fecha.isValid()) return std::nullopt;
    return fecha;
}

QString fmt_fecha(const QDate& fecha) { return fecha.toString(QStringLiteral("dd/MM/yyyy")); }

RangoFechas rango_de(const QDate& desde, const QDate& hasta) {
    return {desde, hasta, texto_iso(desde) + QStringLiteral(" 00:00:00"),
            texto_iso(hasta.addDays(1)) + QStringLiteral(" 00:00:00")};
}

LecturaRango _leer_rango(const QString& desde, const QString& hasta) {
    const auto d = _parse_fecha(desde);
    const auto h = _parse_fecha(hasta);
    if (!d || !h)
        return {std::nullopt, QStringLiteral("Fecha inválida"), QStringLiteral("Ingresá ambas fechas en formato dd/mm/aaaa.")};
    if (*d > *h)
        return {std::nullopt, QStringLiteral("Rango inválido"),
                QStringLiteral("La fecha 'Desde' no puede ser posterior a 'Hasta'.")};
    return {rango_de(*d, *h), {}, {}};
}

QString _fmt_money(double monto) {
    QString s = dos_dec(monto);
    QString signo;
    if (s.startsWith('-')) {
        signo = QStringLiteral("-");
        s.remove(0, 1);
    }
    const int punto = s.indexOf('.');
    QString ent = s.left(punto);
    for (int i = ent.size() - 3; i > 0; i -= 3) ent.insert(i, '.');
    return signo + ent + ',' + s.mid(punto + 1);
}

QString _fmt_money(const QVariant& monto) { return _fmt_money(monto.isNull() ? 0.0 : monto.toDouble()); }

// ---- Tab 0: the day's sales ----

Reporte reporte_ventas_dia(Db& db, const QDate& dia) {
    Reporte r = nuevo(TAB_VENTAS_DIA);
    const RangoFechas rango = rango_de(dia, dia);
    const auto filas = db.query(QStringLiteral(R"(
SELECT v.fecha, v.tipo_comprobante, v.nro_comprobante, cj.nombre, cl.id, cl.nombre,
       v.pago_efectivo, v.pago_tarjeta, v.pago_cta_cte, v.total
FROM ventas v
LEFT JOIN cajas c ON c.id = v.caja_id
LEFT JOIN cajeros cj ON cj.id = c.cajero_id
LEFT JOIN clientes cl ON cl.id = v.cliente_id
WHERE v.fecha >= ? AND v.fecha < ?
ORDER BY v.fecha, v.id)"),
                                {rango.ts_desde, rango.ts_hasta});
    double suma = 0.0;
    for (const Fila& f : filas) {
        const QString fecha = f[0].toString();
        const QString hora = fecha.size() >= 16 ? fecha.mid(11, 5) : QString();
        const QString comprobante = (f[1].toString() + ' ' + f[2].toString()).trimmed();
        const QString cajero = f[3].isNull() ? QStringLiteral("—") : f[3].toString();
        const QString cliente = f[4].isNull() ? QStringLiteral("Consumidor Final") : f[5].toString();
        const double efectivo = f[6].toDouble(), tarjeta = f[7].toDouble(), cta = f[8].toDouble();
        const double total = f[9].toDouble();
        suma += total;
        // Cash and card as the counter records them; a part charged to the
        // customer's account makes the sale "Mixto" with any other part, or
        // "Cta. Cte." on its own.
        const int partes = (efectivo > 0) + (tarjeta > 0) + (cta > 0);
        QString pago = QStringLiteral("Efectivo");
        if (partes > 1) pago = QStringLiteral("Mixto");
        else if (tarjeta > 0) pago = QStringLiteral("Tarjeta");
        else if (cta > 0) pago = QStringLiteral("Cta. Cte.");
        r.filas.push_back({{hora, comprobante, cajero, cliente, pago, _fmt_money(total)}, {}});
        r.exportacion.filas.push_back({hora, comprobante, cajero, cliente, pago, dos_dec(total)});
    }
    r.pie = QStringLiteral("Total del día: $") + _fmt_money(suma);
    r.exportacion.encabezados = QStringList{"Hora", "Comprobante", "Cajero", "Cliente", "Pago", "Total"};
    r.exportacion.nombre_sugerido = QStringLiteral("ventas_dia_") + texto_iso(dia);
    return r;
}

// ---- Tab 1: sales per day of a period ----

ReportePeriodo reporte_ventas_periodo(Db& db, const RangoFechas& rango) {
    ReportePeriodo r;
    static_cast<Reporte&>(r) = nuevo(TAB_VENTAS_PERIODO);
    const auto filas = db.query(QStringLiteral(R"(
SELECT substr(fecha, 1, 10) AS dia, COUNT(*), SUM(total)
FROM ventas WHERE fecha >= ? AND fecha < ?
GROUP BY dia ORDER BY dia)"),
                                {rango.ts_desde, rango.ts_hasta});
    double suma = 0.0;
    for (const Fila& f : filas) {
        const QString dia = f[0].toString();
        const long long tickets = f[1].toLongLong();
        const double total = f[2].isNull() ? 0.0 : f[2].toDouble();
        suma += total;
        r.filas.push_back({{dia_de_texto(dia, true), entero(tickets), _fmt_money(total)}, {}});
        r.exportacion.filas.push_back({dia_de_texto(dia, true), entero(tickets), dos_dec(total)});
        r.grafico.push_back({dia_de_texto(dia, false), total});
    }
    r.pie = QStringLiteral("Total del período: $") + _fmt_money(suma);
    r.exportacion.encabezados = QStringList{"Fecha", "Tickets", "Total"};
    r.exportacion.nombre_sugerido = QStringLiteral("ventas_periodo_") + sufijo_rango(rango);
    return r;
}

// ---- Tab 2: best-selling articles ----

Reporte reporte_articulos_mas_vendidos(Db& db, const RangoFechas& rango) {
    Reporte r = nuevo(TAB_ARTICULOS_TOP);
    const double unidades =
        db.scalar(QStringLiteral("SELECT COALESCE(SUM(d.cantidad), 0.0) FROM ventas v "
                                 "JOIN detalle_ventas d ON d.venta_id = v.id WHERE v.fecha >= ? AND v.fecha < ?"),
                  {rango.ts_desde, rango.ts_hasta})
            .toDouble();
    const auto filas = db.query(QStringLiteral("SELECT a.codigo, a.descripcion, t.cantidad, t.importe FROM (") +
                                    por_articulo() +
                                    QStringLiteral(") t JOIN articulos a ON a.id = t.articulo_id "
                                                   "ORDER BY t.cantidad DESC, t.articulo_id LIMIT 20"),
                                {rango.ts_desde, rango.ts_hasta});
    int puesto = 0;
    for (const Fila& f : filas) {
        ++puesto;
        const double cantidad = f[2].toDouble(), importe = f[3].toDouble();
        const double parte = unidades != 0.0 ? cantidad / unidades * 100.0 : 0.0;
        r.filas.push_back({{entero(puesto), f[0].toString(), f[1].toString(), _fmt_money(cantidad), _fmt_money(importe),
                            porcentaje(parte)},
                           {}});
        r.exportacion.filas.push_back({entero(puesto), f[0].toString(), f[1].toString(), dos_dec(cantidad),
                                       dos_dec(importe), un_dec(parte)});
    }
    r.exportacion.encabezados = QStringList{"#", "Código", "Descripción", "Cantidad", "Importe", "% del total"};
    r.exportacion.nombre_sugerido = QStringLiteral("articulos_top_") + sufijo_rango(rango);
    return r;
}

// ---- Tab 3: sales per department ----

Reporte reporte_ventas_departamento(Db& db, const RangoFechas& rango) {
    Reporte r = nuevo(TAB_VENTAS_DEPARTAMENTO);
    const auto filas = db.query(
        QStringLiteral("SELECT COALESCE(dp.nombre, ?) AS departamento, SUM(t.cantidad), SUM(t.importe) AS importe "
                       "FROM (") +
            por_articulo() +
            QStringLiteral(") t JOIN articulos a ON a.id = t.articulo_id "
                           "LEFT JOIN departamentos dp ON dp.id = a.departamento_id "
                           "GROUP BY departamento ORDER BY importe DESC"),
        {QStringLiteral("Sin departamento"), rango.ts_desde, rango.ts_hasta});
    double total = 0.0;
    for (const Fila& f : filas) total += f[2].toDouble();
    for (const Fila& f : filas) {
        const double unidades = f[1].toDouble(), importe = f[2].toDouble();
        const double parte = total != 0.0 ? importe / total * 100.0 : 0.0;
        r.filas.push_back({{f[0].toString(), _fmt_money(unidades), _fmt_money(importe), porcentaje(parte)}, {}});
        r.exportacion.filas.push_back({f[0].toString(), dos_dec(unidades), dos_dec(importe), un_dec(parte)});
    }
    r.pie = QStringLiteral("Total: $") + _fmt_money(total);
    r.exportacion.encabezados = QStringList{"Departamento", "Unidades", "Importe", "% del total"};
    r.exportacion.nombre_sugerido = QStringLiteral("ventas_departamento_") + sufijo_rango(rango);
    return r;
}

// ---- Tab 4: profitability ----

Reporte reporte_rentabilidad(Db& db, const RangoFechas& rango) {
    Reporte r = nuevo(TAB_RENTABILIDAD);
    const auto filas = db.query(QStringLiteral("SELECT a.codigo, a.descripcion, t.cantidad, t.importe, t.costo FROM (") +
                                    por_articulo() +
                                    QStringLiteral(") t JOIN articulos a ON a.id = t.articulo_id "
                                                   "ORDER BY t.importe - t.costo DESC, t.articulo_id"),
                                {rango.ts_desde, rango.ts_hasta});
    double ganancia_total = 0.0;
    for (const Fila& f : filas) {
        const double cantidad = f[2].toDouble(), venta = f[3].toDouble(), costo = f[4].toDouble();
        const double ganancia = venta - costo;
        const double margen = venta != 0.0 ? ganancia / venta * 100.0 : 0.0;
        ganancia_total += ganancia;
        r.filas.push_back({{f[0].toString(), f[1].toString(), _fmt_money(cantidad), _fmt_money(venta), _fmt_money(costo),
                            _fmt_money(ganancia), porcentaje(margen)},
                           {}});
        r.exportacion.filas.push_back({f[0].toString(), f[1].toString(), dos_dec(cantidad), dos_dec(venta),
                                       dos_dec(costo), dos_dec(ganancia), un_dec(margen)});
    }
    r.pie = QStringLiteral("Ganancia total: $") + _fmt_money(ganancia_total);
    r.exportacion.encabezados =
        QStringList{"Código", "Descripción", "Cantidad", "Venta", "Costo", "Ganancia", "Margen %"};
    r.exportacion.nombre_sugerido = QStringLiteral("rentabilidad_") + sufijo_rango(rango);
    return r;
}

// ---- Tab 5: stock valued at cost and at sale price ----

Reporte reporte_stock_valorizado(Db& db, std::optional<QDate> hoy) {
    Reporte r = nuevo(TAB_STOCK_VALORIZADO);
    const auto filas = db.query(QStringLiteral(R"(
SELECT codigo, descripcion, stock, COALESCE(precio_costo, 0.0) AS costo, COALESCE(precio_unitario, 0.0)
FROM articulos WHERE stock > 0
ORDER BY stock * COALESCE(precio_costo, 0.0) DESC, id)"));
    r.filas.reserve(filas.size());
    r.exportacion.filas.reserve(filas.size());
    double total_costo = 0.0, total_venta = 0.0;
    for (const Fila& f : filas) {
        const double stock = f[2].toDouble(), costo = f[3].toDouble(), precio = f[4].toDouble();
        const double valor_costo = stock * costo, valor_venta = stock * precio;
        total_costo += valor_costo;
        total_venta += valor_venta;
        r.filas.push_back({{f[0].toString(), f[1].toString(), _fmt_money(stock), _fmt_money(costo),
                            _fmt_money(valor_costo), _fmt_money(precio), _fmt_money(valor_venta)},
                           {}});
        r.exportacion.filas.push_back({f[0].toString(), f[1].toString(), dos_dec(stock), dos_dec(costo),
                                       dos_dec(valor_costo), dos_dec(precio), dos_dec(valor_venta)});
    }
    r.pie = QStringLiteral("Valor a costo: $") + _fmt_money(total_costo) + QStringLiteral("   |   Valor a venta: $") +
            _fmt_money(total_venta);
    r.exportacion.encabezados = QStringList{"Código",       "Descripción",    "Stock",        "Costo unit.",
                                            "Valor a costo", "P. venta unit.", "Valor a venta"};
    r.exportacion.nombre_sugerido = QStringLiteral("stock_valorizado_") + texto_iso(hoy_o(hoy));
    return r;
}

// ---- Tab 6: stock at or below its minimum ----

Reporte reporte_stock_bajo_minimo(Db& db, std::optional<QDate> hoy) {
    Reporte r = nuevo(TAB_STOCK_BAJO_MINIMO);
    const auto filas = db.query(QStringLiteral(R"(
SELECT a.codigo, a.descripcion, COALESCE(dp.nombre, ?), COALESCE(a.stock, 0.0) AS stock, a.stock_minimo
FROM articulos a LEFT JOIN departamentos dp ON dp.id = a.departamento_id
WHERE COALESCE(a.stock, 0.0) <= a.stock_minimo
ORDER BY a.stock_minimo - COALESCE(a.stock, 0.0) DESC, a.descripcion)"),
                                {QStringLiteral("Sin departamento")});
    for (const Fila& f : filas) {
        const double stock = f[3].toDouble(), minimo = f[4].toDouble();
        r.filas.push_back({{f[0].toString(), f[1].toString(), f[2].toString(), _fmt_money(stock), _fmt_money(minimo)},
                           stock <= 0.0 ? QLatin1String(TAG_SIN_STOCK) : QString()});
        r.exportacion.filas.push_back({f[0].toString(), f[1].toString(), f[2].toString(), dos_dec(stock), dos_dec(minimo)});
    }
    r.exportacion.encabezados = QStringList{"Código", "Descripción", "Departamento", "Stock", "Stock mínimo"};
    r.exportacion.nombre_sugerido = QStringLiteral("stock_bajo_minimo_") + texto_iso(hoy_o(hoy));
    return r;
}

// ---- Tab 7: replenishment per supplier ----

std::vector<OpcionProveedor> proveedores_reposicion(Db& db) {
    std::vector<OpcionProveedor> lista;
    for (const Fila& f : db.query(QStringLiteral("SELECT id, nombre FROM proveedores ORDER BY nombre, id")))
        lista.push_back({f[0].toInt(), f[1].toString()});
    return lista;
}

Reporte reporte_reposicion(Db& db, const std::optional<OpcionProveedor>& proveedor, std::optional<QDate> hoy) {
    Reporte r = nuevo(TAB_REPOSICION);
    QString sql = QStringLiteral(R"(
SELECT a.codigo, a.descripcion, COALESCE(a.stock, 0.0), a.stock_minimo, COALESCE(a.precio_costo, 0.0)
FROM articulos a LEFT JOIN proveedores p ON p.id = a.proveedor_id
WHERE COALESCE(a.stock, 0.0) <= a.stock_minimo AND a.stock_minimo > 0 %1
ORDER BY p.nombre, a.descripcion)");
    QVariantList params;
    if (proveedor) {
        sql = sql.arg(QStringLiteral("AND a.proveedor_id = ?"));
        params << proveedor->id;
    } else {
        sql = sql.arg(QString());
    }
    double total = 0.0;
    for (const Fila& f : db.query(sql, params)) {
        const double stock = f[2].toDouble(), minimo = f[3].toDouble(), costo = f[4].toDouble();
        const double reponer = std::max(minimo - stock, 1.0);
        const double linea = reponer * costo;
        total += linea;
        r.filas.push_back({{f[0].toString(), f[1].toString(), _fmt_money(stock), _fmt_money(minimo), _fmt_money(reponer),
                            _fmt_money(costo), _fmt_money(linea)},
                           {}});
        r.exportacion.filas.push_back({f[0].toString(), f[1].toString(), dos_dec(stock), dos_dec(minimo), dos_dec(reponer),
                                       dos_dec(costo), dos_dec(linea)});
    }
    r.pie = QStringLiteral("Costo estimado de reposición: $") + _fmt_money(total);
    r.exportacion.encabezados =
        QStringList{"Código", "Descripción", "Stock", "Mínimo", "A reponer", "Costo unit.", "Costo total"};
    // The supplier's name goes into a file name: anything but letters and
    // digits becomes "_", so it cannot point to another folder.
    const QString elegido = proveedor ? proveedor->nombre : QString::fromUtf8(TODOS_LOS_PROVEEDORES);
    r.exportacion.nombre_sugerido =
        QStringLiteral("reposicion_") + nombre_seguro(elegido) + '_' + texto_iso(hoy_o(hoy));
    return r;
}

// ---- Tab 8: expiry ----

Reporte reporte_vencimientos(Db& db, int dias_aviso, bool incluir_sin_stock, std::optional<QDate> hoy) {
    Reporte r = nuevo(TAB_VENCIMIENTOS);
    const auto filas = vencimientos::consultar_vencimientos(db, dias_aviso, !incluir_sin_stock, hoy);
    for (const auto& v : filas) {
        const QString vence = fmt_fecha(v.fecha);
        const QString estado = vencimientos::texto_dias(v.dias);
        r.filas.push_back({{v.codigo, v.descripcion, v.proveedor, _fmt_money(v.stock), vence, estado},
                           QLatin1String(v.vencido() ? TAG_VENCIDO : TAG_POR_VENCER)});
        r.exportacion.filas.push_back({v.codigo, v.descripcion, v.proveedor, dos_dec(v.stock), vence, estado});
    }
    const auto res = vencimientos::resumen(filas);
    r.pie = QStringLiteral("Vencidos: %1   |   Por vencer: %2").arg(res.vencidos).arg(res.por_vencer);
    r.exportacion.encabezados = QStringList{"Código", "Descripción", "Proveedor", "Stock", "Vence", "Estado"};
    r.exportacion.nombre_sugerido = QStringLiteral("vencimientos_") + texto_iso(hoy_o(hoy));
    return r;
}

// ---- The period chart ----

GraficoBarras geometria_grafico(int w, int h, const std::vector<BarraDia>& dias) {
    GraficoBarras g;
    if (w < 60 || h < 60) {
        g.en_blanco = true;
        return g;
    }
    if (dias.empty()) {
        g.sin_datos = true;
        return g;
    }
    const double ancho_plot = w - 60, alto_plot = h - 60;
    const double base = h - 40;
    double maximo = 0.0;
    for (const auto& d : dias) maximo = std::max(maximo, d.valor);
    g.escala_maxima = maximo > 0.0 ? maximo : 1.0;
    for (double fraccion : {0.0, 0.5, 1.0}) {
        g.escalas.push_back({base - alto_plot * fraccion, _fmt_money(g.escala_maxima * fraccion), fraccion > 0.0});
    }
    const int n = static_cast<int>(dias.size());
    const double slot = ancho_plot / n;
    const double ancho_barra = std::min(slot * 0.6, 60.0);
    const int paso = std::max(1, n / 12);
    for (int i = 0; i < n; ++i) {
        const double centro = 45 + slot * i + slot / 2;
        const double alto = std::max(dias[i].valor, 0.0) / g.escala_maxima * alto_plot;
        g.barras.push_back({centro - ancho_barra / 2, base - alto, centro + ancho_barra / 2, base, centro,
                            i % paso == 0 ? dias[i].etiqueta : QString()});
    }
    return g;
}

// ---- CSV export ----

QByteArray texto_csv(const QStringList& encabezados, const std::vector<QStringList>& filas) {
    QByteArray salida("\xEF\xBB\xBF");
    auto registro = [&salida](const QStringList& campos) {
        for (int i = 0; i < campos.size(); ++i) {
            if (i) salida += ';';
            const QString& c = campos[i];
            if (c.contains(';') || c.contains('"') || c.contains('\n') || c.contains('\r')) {
                QString q = c;
                q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
                salida += '"' + q.toUtf8() + '"';
            } else {
                salida += c.toUtf8();
            }
        }
        salida += "\r\n";
    };
    registro(encabezados);
    for (const auto& f : filas) registro(f);
    return salida;
}

void exportar_csv(const QString& ruta, const DatosExportacion& datos) {
    escribir_archivo_entero(ruta, texto_csv(datos.encabezados, datos.filas));
}

}  // namespace pos
