/*
 * Builds small sets of sales, articles and suppliers with plain SQL, runs the report functions on
 * them, and compares the result with values worked out by hand: cells as shown on screen, cells as
 * exported, footers and suggested file names. Date parsing, money format, chart geometry and CSV
 * output are checked without a database. The closing tests generate random sales and compare the
 * profitability report with sums taken straight from the sale lines, also after the start-up steps
 * have had to rebuild the stored sums. Days go through the code as half-open ranges, from one
 * midnight up to but not including another, so many cases sit one second before midnight or
 * exactly on it.
 */
#include "core/reportes/reportes.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/reportes/vencimientos.h"
#include "fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

// Passed as "today" to the stock, replenishment and expiry reports, so that texts such as "Vencido
// hace 2 días" and the dates in file names do not depend on the clock.
const QDate DIA(2025, 5, 14);

// Rows go straight into the tables instead of through the code that registers sales, which lets a
// test choose dates, costs and payments freely, including combinations that a till would not
// produce.
struct Reportes : ::testing::Test {
    TiendaTemporal tienda;
    Db& db() { return tienda.db(); }

    // A negative `efectivo`, the default, means the whole total was paid in cash; passing 0 really
    // records no cash. The receipt number comes from the last eight characters of the date, its
    // time, so "2025-05-14 00:00:00" gives TF-00:00:00 and sales at the same time on different
    // days share a number.
    int venta(const QString& fecha, double total, double efectivo = -1, double tarjeta = 0, double cta = 0,
              int cliente = 1, QVariant caja = {}) {
        escribir_sql(
            db(),
            "INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, total, "
            "pago_efectivo, pago_tarjeta, pago_cta_cte, caja_id) VALUES (?, 'TICKET FISCAL', ?, ?, ?, ?, ?, ?, ?, ?)",
            {fecha, QStringLiteral("TF-%1").arg(fecha.right(8)), cliente, total, total, efectivo < 0 ? total : efectivo,
             tarjeta, cta, caja});
        const int id = static_cast<int>(db().last_insert_id());
        return id;
    }
    // `costo` is the cost of one unit, while `importe` is the amount of the whole line. The unit
    // price is derived from it, 300 / 3 = 100, so `cantidad` must not be 0.
    void linea(int venta_id, int articulo, double cantidad, double importe, double costo = 0) {
        escribir_sql(
            db(),
            "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe, precio_costo) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {venta_id, articulo, cantidad, importe / cantidad, importe, costo});
    }
    // The same text serves as barcode and code, and the sale price is fixed at 100, which the
    // valued stock test relies on. An empty QVariant leaves the supplier or department NULL.
    int articulo(const QString& codigo, const QString& descripcion, double stock = 10, double minimo = 0,
                 double costo = 0, QVariant proveedor = {}, QVariant departamento = {}) {
        escribir_sql(db(),
                     "INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, stock, stock_minimo, "
                     "precio_costo, proveedor_id, departamento_id) VALUES (?, ?, ?, 100, ?, ?, ?, ?, ?)",
                     {codigo, codigo, descripcion, stock, minimo, costo, proveedor, departamento});
        // Read straight after the insert, because another insert on this connection would replace
        // the value.
        const int id = static_cast<int>(db().last_insert_id());
        return id;
    }
    int insertar(const char* sql, const QVariantList& params) {
        escribir_sql(db(), QString::fromUtf8(sql), params);
        const int id = static_cast<int>(db().last_insert_id());
        return id;
    }
    // Takes the cells as formatted for the screen. `value(i)` gives an empty string for a column
    // that does not exist, so a wrong index shows up as a failed comparison and not as a crash.
    static QStringList columna(const Reporte& r, int i) {
        QStringList c;
        for (const auto& f : r.filas) c << f.en_pantalla().value(i);
        return c;
    }
};

}  // namespace

TEST(FechasDeReportes, DayMonthYearWithOneOrTwoDigitsAndRealDates) {
    // The day comes first, so 1/2 is the first of February. Spaces around the text are ignored,
    // and 29 February is accepted because 2024 is a leap year.
    const std::pair<const char*, QDate> validas[] = {
        {"1/2/2025", QDate(2025, 2, 1)}, {" 01/02/2025 ", QDate(2025, 2, 1)}, {"29/2/2024", QDate(2024, 2, 29)}};
    for (const auto& [texto, fecha] : validas) EXPECT_EQ(_parse_fecha(QString::fromLatin1(texto)), fecha) << texto;
    // Refused in turn: a year of two digits, two days that do not exist (2025 is not a leap year),
    // year-first order, text after the date, an empty field, a day of three digits, and dashes as
    // separators.
    for (const char* malo :
         {"01/02/25", "31/02/2025", "29/2/2025", "2025-02-01", "1/2/2025x", "", "001/02/2025", "1-2-2025"})
        EXPECT_FALSE(_parse_fecha(QString::fromLatin1(malo))) << malo;
}

