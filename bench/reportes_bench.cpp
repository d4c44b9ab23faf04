// The reports on a year-sized shop (100 000 articles, 300 000 sales with
// 1 000 000 lines; see tienda.h). The shop is generated once into
// build/bench-data and reused.
//   BM_Tab/<tab>/<range>   the tab's query with its rows and footer written
//   BM_ExportarCsv         CSV file of the largest tab
// Run: ./build/bin/bench_reportes
#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/reportes/reportes.h"
#include "core/reportes/vencimientos.h"
#include "tienda.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using pos::bench::TamanoTienda;

// The shop that BM_Tab and BM_ExportarCsv share: tienda_anual gives the path of the file and the
// constructor opens it once. The cases here only run reports on it, so one case finds the same
// data as the next.
struct Tienda {
    TamanoTienda tamano;
    std::unique_ptr<pos::Db> db;
    QDate hoy;
    Tienda() {
        // Starts at zero so that the message appears only when tienda_anual reports time spent
        // generating. It goes to stderr to stay out of the figures on stdout.
        double segundos = 0;
        const QString ruta = pos::bench::tienda_anual(QStringLiteral(TOLVANE_BENCH_DATA), tamano, &segundos);
        if (segundos > 0) std::fprintf(stderr, "Tienda generada en %.1f s: %s\n", segundos, qPrintable(ruta));
        db = std::make_unique<pos::Db>(ruta);
        // Counted from the shop's last day and not from the system clock, so the stock, reposition
        // and expiry reports get the same date whenever the benchmark runs.
        hoy = pos::bench::ultimo_dia(tamano).addDays(1);
    }
};

// Built on the first call and not at program start: a run filtered to BM_Auditoria never generates
// or opens the year shop.
Tienda& tienda() {
    static Tienda t;
    return t;
}

// The ranges a shop asks for: the busiest day, the current month, the whole year.
pos::RangoFechas rango(int cual) {
    const QDate ultimo = pos::bench::ultimo_dia(tienda().tamano);
    switch (cual) {
    case 0:
        return pos::rango_de(QDate(2025, 12, 20), QDate(2025, 12, 20));
    case 1:
        // From the 1st of the last day's month up to that day: a shop ending on 15 March would
        // give 1 to 15 March.
        return pos::rango_de(QDate(ultimo.year(), ultimo.month(), 1), ultimo);
    default:
        return pos::rango_de(tienda().tamano.primer_dia, ultimo);
    }
}

// Runs one report. cual is an index into rango() for the sales tabs, but a plain switch for
// others: one supplier or all in TAB_REPOSICION, without or with the articles out of stock in the
// expiry tab. The valued stock and low stock tabs ignore it. A tab with no case of its own ends in
// the expiry report, so a new tab needs its case here, in alcance() and in rangos().
pos::Reporte correr(int tab, int cual) {
    Tienda& t = tienda();
    pos::Db& db = *t.db;
    const pos::RangoFechas r = rango(cual);
    switch (tab) {
    case pos::TAB_VENTAS_DIA:
        // This report takes a single day, so only the start of the range counts; cual 0 gives a
        // range whose two ends are the same day.
        return pos::reporte_ventas_dia(db, r.desde);
    case pos::TAB_VENTAS_PERIODO:
        return pos::reporte_ventas_periodo(db, r);
    case pos::TAB_ARTICULOS_TOP:
        return pos::reporte_articulos_mas_vendidos(db, r);
    case pos::TAB_VENTAS_DEPARTAMENTO:
        return pos::reporte_ventas_departamento(db, r);
    case pos::TAB_RENTABILIDAD:
        return pos::reporte_rentabilidad(db, r);
    case pos::TAB_STOCK_VALORIZADO:
        return pos::reporte_stock_valorizado(db, t.hoy);
    case pos::TAB_STOCK_BAJO_MINIMO:
        return pos::reporte_stock_bajo_minimo(db, t.hoy);
    case pos::TAB_REPOSICION:
        // The supplier with id 2 stands for the one-supplier case; nullopt asks for all of them.
        if (cual == 0) return pos::reporte_reposicion(db, pos::OpcionProveedor{2, QString()}, t.hoy);
        return pos::reporte_reposicion(db, std::nullopt, t.hoy);
    default:
        return pos::reporte_vencimientos(db, 30, cual != 0, t.hoy);
    }
}

