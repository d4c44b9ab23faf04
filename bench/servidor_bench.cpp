// The year-sized shop (tienda.h) on a PostgreSQL server over loopback: the cases a till feels
// most, beside their figures on the file. The shop is moved once into a schema of the server
// named after the cached file (tolvane-migrar's copy) and reused while it is there.
//   BM_ServidorEscaneo        one scan: the article by its code, as the counter looks it up
//   BM_ServidorVenta          one sale of 4 lines recorded whole (number, rows, stock, commit)
//   BM_ServidorTab/<tab>      a report tab over the whole year
// The server's address comes from TOLVANE_PRUEBA_PG (scripts/bench starts a server of its own).
// Run: TOLVANE_PRUEBA_PG=postgresql://… ./build-release/bin/bench_servidor
#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/base/migracion.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/reportes/reportes.h"
#include "core/ventas/venta_en_curso.h"
#include "tienda.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

// The connection and the samples that the server cases share. The constructor finds or makes the
// schema, opens a connection that works inside it, copies the shop if the schema is new, and then
// draws the articles to scan and sell.
struct Servidor {
    pos::bench::TamanoTienda tamano;
    std::unique_ptr<pos::Db> db;
    pos::ConfigMap config;
    std::vector<pos::ArticuloVenta> articulos;
    std::vector<QString> codigos;
    int caja = 0;

    Servidor() {
        const QString url = QString::fromLocal8Bit(std::getenv("TOLVANE_PRUEBA_PG"));
        if (url.isEmpty()) throw std::runtime_error("falta TOLVANE_PRUEBA_PG (scripts/bench lo da)");
        const QString cache = pos::bench::tienda_anual(QStringLiteral(TOLVANE_BENCH_DATA), tamano);
        // The name is put in the form PostgreSQL gives an unquoted identifier: lower case, with no
        // dots, which would separate schema from table. A file Shop.v2.db gives shop_v2. The
        // lookup below compares the text exactly, so it must match what CREATE SCHEMA stores.
        const QString esquema = QFileInfo(cache).completeBaseName().toLower().replace(QLatin1Char('.'), '_');
        pos::Db administrador(url);
        const bool ya_estaba =
            !administrador.scalar("SELECT 1 FROM information_schema.schemata WHERE schema_name = ?", {esquema})
                 .isNull();
        // An identifier cannot be bound as a parameter, so the name is written into the statement.
        if (!ya_estaba) administrador.exec(QStringLiteral("CREATE SCHEMA %1").arg(esquema));
        // Sets the search path for the whole connection, so table names without a schema resolve
        // to the copy. %3D is the equals sign encoded inside the URL, and the parameter joins with
        // & when the address already has a query part.
        db = std::make_unique<pos::Db>(url + (url.contains('?') ? "&" : "?") + "options=-csearch_path%3D" + esquema);
        if (!ya_estaba) {
            std::fprintf(stderr, "Copiando la tienda del año al servidor…\n");
            // The tables must exist before the rows are copied, and ANALYZE comes last so that the
            // planner has statistics of the full tables when the timing starts.
            pos::crear_esquema_base(*db);
            pos::ejecutar_pasos_arranque(*db, std::nullopt);
            pos::Db origen(cache, false);
            pos::migrar_a_servidor(origen, *db);
            db->exec("ANALYZE");
        }
        config = pos::cargar_config(*db);
        // The shop must come with an open caja: BM_ServidorVenta records its sales in it.
        caja = pos::caja_abierta_actual(*db)->id;
        std::mt19937 rng(11);
        for (int i = 0; i < 2000; ++i) {
            // Six digits padded with zeros: 42 gives A000042 and 100 000 gives A100000. The fixed
            // seed draws the same codes in every run, and a code may come up twice.
            const QString codigo = QStringLiteral("A%1").arg(1 + rng() % tamano.articulos, 6, 10, QLatin1Char('0'));
            codigos.push_back(codigo);
            if (auto a = pos::buscar_articulo_por_codigo(*db, codigo)) articulos.push_back(*a);
        }
        // Stops here if the copy has too few of the drawn articles, before BM_ServidorVenta takes
        // a remainder by the size of this list.
        if (articulos.size() < 100) throw std::runtime_error("la copia del servidor no tiene los artículos");
    }
};