TEST(FechasDeReportes, RangeCoversWholeDaysAndRefusesBadInput) {
    // The upper bound is the midnight after the last day and is itself excluded. The same date at
    // both ends therefore covers 24 full hours, with no need to know the last instant of the day.
    const auto mismo = _leer_rango("14/05/2025", "14/05/2025");
    ASSERT_TRUE(mismo.rango);
    EXPECT_EQ(mismo.rango->ts_desde, "2025-05-14 00:00:00");
    EXPECT_EQ(mismo.rango->ts_hasta, "2025-05-15 00:00:00");
    // Adding the day has to be done on the calendar: the one after 31 December belongs to the next
    // year.
    EXPECT_EQ(rango_de(QDate(2024, 12, 31), QDate(2024, 12, 31)).ts_hasta, "2025-01-01 00:00:00");

    // One bad date is enough to refuse the pair, even when the other is valid. The error then
    // carries the title and text to show, and `rango` stays empty.
    const auto malo = _leer_rango("14/05/2025", "31/02/2025");
    EXPECT_FALSE(malo.rango);
    EXPECT_EQ(malo.titulo_error, "Fecha inválida");
    EXPECT_EQ(malo.texto_error, "Ingresá ambas fechas en formato dd/mm/aaaa.");
    const auto invertido = _leer_rango("15/05/2025", "14/05/2025");
    EXPECT_FALSE(invertido.rango);
    EXPECT_EQ(invertido.titulo_error, "Rango inválido");
    EXPECT_EQ(invertido.texto_error, "La fecha 'Desde' no puede ser posterior a 'Hasta'.");
}

TEST(DineroDeReportes, ArgentineFormWithEvenTiesAndNoNegativeZero) {
    // 0.125 is exact in binary, so it is a true tie and goes to the even digit, 0,12. 2.675 is
    // stored slightly below its decimal value and gives 2,67. -0.001 rounds to zero and must lose
    // its sign, and 999.995 carries into a new thousands group.
    const std::pair<double, const char*> casos[] = {{1234.5, "1.234,50"},
                                                    {0.5, "0,50"},
                                                    {1234567.5, "1.234.567,50"},
                                                    {-1234567.5, "-1.234.567,50"},
                                                    {-12.5, "-12,50"},
                                                    {0.125, "0,12"},
                                                    {2.675, "2,67"},
                                                    {-0.001, "0,00"},
                                                    {999.995, "1.000,00"},
                                                    {100, "100,00"},
                                                    {0, "0,00"}};
    for (const auto& [x, texto] : casos) EXPECT_EQ(_fmt_money(x), QString::fromUtf8(texto)) << x;
    // A null value, such as SQL's SUM over no rows, reads as zero instead of leaving the cell
    // blank.
    EXPECT_EQ(_fmt_money(QVariant()), "0,00");
    EXPECT_EQ(_fmt_money(QVariant(3.0)), "3,00");
}

TEST_F(Reportes, DaySalesKeepToTheirCalendarDay) {
    SOLO_EN_ARCHIVO();
    const int cajero = tienda.agregar_cajero("Marta", "1234", "cajero");
    const int caja = insertar("INSERT INTO cajas (cajero_id) VALUES (?)", {cajero});
    const int cliente = insertar("INSERT INTO clientes (nombre) VALUES ('Vecina del 3°B')", {});
    // This sale of 1 and the last one of 7 lie just outside the day. If either leaked in, the
    // footer would no longer be 10 + 20 + 30 + 40 + 1000.5 = 1100.50.
    venta("2025-05-13 23:59:59", 1);  // the day before
    venta("2025-05-14 00:00:00", 10, 10, 0, 0, 1, caja);
    venta("2025-05-14 12:30:15", 20, 5, 15, 0, cliente, caja);
    db().exec("PRAGMA foreign_keys = OFF");  // an old row whose customer is gone
    venta("2025-05-14 13:00:00", 30, 0, 30, 0, 99);
    db().exec("PRAGMA foreign_keys = ON");
    venta("2025-05-14 14:00:00", 40, 0, 0, 40, cliente);
    venta("2025-05-14 23:59:59", 1000.5, 1000.5);
    venta("2025-05-15 00:00:00", 7);  // the day after

    const Reporte r = reporte_ventas_dia(db(), DIA);
    EXPECT_EQ(columna(r, 0), (QStringList{"00:00", "12:30", "13:00", "14:00", "23:59"}));
    EXPECT_EQ(columna(r, 1).first(), "TICKET FISCAL TF-00:00:00");
    // The cashier is reached through the sale's `caja_id`; the three sales recorded without one
    // show a dash but must still be listed.
    EXPECT_EQ(columna(r, 2), (QStringList{"Marta", "Marta", "—", "—", "—"}));
    // The third sale points at the missing customer. It falls back to "Consumidor Final", so
    // looking up the name must not drop the row, or its 30 would vanish from the total.
    EXPECT_EQ(columna(r, 3), (QStringList{"Consumidor Final", "Vecina del 3°B", "Consumidor Final", "Vecina del 3°B",
                                          "Consumidor Final"}));
    // The label follows from which amounts are not zero: 5 in cash plus 15 by card is "Mixto",
    // while a single kind of payment gives its own name.
    EXPECT_EQ(columna(r, 4), (QStringList{"Efectivo", "Mixto", "Tarjeta", "Cta. Cte.", "Efectivo"}));
    EXPECT_EQ(columna(r, 5).last(), "1.000,50");
    EXPECT_EQ(r.pie, "Total del día: $1.100,50");
    // The export uses a decimal point and no thousands separator, unlike the "1.000,50" on screen,
    // so that the figure can be read back as a number.
    EXPECT_EQ(r.filas.back().exportada().last(), "1000.50");
    EXPECT_EQ(r.exportacion.nombre_sugerido, "ventas_dia_2025-05-14");
    EXPECT_EQ(r.exportacion.nombre, "Ventas del día");

    const Reporte vacio = reporte_ventas_dia(db(), QDate(2025, 6, 1));
    EXPECT_TRUE(vacio.filas.empty());
    // A day without sales must end with the same footer that the tab shows before any report has
    // run.
    EXPECT_EQ(vacio.pie, pie_inicial(TAB_VENTAS_DIA));
    EXPECT_EQ(vacio.pie, "Total del día: $0,00");
}