// What a case asks for, in the shop's words.
std::string alcance(int tab, int cual) {
    switch (tab) {
    case pos::TAB_VENTAS_DIA:
        return "el día más cargado";
    case pos::TAB_STOCK_VALORIZADO:
    case pos::TAB_STOCK_BAJO_MINIMO:
        return "todo el catálogo";
    case pos::TAB_REPOSICION:
        return cual == 0 ? "un proveedor" : "todos los proveedores";
    case pos::TAB_VENCIMIENTOS:
        return cual == 0 ? "30 días, con stock" : "30 días, también sin stock";
    default:
        // Only the tabs registered with cual 1 and 2 get here, so whatever is not the month is the
        // year.
        return cual == 1 ? "un mes" : "el año";
    }
}

// Times a whole report for each pass, the release of its rows included. The row count of the last
// pass goes into the label, which shows whether two runs worked on the same amount of data.
void BM_Tab(benchmark::State& state) {
    const int tab = int(state.range(0)), cual = int(state.range(1));
    tienda();  // generating or opening the shop is not part of the figure
    size_t filas = 0;
    for (auto _ : state) {
        pos::Reporte r = correr(tab, cual);
        filas = r.filas.size();
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel("Reporte " + pos::nombre_tab(tab).toStdString() + ", " + alcance(tab, cual) + " (" +
                   std::to_string(filas) + " filas)");
}

// Each pair reaches BM_Tab as range(0) and range(1). The pairs must be ones that correr() and
// alcance() both tell apart, or the label would describe another report than the one timed. They
// add up to 15 cases: 1 for the day, 8 for the four period tabs, 2 for stock, 2 for reposition and
// 2 for expiry.
void rangos(benchmark::internal::Benchmark* b) {
    for (int tab : {pos::TAB_VENTAS_DIA}) b->Args({tab, 0});
    for (int tab :
         {pos::TAB_VENTAS_PERIODO, pos::TAB_ARTICULOS_TOP, pos::TAB_VENTAS_DEPARTAMENTO, pos::TAB_RENTABILIDAD})
        for (int cual : {1, 2}) b->Args({tab, cual});
    // The 2 only completes the pair: neither report nor its label depends on it.
    for (int tab : {pos::TAB_STOCK_VALORIZADO, pos::TAB_STOCK_BAJO_MINIMO}) b->Args({tab, 2});
    b->Args({pos::TAB_REPOSICION, 0})->Args({pos::TAB_REPOSICION, 2});
    b->Args({pos::TAB_VENCIMIENTOS, 0})->Args({pos::TAB_VENCIMIENTOS, 1});
}
BENCHMARK(BM_Tab)->Apply(rangos)->Unit(benchmark::kMillisecond);

// Both candidate reports are built before the loop, so the figure covers the writing of the CSV
// and not the queries. Every pass writes to the same path, and the size in the label is read once
// the loop is over.
void BM_ExportarCsv(benchmark::State& state) {
    // The largest data set of all tabs: the year's profitability or the valued stock.
    pos::Reporte a = correr(pos::TAB_RENTABILIDAD, 2);
    pos::Reporte b = correr(pos::TAB_STOCK_VALORIZADO, 2);
    // A reference, so the rows are not copied; a and b must outlive the loop. On a tie the
    // profitability report is taken.
    const pos::Reporte& mayor = a.filas.size() >= b.filas.size() ? a : b;
    QTemporaryDir dir;
    const QString ruta = QDir(dir.path()).filePath(mayor.exportacion.nombre_sugerido + ".csv");
    for (auto _ : state) pos::exportar_csv(ruta, mayor.exportacion, mayor.filas);
    state.SetLabel("Exportar a CSV el reporte más grande: " + mayor.exportacion.nombre.toStdString() + " (" +
                   std::to_string(mayor.filas.size()) + " filas, " + std::to_string(QFileInfo(ruta).size() / 1024) +
                   " KiB)");
}
BENCHMARK(BM_ExportarCsv)->Unit(benchmark::kMillisecond);

// A year of the audit trail: 100 000 events from five cashiers over 365 days, in a shop of its
// own (the year shop's file stays as its generator left it).
struct TiendaAuditada {
    // Declared before db so that it is destroyed after it: the database closes first and then its
    // folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<pos::Db> db;
    TiendaAuditada() {
        const QString ruta = QDir(dir.path()).filePath(QStringLiteral("pos_database.db"));
        pos::_crear_bd_vacia(ruta);
        db = std::make_unique<pos::Db>(ruta);
        pos::ejecutar_pasos_arranque(*db, std::nullopt);
        const QStringList acciones = {QStringLiteral("login"), QStringLiteral("precio"),
                                      QStringLiteral("movimiento_caja"), QStringLiteral("nota_credito"),
                                      QStringLiteral("configuracion")};
        // One transaction around all the inserts; a commit for each of the 100 000 rows would make
        // the preparation far slower.
        pos::Transaccion tx(*db);
        pos::Sentencia s = db->preparar(QStringLiteral(
            "INSERT INTO auditoria (fecha, terminal, cajero_id, cajero, accion, objeto, objeto_id, detalle, antes, "
            "despues) VALUES (?1, ?2, ?3, ?4, ?5, 'articulo', ?6, ?7, '100.00', '110.00')"));
        const QDateTime inicio(QDate(2026, 1, 1), QTime(8, 0));
        for (int i = 0; i < 100000; ++i) {
            const int cajero = i % 5 + 1;
            // 315 seconds apart, the events fill the year: the last one, i = 99 999, falls 31 499
            // 685 s after the start, which is 364 days and almost 14 hours, on the evening of 31
            // December.
            s.texto(1, inicio.addSecs(qint64{i} * 315).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            s.texto(2, QStringLiteral("caja-%1").arg(i % 3 + 1));
            s.entero(3, cajero);
            s.texto(4, QStringLiteral("Cajero %1").arg(cajero));
            // There are five actions and five cashiers, both chosen by i % 5, so each cashier has
            // a single action: cashier 3 has only movimiento_caja.
            s.texto(5, acciones[i % acciones.size()]);
            s.entero(6, i % 5000);
            s.texto(7, QStringLiteral("Precio de Artículo %1 (A%1)").arg(i % 5000));
            s.ejecutar();
            // The same prepared statement serves every row, so it is reset before the next values
            // are bound.
            s.reiniciar();
        }
        tx.commit();
    }
};

TiendaAuditada& auditada() {
    static TiendaAuditada t;
    return t;
}

// What a supervisor asks: the last week; the year by a cashier; the year by a text.
void BM_Auditoria(benchmark::State& state) {
    // Fetched before the loop, so filling the 100 000 events stays out of the figure.
    pos::Db& db = *auditada().db;
    pos::FiltroAuditoria f;
    f.hasta = QDate(2026, 12, 31);
    std::string que;
    switch (state.range(0)) {
    case 0:
        // Both ends count: 25 to 31 December are seven days.
        f.desde = f.hasta.addDays(-6);
        que = "la última semana";
        break;
    case 1:
        f.desde = QDate(2026, 1, 1);
        // One event in five, 20 000 in the whole year.
        f.cajero_id = 3;
        que = "el año, de un cajero";
        break;
    default:
        f.desde = QDate(2026, 1, 1);
        // The detail of each article number comes up 20 times in the year (100 000 events over 5
        // 000 numbers). The closing space matches the one before the parenthesis in the detail.
        f.texto = QStringLiteral("Artículo 4321 ");
        que = "el año, por texto";
        break;
    }
    size_t filas = 0;
    for (auto _ : state) {
        const auto eventos = pos::eventos_auditados(db, f);
        filas = eventos.size();
        benchmark::DoNotOptimize(eventos);
    }
    state.SetLabel("Auditoría (100 000 eventos): " + que + " (" + std::to_string(filas) + " filas)");
}
BENCHMARK(BM_Auditoria)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