Servidor& servidor() {
    static Servidor s;
    return s;
}

// Walks through the 2 000 drawn codes in turn, so consecutive passes do not ask for the same list
// position.
void BM_ServidorEscaneo(benchmark::State& state) {
    Servidor& s = servidor();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pos::buscar_articulo_por_codigo(*s.db, s.codigos[i++ % s.codigos.size()]));
    state.SetLabel("artículo por código, 100 000 artículos");
}
// Measured by the clock on the wall: the wait for the server is not CPU time of this process.
BENCHMARK(BM_ServidorEscaneo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only registrar_venta is timed; the cart and the payment are prepared with the clock paused. The
// sales are recorded in the shared schema, which later runs reuse.
void BM_ServidorVenta(benchmark::State& state) {
    Servidor& s = servidor();
    size_t siguiente = 100;
    for (auto _ : state) {
        state.PauseTiming();
        pos::VentaEnCurso v;
        for (int l = 0; l < 4; ++l) {
            // Keeps advancing from one sale to the next: the first takes positions 100 to 103 and
            // the second 104 to 107, wrapping at the end of the list.
            const pos::ArticuloVenta& a = s.articulos[siguiente++ % s.articulos.size()];
            v.carrito.agregar(a, 1, a.precio_unitario);
        }
        pos::Pago pago;
        // Cash for the exact total, so nothing is left to pay.
        pago.efectivo = v.totales().total;
        state.ResumeTiming();
        benchmark::DoNotOptimize(pos::registrar_venta(*s.db, s.config, v, s.caja, pago));
    }
    state.SetLabel("4 líneas, efectivo");
}
BENCHMARK(BM_ServidorVenta)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sales tabs cover the whole year, while the valued stock takes only a date, the day after the
// last one. That tab is the default of the switch, so another tab added to the registration needs
// its own case.
void BM_ServidorTab(benchmark::State& state) {
    Servidor& s = servidor();
    const pos::RangoFechas anio = pos::rango_de(s.tamano.primer_dia, pos::bench::ultimo_dia(s.tamano));
    const QDate hoy = pos::bench::ultimo_dia(s.tamano).addDays(1);
    const int tab = int(state.range(0));
    size_t filas = 0;
    for (auto _ : state) {
        pos::Reporte r;
        switch (tab) {
        case pos::TAB_VENTAS_PERIODO:
            r = pos::reporte_ventas_periodo(*s.db, anio);
            break;
        case pos::TAB_ARTICULOS_TOP:
            r = pos::reporte_articulos_mas_vendidos(*s.db, anio);
            break;
        case pos::TAB_VENTAS_DEPARTAMENTO:
            r = pos::reporte_ventas_departamento(*s.db, anio);
            break;
        case pos::TAB_RENTABILIDAD:
            r = pos::reporte_rentabilidad(*s.db, anio);
            break;
        default:
            r = pos::reporte_stock_valorizado(*s.db, hoy);
            break;
        }
        filas = r.filas.size();
        benchmark::DoNotOptimize(r);
    }
    const std::string alcance = tab == pos::TAB_STOCK_VALORIZADO ? "todo el catálogo" : "el año";
    state.SetLabel("Servidor PostgreSQL: reporte " + pos::nombre_tab(tab).toStdString() + ", " + alcance + " (" +
                   std::to_string(filas) + " filas)");
}
BENCHMARK(BM_ServidorTab)
    ->Arg(pos::TAB_VENTAS_PERIODO)
    ->Arg(pos::TAB_ARTICULOS_TOP)
    ->Arg(pos::TAB_VENTAS_DEPARTAMENTO)
    ->Arg(pos::TAB_RENTABILIDAD)
    ->Arg(pos::TAB_STOCK_VALORIZADO)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