TEST_F(Reportes, PeriodIncludesBothEndDaysAndSkipsDaysWithoutSales) {
    venta("2025-04-30 23:59:59", 1);
    venta("2025-05-01 00:00:00", 10);
    venta("2025-05-01 18:00:00", 15.25);
    // A sale of 0 still makes its day a row, with a count of 1 and a bar of height zero. The 2nd
    // and the 4th to the 9th have no sales at all and do not appear, neither as rows nor as bars.
    venta("2025-05-03 09:00:00", 0);
    venta("2025-05-10 23:59:59", 2000);
    venta("2025-05-11 00:00:00", 1);

    const ReportePeriodo r = reporte_ventas_periodo(db(), rango_de(QDate(2025, 5, 1), QDate(2025, 5, 10)));
    EXPECT_EQ(columna(r, 0), (QStringList{"01/05/2025", "03/05/2025", "10/05/2025"}));
    EXPECT_EQ(columna(r, 1), (QStringList{"2", "1", "1"}));
    EXPECT_EQ(columna(r, 2), (QStringList{"25,25", "0,00", "2.000,00"}));
    EXPECT_EQ(r.pie, "Total del período: $2.025,25");
    ASSERT_EQ(r.grafico.size(), 3u);
    EXPECT_EQ(r.grafico[0].etiqueta, "01/05");
    EXPECT_DOUBLE_EQ(r.grafico[0].valor, 25.25);
    EXPECT_DOUBLE_EQ(r.grafico[1].valor, 0.0);
    EXPECT_EQ(r.filas[0].exportada(), (QStringList{"01/05/2025", "2", "25.25"}));
    EXPECT_EQ(r.exportacion.nombre_sugerido, "ventas_periodo_2025-05-01_a_2025-05-10");

    // With the first and last day the same, the 2000 sold at 23:59:59 is in and the sale at the
    // following midnight is out.
    const ReportePeriodo uno = reporte_ventas_periodo(db(), rango_de(QDate(2025, 5, 10), QDate(2025, 5, 10)));
    ASSERT_EQ(uno.grafico.size(), 1u);
    EXPECT_DOUBLE_EQ(uno.grafico[0].valor, 2000.0);
}

TEST(GraficoDelPeriodo, BarsScaleAndLabels) {
    // One day: the bar fills the plot height, centred in the only slot, at most 60 px wide.
    const GraficoBarras uno = geometria_grafico(460, 300, {{"01/05", 250.0}});
    ASSERT_EQ(uno.barras.size(), 1u);
    // The plot starts 45 px from the left and its only slot is 400 px wide, which leaves 15 px on
    // the right of the 460. The centre is thus at 245 and the 60 px bar runs from 215 to 275.
    // Vertically the plot goes from 20 to 260.
    EXPECT_DOUBLE_EQ(uno.barras[0].centro, 45 + 200);
    EXPECT_DOUBLE_EQ(uno.barras[0].x1 - uno.barras[0].x0, 60);
    EXPECT_DOUBLE_EQ(uno.barras[0].y0, 20);
    EXPECT_DOUBLE_EQ(uno.barras[0].y1, 260);
    EXPECT_EQ(uno.escalas[2].texto, "250,00");
    // The scale at zero coincides with the bottom of the bars and has no line of its own; the one
    // above it does.
    EXPECT_FALSE(uno.escalas[0].linea);
    EXPECT_TRUE(uno.escalas[1].linea);

    // `paso` is the distance between labelled bars: with 2, bars 0, 2, 4 and so on have a label
    // and the others an empty text. The expected steps equal `dias / 12` in whole division: 13
    // gives 1, 30 gives 2 and 36 gives 3.
    struct Caso {
        int dias;
        int paso;
    };
    for (const Caso c : {Caso{12, 1}, Caso{30, 2}, Caso{13, 1}, Caso{36, 3}}) {
        std::vector<BarraDia> datos;
        // Values rise from 0 to `dias - 1`, so the last bar is the largest and sets the scale,
        // while the first has no height.
        for (int i = 0; i < c.dias; ++i) datos.push_back({QStringLiteral("%1/05").arg(i + 1), double(i)});
        const GraficoBarras g = geometria_grafico(800, 300, datos);
        ASSERT_EQ(g.barras.size(), size_t(c.dias));
        for (int i = 0; i < c.dias; ++i)
            EXPECT_EQ(g.barras[i].etiqueta.isEmpty(), i % c.paso != 0) << c.dias << " días, barra " << i;
        EXPECT_DOUBLE_EQ(g.barras.back().y0, 20) << "the largest day reaches the top";
    }

    // A narrow chart (beside the list of reports) labels fewer days instead of overlapping them.
    std::vector<BarraDia> catorce;
    for (int i = 0; i < 14; ++i)
        catorce.push_back({QStringLiteral("%1/12").arg(i + 1, 2, 10, QLatin1Char('0')), 100.0});
    // With the margins seen above, 360 px leave 300 for fourteen days, about 21 px each. Labelling
    // each day would put the texts 21 px apart, and every second day gives about 43. At 800 px a
    // slot is about 53 px wide and no label needs to be skipped.
    for (int ancho : {360, 500, 800}) {
        const GraficoBarras g = geometria_grafico(ancho, 300, catorce);
        // Far to the left of the chart, so that the first label passes the distance check without
        // a special case.
        double anterior = -1e9;
        int etiquetas = 0;
        for (const auto& b : g.barras) {
            if (b.etiqueta.isEmpty()) continue;
            EXPECT_GE(b.centro - anterior, 40.0) << ancho << " px, " << b.etiqueta.toStdString();
            anterior = b.centro;
            ++etiquetas;
        }
        // Without this lower bound, a chart that dropped nearly all its labels would pass the
        // distance check too.
        EXPECT_GE(etiquetas, 4) << ancho;
    }

    // When the largest value is 0, the scale takes 1 as its maximum. Bar heights can then be
    // divided by it, and the three scale texts stay distinct: 0, 0.50 and 1.
    const GraficoBarras ceros = geometria_grafico(400, 200, {{"01/05", 0.0}, {"02/05", 0.0}});
    EXPECT_DOUBLE_EQ(ceros.escala_maxima, 1.0);
    EXPECT_EQ(ceros.escalas[0].texto, "0,00");
    EXPECT_EQ(ceros.escalas[1].texto, "0,50");
    EXPECT_EQ(ceros.escalas[2].texto, "1,00");
    for (const auto& b : ceros.barras) EXPECT_DOUBLE_EQ(b.y1 - b.y0, 0.0);

    // Too narrow or too low, the chart is left blank even though it has data. Having no data in a
    // chart of sufficient size is a separate state, so the two flags must not be merged.
    EXPECT_TRUE(geometria_grafico(59, 300, {{"01/05", 1.0}}).en_blanco);
    EXPECT_TRUE(geometria_grafico(300, 59, {{"01/05", 1.0}}).en_blanco);
    const GraficoBarras vacio = geometria_grafico(300, 200, {});
    EXPECT_TRUE(vacio.sin_datos);
    EXPECT_FALSE(vacio.en_blanco);
}

TEST_F(Reportes, BestSellersSumAcrossSalesAndStopAtTwenty) {
    std::vector<int> arts;
    for (int i = 0; i < 21; ++i)
        arts.push_back(
            articulo(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Artículo %1").arg(i)));
    const int v1 = venta("2025-05-14 10:00:00", 0);
    const int v2 = venta("2025-05-15 10:00:00", 0);
    const int fuera = venta("2025-05-16 00:00:00", 0);
    linea(v1, arts[0], 30, 300);
    linea(v2, arts[0], 20, 200);  // same article in a second sale: one row, summed
    // Article i sells 21 - i units at 10 each: the second article sells 20, A19 sells 2 and A20
    // sells 1. No two quantities are equal, so the order does not depend on how ties are broken.
    for (int i = 1; i < 21; ++i) linea(v1, arts[i], 21 - i + 0.0, 10.0 * (21 - i));  // article 20 sells 1
    // Falls on the midnight that ends the range. If it were counted, its 1000 units would put A20
    // first instead of leaving it out.
    linea(fuera, arts[20], 1000, 1);

    const Reporte r = reporte_articulos_mas_vendidos(db(), rango_de(DIA, DIA.addDays(1)));
    ASSERT_EQ(r.filas.size(), 20u);
    // 50 + (20 + 19 + ... + 1) = 260 units in the range, the 21st article's one unit included.
    EXPECT_EQ(r.filas[0].en_pantalla(), (QStringList{"1", "A00", "Artículo 0", "50,00", "500,00", "19,2 %"}));
    EXPECT_EQ(r.filas[19].en_pantalla()[1], "A19");
    // 2 of 260 units is 0.77 %, shown as 0,8 %. Cutting the list at twenty must happen after the
    // total is taken, otherwise the first row would be 50 / 259 = 19.3 %.
    EXPECT_EQ(r.filas[19].en_pantalla()[5], "0,8 %");
    EXPECT_FALSE(columna(r, 1).contains("A20"));
    EXPECT_EQ(r.filas[0].exportada(), (QStringList{"1", "A00", "Artículo 0", "50.00", "500.00", "19.2"}));
    EXPECT_EQ(r.exportacion.encabezados[3], "Cantidad");
    EXPECT_EQ(r.exportacion.nombre_sugerido, "articulos_top_2025-05-14_a_2025-05-15");
    EXPECT_TRUE(r.pie.isEmpty());
}

TEST_F(Reportes, DepartmentsWithArticlesWithoutDepartmentAndShares) {
    const int lacteos = insertar("INSERT INTO departamentos (nombre) VALUES ('Lácteos')", {});
    const int leche = articulo("LE", "Leche", 10, 0, 0, {}, lacteos);
    const int queso = articulo("QU", "Queso", 10, 0, 0, {}, lacteos);
    const int suelto = articulo("SU", "Suelto", 10);
    const int v = venta("2025-05-14 10:00:00", 0);
    // Shares go by amount, not by units: Lácteos has 100 + 200 = 300 of 400, which is 75 %, though
    // it sold 3.5 units against 4. The article without a department gets a row of its own, so that
    // the footer covers all sales.
    linea(v, leche, 2, 100);
    linea(v, queso, 1.5, 200);
    linea(v, suelto, 4, 100);

    const Reporte r = reporte_ventas_departamento(db(), rango_de(DIA, DIA));
    ASSERT_EQ(r.filas.size(), 2u);
    EXPECT_EQ(r.filas[0].en_pantalla(), (QStringList{"Lácteos", "3,50", "300,00", "75,0 %"}));
    EXPECT_EQ(r.filas[1].en_pantalla(), (QStringList{"Sin departamento", "4,00", "100,00", "25,0 %"}));
    EXPECT_EQ(r.pie, "Total: $400,00");
    EXPECT_EQ(r.filas[0].exportada(), (QStringList{"Lácteos", "3.50", "300.00", "75.0"}));
}

TEST_F(Reportes, ProfitabilityUsesTheCostRecordedAtTheSale) {
    const int regalo = articulo("RG", "Muestra gratis", 10, 0, 50);  // current cost is not what counts
    const int yerba = articulo("YE", "Yerba", 10, 0, 999);
    const int sin_venta = articulo("CE", "Precio cero", 10, 0, 0);
    const int v = venta("2025-05-14 10:00:00", 0);
    linea(v, regalo, 2, 80, 0);   // cost 0: all profit, margin 100
    linea(v, yerba, 3, 300, 60);  // cost 180, profit 120, margin 40
    escribir_sql(db(),
                 "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe, precio_costo) "
                 "VALUES (?, ?, 1, 0, 0, 5)",
                 {v, sin_venta});

    const Reporte r = reporte_rentabilidad(db(), rango_de(DIA, DIA));
    ASSERT_EQ(r.filas.size(), 3u);
    EXPECT_EQ(r.filas[0].en_pantalla(), (QStringList{"YE", "Yerba", "3,00", "300,00", "180,00", "120,00", "40,0 %"}));
    EXPECT_EQ(r.filas[1].en_pantalla(),
              (QStringList{"RG", "Muestra gratis", "2,00", "80,00", "0,00", "80,00", "100,0 %"}));
    // With sales of 0 the margin has no divisor and is shown as 0,0 %, but the cost of 5 is still
    // a loss. It lowers the footer: 120 + 80 - 5 = 195.
    EXPECT_EQ(r.filas[2].en_pantalla(), (QStringList{"CE", "Precio cero", "1,00", "0,00", "5,00", "-5,00", "0,0 %"}));
    EXPECT_EQ(r.pie, "Ganancia total: $195,00");
    EXPECT_EQ(r.filas[1].exportada(), (QStringList{"RG", "Muestra gratis", "2.00", "80.00", "0.00", "80.00", "100.0"}));
}

TEST_F(Reportes, ValuedStockOrderAndTotals) {
    articulo("A", "Poco valor", 2, 0, 10);     // 20 at cost, 200 at sale
    articulo("B", "Mucho valor", 3, 0, 1000);  // 3000 at cost, 300 at sale
    // With nothing in stock it is worth 0 whatever its cost, and it must not appear in the list.
    articulo("C", "Sin stock", 0, 0, 5000);
    const Reporte r = reporte_stock_valorizado(db(), DIA);
    EXPECT_EQ(columna(r, 0), (QStringList{"B", "A"}));
    EXPECT_EQ(r.filas[0].en_pantalla(),
              (QStringList{"B", "Mucho valor", "3,00", "1.000,00", "3.000,00", "100,00", "300,00"}));
    EXPECT_EQ(r.pie, "Valor a costo: $3.020,00   |   Valor a venta: $500,00");
    EXPECT_EQ(r.exportacion.nombre_sugerido, "stock_valorizado_2025-05-14");
}

TEST_F(Reportes, LowStockAndReplenishmentSuggestions) {
    const int sur = insertar("INSERT INTO proveedores (nombre) VALUES ('Sur / Norte')", {});
    const int abc = insertar("INSERT INTO proveedores (nombre) VALUES ('Abc')", {});
    articulo("CERO", "Sin mínimo agotado", 0, 0, 7, sur);  // low stock in red, never replenished
    articulo("MEDIO", "Casi", 4.5, 5, 10, sur);            // suggest 1
    articulo("DOS", "Dos de cinco", 2, 5, 10, abc);        // suggest 3
    articulo("SINP", "Huérfano", 1, 2, 4);                 // no supplier: first
    articulo("OK", "Sobra", 50, 5, 1, sur);

    const Reporte bajo = reporte_stock_bajo_minimo(db(), DIA);
    // The order follows how much is missing to reach the minimum: 3, 1, 0.5 and 0. CERO is listed
    // because its stock of 0 does not exceed its minimum of 0.
    EXPECT_EQ(columna(bajo, 0), (QStringList{"DOS", "SINP", "MEDIO", "CERO"}));
    EXPECT_EQ(bajo.filas[3].tag, TAG_SIN_STOCK);
    EXPECT_EQ(color_de_tag(bajo.filas[3].tag), "#b00020");
    EXPECT_TRUE(bajo.filas[0].tag.isEmpty());
    EXPECT_EQ(bajo.filas[0].en_pantalla()[2], "Sin departamento");

    const Reporte todos = reporte_reposicion(db(), std::nullopt, DIA);
    // Sorted by supplier: the article without one, then Abc, then Sur / Norte.
    EXPECT_EQ(columna(todos, 0), (QStringList{"SINP", "DOS", "MEDIO"}));
    // The suggestion is minimum less stock, rounded up to whole units: 5 - 4.5 = 0.5 becomes 1.
    // Multiplied by the unit costs 4, 10 and 10 this gives 4, 30 and 10, the 44 of the footer.
    EXPECT_EQ(columna(todos, 4), (QStringList{"1,00", "3,00", "1,00"}));
    EXPECT_EQ(columna(todos, 6), (QStringList{"4,00", "30,00", "10,00"}));
    EXPECT_EQ(todos.pie, "Costo estimado de reposición: $44,00");
    EXPECT_EQ(todos.exportacion.nombre_sugerido, "reposicion_Todos_los_proveedores_2025-05-14");

    const auto opciones = proveedores_reposicion(db());
    ASSERT_GE(opciones.size(), 3u);
    EXPECT_EQ(opciones[0].nombre, "Abc");
    const Reporte uno = reporte_reposicion(db(), OpcionProveedor{sur, "Sur / Norte"}, DIA);
    EXPECT_EQ(columna(uno, 0), (QStringList{"MEDIO"}));
    // The supplier's name becomes part of a file name, where a slash would be taken for a folder.
    // The space, the slash and the second space each turn into one underscore, hence three in a
    // row.
    EXPECT_EQ(uno.exportacion.nombre_sugerido, "reposicion_Sur___Norte_2025-05-14");
}

TEST_F(Reportes, ExpiryTabRowsColoursAndFooter) {
    articulo("V", "Vencido", 0, 0);
    articulo("P", "Por vencer", 2.5, 0);
    escribir_sql(db(), "UPDATE articulos SET fecha_vencimiento = '2025-05-12' WHERE codigo = 'V'");
    escribir_sql(db(), "UPDATE articulos SET fecha_vencimiento = '2025-05-15' WHERE codigo = 'P'");
    // V expired two days before DIA and has no stock; P has stock and expires the day after. With
    // the third argument false one row comes back, with true both do.
    EXPECT_EQ(reporte_vencimientos(db(), 30, false, DIA).filas.size(), 1u);
    const Reporte r = reporte_vencimientos(db(), 30, true, DIA);
    ASSERT_EQ(r.filas.size(), 2u);
    EXPECT_EQ(r.filas[0].en_pantalla(),
              (QStringList{"V", "Vencido", "Sin proveedor", "0,00", "12/05/2025", "Vencido hace 2 días"}));
    // The row carries a tag and not a colour; `color_de_tag` translates it, so the report stays
    // independent of how it is painted.
    EXPECT_EQ(r.filas[0].tag, TAG_VENCIDO);
    EXPECT_EQ(r.filas[1].tag, TAG_POR_VENCER);
    EXPECT_EQ(color_de_tag(r.filas[1].tag), "#a06000");
    EXPECT_EQ(r.filas[1].exportada()[3], "2.50");
    EXPECT_EQ(r.pie, "Vencidos: 1   |   Por vencer: 1");
    EXPECT_EQ(r.exportacion.nombre_sugerido, "vencimientos_2025-05-14");
}

TEST(ExportacionCsv, QuotesOnlyWhatNeedsItWithBomAndCrLf) {
    // The cases also fix how the rules combine. A leading tab or carriage return becomes a space,
    // yet the formula behind it still gets its apostrophe. When a field needs quotes as well, the
    // apostrophe goes inside them. The separator is a semicolon, so a comma alone needs no quotes.
    // A leading minus is kept as it is only when the text is a number.
    const std::pair<const char*, const char*> campos[] = {
        {"simple", "simple"},
        {"con;punto y coma", "\"con;punto y coma\""},
        {"dice \"hola\"", "\"dice \"\"hola\"\"\""},
        {"coma, no", "coma, no"},
        {"", ""},
        // Line breaks and other control characters never reach the file.
        {"dos\nlíneas", "dos líneas"},
        {"retorno\r", "retorno "},
        {"a\x1b@b\x07", "a@b"},
        // What a spreadsheet would run as a formula or a link stays text.
        {"=HYPERLINK(\"http://x\";\"ver\")", "\"'=HYPERLINK(\"\"http://x\"\";\"\"ver\"\")\""},
        {"+54 11 5555", "'+54 11 5555"},
        {"-Oferta-", "'-Oferta-"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1+1", "' =1+1"},
        {"\r=1+1", "' =1+1"},
        {"a=b", "a=b"},
        // Numbers stay numbers, negative ones too.
        {"-12.50", "-12.50"},
        {"-3", "-3"},
        {"12.8", "12.8"},
    };
    for (const auto& [campo, esperado] : campos) {
        const QByteArray csv = texto_csv({"h"}, {{QString::fromUtf8(campo)}});
        // The three leading bytes are the UTF-8 byte order mark, by which a spreadsheet recognises
        // the encoding and reads accents correctly. Lines end in CR LF, the last one included.
        EXPECT_EQ(csv, QByteArray("\xEF\xBB\xBFh\r\n") + esperado + "\r\n") << campo;
    }
    EXPECT_EQ(texto_csv({"Código", "Total"}, {{"A1", "10.50"}, {"Ñandú", "0.00"}}),
              QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("Código;Total\r\nA1;10.50\r\nÑandú;0.00\r\n").toUtf8());
}

TEST(ExportacionCsv, WritesTheWholeFileAndReplacesAnOldOne) {
    QTemporaryDir dir;
    const QString ruta = QDir(dir.path()).filePath("ventas.csv");
    QFile viejo(ruta);
    ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
    // Longer than the 34 bytes of the new export, so a writer that did not discard the old content
    // would leave a tail of x behind and fail the comparison.
    viejo.write(QByteArray(500, 'x'));
    viejo.close();

    DatosExportacion datos;
    datos.encabezados = QStringList{"Fecha", "Total"};
    // The date is a plain text cell and the amount a money cell, which the export writes as 10.00.
    // The second member, the row's tag, is empty and does not reach the file.
    const std::vector<FilaReporte> filas = {{{QStringLiteral("14/05/2025"), Celda::dinero(10)}, {}}};
    exportar_csv(ruta, datos, filas);
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The literal is split after the byte order mark because the F of "Fecha" is a hexadecimal
    // digit: joined together, the compiler would read it as part of the last escape.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF"
                                      "Fecha;Total\r\n14/05/2025;10.00\r\n"));

    // A missing folder is not created: the failure reaches the caller as an exception, so that an
    // export which wrote nothing cannot pass for a finished one.
    EXPECT_THROW(exportar_csv(QDir(dir.path()).filePath("no/existe/x.csv"), datos, filas), std::runtime_error);
}

TEST(PestanasDeReportes, NamesColumnsAndEmptyFooters) {
    EXPECT_EQ(TAB_VENCIMIENTOS, 8);
    EXPECT_EQ(nombre_tab(TAB_REPOSICION), "Reposición por proveedor");
    // Goes through the whole range of tab numbers, so adding a tab without giving it a name and
    // columns fails here.
    for (int t = 0; t < CANTIDAD_TABS; ++t) {
        EXPECT_FALSE(nombre_tab(t).isEmpty()) << t;
        const auto cols = columnas_reporte(t);
        EXPECT_FALSE(cols.empty()) << t;
        for (const auto& c : cols) EXPECT_GE(c.ancho, 50) << t << " " << c.titulo.toStdString();
    }
    EXPECT_EQ(columnas_reporte(TAB_VENCIMIENTOS)[4].alineacion, Alineacion::centro);
    // Must keep the wording of the footer that the report itself writes, or the text would change
    // shape when the first results arrive.
    EXPECT_EQ(pie_inicial(TAB_STOCK_VALORIZADO), "Valor a costo: $0,00   |   Valor a venta: $0,00");
    EXPECT_EQ(pie_inicial(TAB_REPOSICION), "Costo estimado de reposición: $0,00");
}

TEST_F(Reportes, ArticleSumsFollowTheSaleDatesNotTheRecordingOrder) {
    // Sales recorded out of time order (a till with a wrong clock): ids inside
    // the range's stretch that belong to other days, and a sale of the range
    // recorded last.
    const int yerba = articulo("YE", "Yerba", 10, 0, 10);
    const int azucar = articulo("AZ", "Azúcar", 10, 0, 5);
    const int v1 = venta("2025-05-14 09:00:00", 0);
    // Its id lies between those of two sales of the day. Taking all ids from the first to the last
    // of the range would count these 50 units, while `tardia`, recorded last, must be counted.
    const int otro_dia = venta("2025-06-01 10:00:00", 0);
    const int v2 = venta("2025-05-14 23:59:59", 0);
    const int manana = venta("2025-05-15 00:00:00", 0);
    const int tardia = venta("2025-05-14 12:00:00", 0);
    linea(v1, yerba, 1, 100, 10);
    linea(otro_dia, yerba, 50, 5000, 10);
    linea(v2, azucar, 2, 40, 5);
    linea(manana, azucar, 30, 600, 5);
    linea(tardia, yerba, 3, 300, 10);
    const RangoFechas dia = rango_de(DIA, DIA);

    const Reporte top = reporte_articulos_mas_vendidos(db(), dia);
    ASSERT_EQ(top.filas.size(), 2u);
    // The share is by units here: 1 + 3 = 4 of 6 is 66.7 %. By amount it would be 400 of 440, or
    // 90.9 %.
    EXPECT_EQ(top.filas[0].en_pantalla(), (QStringList{"1", "YE", "Yerba", "4,00", "400,00", "66,7 %"}));
    EXPECT_EQ(top.filas[1].en_pantalla(), (QStringList{"2", "AZ", "Azúcar", "2,00", "40,00", "33,3 %"}));

    const Reporte rent = reporte_rentabilidad(db(), dia);
    ASSERT_EQ(rent.filas.size(), 2u);
    EXPECT_EQ(rent.filas[0].en_pantalla(), (QStringList{"YE", "Yerba", "4,00", "400,00", "40,00", "360,00", "90,0 %"}));
    // Yerba leaves 400 - 40 = 360 and azúcar 40 - 10 = 30.
    EXPECT_EQ(rent.pie, "Ganancia total: $390,00");

    const Reporte dep = reporte_ventas_departamento(db(), dia);
    ASSERT_EQ(dep.filas.size(), 1u);
    EXPECT_EQ(dep.filas[0].en_pantalla(), (QStringList{"Sin departamento", "6,00", "440,00", "100,0 %"}));

    // A range without sales has no rows.
    EXPECT_TRUE(reporte_rentabilidad(db(), rango_de(DIA.addDays(-30), DIA.addDays(-20))).filas.empty());
}

namespace {

// The file keeps what each article sold per day and per month; the reports read a
// range from those sums. Here they are checked against the lines themselves over a
// generated year and a bit of sales, for ranges that start and end anywhere.
struct ResumenDeVentas : Reportes {
    using Sumas = std::map<QString, std::array<double, 3>>;  // code -> quantity, sales, cost

    // Article ids in order of creation. `generar` picks positions 0 to 29, so it has to hold at
    // least the thirty that SetUp adds.
    std::vector<int> catalogo;

    void SetUp() override {
        for (int i = 0; i < 30; ++i)
            catalogo.push_back(
                articulo(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Artículo %1").arg(i)));
    }

    // `ventas` sales of one to five lines on random times between two dates.
    void generar(int ventas, const QDate& desde, const QDate& hasta, std::uint32_t semilla) {
        // The seed is fixed, so a failure can be repeated with the same build. Another compiler or
        // standard library may draw different sales; that does no harm, as the expected sums are
        // computed from whatever lines were stored.
        std::mt19937 rng(semilla);
        // Both ends are included, so `entero(0, dias)` can also give the last day.
        auto entero = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
        const int dias = static_cast<int>(desde.daysTo(hasta));
        test::en_una_unidad(db(), [&] {
            for (int v = 0; v < ventas; ++v) {
                // The second is fixed at 59, so that a sale can fall on the very last second of a
                // day, 23:59:59.
                const QDateTime cuando(desde.addDays(entero(0, dias)), QTime(entero(0, 23), entero(0, 59), 59));
                db().exec(QStringLiteral("INSERT INTO ventas (fecha, tipo_comprobante, total) VALUES (?, 'TICKET', 0)"),
                          {cuando.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
                // Kept before the loop, because each line inserted changes the last id and the
                // next line would be attached to the wrong sale.
                const long long venta = db().last_insert_id();
                for (int l = entero(1, 5); l > 0; --l) {
                    // Weighed quantities and amounts with cents, as at the counter.
                    const double cantidad = entero(0, 3) == 0 ? entero(5, 2500) / 1000.0 : entero(1, 6);
                    // From 0.01 to 9000.00. About one line in four has a weighed quantity, 0.005
                    // to 2.5, and the rest 1 to 6 units; none is 0, which the division for the
                    // unit price needs.
                    const double importe = entero(1, 900000) / 100.0;
                    db().exec(QStringLiteral("INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, "
                                             "precio_unitario, importe, precio_costo) VALUES (?, ?, ?, ?, ?, ?)"),
                              {venta, catalogo[entero(0, 29)], cantidad, importe / cantidad, importe,
                               entero(0, 500000) / 100.0});
                }
            }
        });
    }

    // The reference for the comparison: it adds the lines themselves, filtered by the date of
    // their sale, and does not touch the stored sums. Articles without sales in the range get no
    // entry.
    Sumas de_las_lineas(const RangoFechas& r) {
        Sumas s;
        for (const Fila& f : db().query(QStringLiteral(R"(
SELECT a.codigo, SUM(d.cantidad), SUM(d.importe), SUM(d.precio_costo * d.cantidad)
FROM detalle_ventas d JOIN ventas v ON v.id = d.venta_id JOIN articulos a ON a.id = d.articulo_id
WHERE v.fecha >= ? AND v.fecha < ? GROUP BY a.codigo)"),
                                        {r.ts_desde, r.ts_hasta})) {
            s[f[0].toString()] = {f[1].toDouble(), f[2].toDouble(), f[3].toDouble()};
        }
        return s;
    }

    // Profitability shows code, description, quantity, sales and cost of every article sold.
    Sumas del_reporte(const RangoFechas& r) {
        Sumas s;
        // Takes the numbers behind the cells, not their texts: these are rounded to two decimals
        // and could not meet the tolerance of one millionth used in `comparar`.
        for (const FilaReporte& f : reporte_rentabilidad(db(), r).filas)
            s[f.celdas[0].texto] = {f.celdas[2].numero, f.celdas[3].numero, f.celdas[4].numero};
        return s;
    }

    // Equal sizes plus each expected code being present prove that both sides hold the same
    // articles. A failed ASSERT leaves this function but not the test, so the remaining ranges are
    // still compared.
    void comparar(const RangoFechas& r) {
        const Sumas esperado = de_las_lineas(r), leido = del_reporte(r);
        ASSERT_EQ(leido.size(), esperado.size());
        for (const auto& [codigo, sumas] : esperado) {
            ASSERT_EQ(leido.count(codigo), 1u) << codigo.toStdString();
            // The two sides may add the same amounts in a different order, which in floating point
            // can change the last digits, so exact equality would be too strict.
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(leido.at(codigo)[i], sumas[i], 1e-6) << codigo.toStdString();
        }
    }
};

// Pairs of first and last day, both included. They mix whole months with loose days at either end,
// where a day could be counted twice or missed if daily and monthly sums are joined wrongly.
const std::pair<QDate, QDate> RANGOS[] = {
    {QDate(2025, 3, 10), QDate(2025, 3, 10)},  // one day
    {QDate(2025, 4, 29), QDate(2025, 5, 2)},   // across a month's end
    {QDate(2025, 2, 1), QDate(2025, 2, 28)},   // a whole month
    {QDate(2025, 1, 15), QDate(2025, 4, 15)},  // days, whole months, days
    {QDate(2025, 6, 1), QDate(2025, 8, 20)},   // whole months, then days
    {QDate(2025, 1, 1), QDate(2025, 12, 31)},  // the year
    {QDate(2024, 12, 31), QDate(2026, 1, 1)},  // one day either side of the year
    {QDate(2023, 1, 1), QDate(2023, 12, 31)},  // before any sale
};

}  // namespace

TEST_F(ResumenDeVentas, ReportsAddUpTheLinesOfAnyRange) {
    // The sales extend a month beyond the year at both ends, so ranges that begin or end near its
    // limits have neighbouring sales that could leak in.
    generar(1500, QDate(2024, 12, 1), QDate(2026, 1, 31), 7);
    for (const auto& [desde, hasta] : RANGOS) {
        SCOPED_TRACE(rango_de(desde, hasta).ts_desde.toStdString() + " .. " + hasta.toString().toStdString());
        comparar(rango_de(desde, hasta));
    }
}

TEST_F(ResumenDeVentas, AFileFromBeforeTheSumsGetsThemAtStartUp) {
    SOLO_EN_ARCHIVO();
    generar(600, QDate(2024, 12, 1), QDate(2026, 1, 31), 11);
    // The file as an older program left it: no sums, no trigger, layout version 1,
    // and sales recorded after that without them.
    db().exec_script(
        QStringLiteral("DROP TRIGGER resumen_al_vender; DROP TABLE ventas_dia_articulo; "
                       "DROP TABLE ventas_mes_articulo; PRAGMA user_version = 1"));
    generar(300, QDate(2025, 2, 1), QDate(2025, 9, 30), 13);

    // Has to build the sums from the lines of both batches, 900 sales in all. If it took only what
    // was sold before or after the tables were dropped, the ranges in 2025 would not match.
    ejecutar_pasos_arranque(db(), std::nullopt);
    for (const auto& [desde, hasta] : RANGOS) comparar(rango_de(desde, hasta));

    // The next start finds the sums made and leaves them as they are; new lines keep adding up.
    ejecutar_pasos_arranque(db(), std::nullopt);
    // Nothing here writes the sums by hand, so these lines reach them only if the start-up steps
    // also restored what was dropped along with the tables. Had the second start added the old
    // lines again, the comparison would show doubled figures.
    generar(50, QDate(2025, 3, 1), QDate(2025, 3, 31), 17);
    for (const auto& [desde, hasta] : RANGOS) comparar(rango_de(desde, hasta));
}
