// How the counter feels with a catalogue of 100 000 articles:
//   BM_EscaneoAlCarrito   one scan: lookup by code, cart line, list and totals redrawn
//   BM_EscaneoBalanza     one scale sticker: the barcode lookup that misses, decoding, lookup by PLU,
//                         then the same cart work; it must stay within twice BM_EscaneoAlCarrito
//   BM_FiltroBusqueda     one keystroke in the article search window (100 000 rows in memory)
//   BM_EsperaYRetomar     a 50-line sale put aside and brought back (two units of work, to the disk)
//   BM_GuardarCarrito     the copy of a 50-line sale being typed that follows a change of the cart
//   BM_EscaneoConPromociones  BM_EscaneoAlCarrito with 500 active promotions in the shop, none
//                         touching what is scanned (read at each sale's first scan, worked out
//                         again after each scan): it must cost what a scan costs without them
// Run: ./build/bin/bench_mostrador
#include "catalogo.h"
#include "core/base/apertura.h"
#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/base/os_services.h"
#include "core/catalogo/articulos.h"
#include "core/ventas/promociones_datos.h"
#include "core/ventas/ventas_en_espera.h"
#include "ui/comun/prompts.h"
#include "ui/mostrador/articulos_busqueda.h"
#include "ui/mostrador/pos_application.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include "silenciosos.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int ARTICULOS = 100000;
constexpr int PESABLES = 2000;

using pos::bench::SinCajas;
using pos::bench::SinSistema;

struct Tienda {
    QTemporaryDir dir;
    SinCajas prompts;
    SinSistema os;
    std::unique_ptr<pos::POSApplication> ventana;

    Tienda() {
        const pos::AppPaths paths = pos::AppPaths::desde(dir.path());
        pos::TiendaAbierta tienda = pos::abrir_tienda(paths);
        pos::bench::generar_catalogo(*tienda.db, ARTICULOS);
        pos::bench::generar_pesables(*tienda.db, PESABLES);
        pos::Transaccion tx(*tienda.db);
        pos::guardar_config(*tienda.db, {{QStringLiteral("balanza_activa"), QStringLiteral("1")}});
        tx.commit();
        ventana = std::make_unique<pos::POSApplication>(std::move(tienda.db), paths, prompts, os);
    }
    // Built on first use, torn down in main() while the QApplication still exists.
    static std::unique_ptr<Tienda>& instancia() {
        static std::unique_ptr<Tienda> t;
        return t;
    }
    static Tienda& una() {
        if (!instancia()) instancia() = std::make_unique<Tienda>();
        return *instancia();
    }
};

void BM_EscaneoAlCarrito(benchmark::State& state) {
    pos::POSApplication& w = *Tienda::una().ventana;
    std::mt19937 rng(7);
    int escaneos = 0;
    auto* codigo = w.findChild<QLineEdit*>(QStringLiteral("barcode_entry"));
    for (auto _ : state) {
        if (++escaneos % 40 == 0) {  // a long ticket is about 40 lines; then a new sale
            state.PauseTiming();
            w.new_sale();
            state.ResumeTiming();
        }
        codigo->setText(pos::bench::codigo_barras(static_cast<int>(rng() % ARTICULOS)));
        w.search_and_add_item();
    }
    state.counters["lineas_max"] = 40;
}
BENCHMARK(BM_EscaneoAlCarrito)->Unit(benchmark::kMillisecond);

void BM_EscaneoBalanza(benchmark::State& state) {
    pos::POSApplication& w = *Tienda::una().ventana;
    w.new_sale();
    std::mt19937 rng(7);
    int escaneos = 0;
    auto* codigo = w.findChild<QLineEdit*>(QStringLiteral("barcode_entry"));
    for (auto _ : state) {
        if (++escaneos % 40 == 0) {
            state.PauseTiming();
            w.new_sale();
            state.ResumeTiming();
        }
        codigo->setText(pos::bench::codigo_balanza(1 + static_cast<int>(rng() % PESABLES), 50 + rng() % 3000));
        w.search_and_add_item();
    }
    state.counters["lineas_max"] = 40;
}
BENCHMARK(BM_EscaneoBalanza)->Unit(benchmark::kMillisecond);

void BM_FiltroBusqueda(benchmark::State& state) {
    pos::POSApplication& w = *Tienda::una().ventana;
    auto* ventana = qobject_cast<pos::BuscarArticuloWindow*>(w.open_search_item_window());
    const QStringList tecleos = {"y", "ye", "yer", "yerb", "yerba", "yerba ", "yerba t", "a", "ar", "arr"};
    int i = 0;
    for (auto _ : state) {
        ventana->filtro_entry->setText(tecleos[i++ % tecleos.size()]);  // filters at every change
        benchmark::DoNotOptimize(ventana->modelo->rowCount());
    }
    ventana->close();
}
BENCHMARK(BM_FiltroBusqueda)->Unit(benchmark::kMillisecond);

// A sale of 50 different articles, as a long ticket is.
pos::VentaEnCurso venta_larga(pos::Db& db) {
    pos::VentaEnCurso v;
    for (int i = 0; i < 50; ++i) {
        const auto a = pos::buscar_articulo_por_codigo(db, pos::bench::codigo_barras(i * 1997));
        if (a) v.carrito.agregar(*a, 1 + i % 3, a->precio_unitario);
    }
    return v;
}

void BM_EsperaYRetomar(benchmark::State& state) {
    pos::POSApplication& w = *Tienda::una().ventana;
    pos::Db& db = w.conn();
    const pos::VentaEnCurso venta = venta_larga(db);
    const pos::VentaEnCurso vacia;
    for (auto _ : state) {
        const int id = pos::poner_en_espera(db, QStringLiteral("caja-1"), QStringLiteral("Cliente"), venta,
                                            QStringLiteral("Lista 1"));
        benchmark::DoNotOptimize(
            pos::retomar_venta_en_espera(db, QStringLiteral("caja-1"), id, vacia, QStringLiteral("Lista 1")));
    }
    state.counters["lineas"] = static_cast<double>(venta.carrito.lineas().size());
}
BENCHMARK(BM_EsperaYRetomar)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GuardarCarrito(benchmark::State& state) {
    pos::POSApplication& w = *Tienda::una().ventana;
    const pos::VentaEnCurso venta = venta_larga(w.conn());
    for (auto _ : state)
        pos::guardar_carrito_en_curso(w.conn(), QStringLiteral("caja-1"), venta, QStringLiteral("Lista 1"));
}
BENCHMARK(BM_GuardarCarrito)->Unit(benchmark::kMillisecond)->UseRealTime();

// Last: the promotions stay in the shop for what runs after.
void BM_EscaneoConPromociones(benchmark::State& state) {
    pos::POSApplication& w = *Tienda::una().ventana;
    if (pos::listar_promociones(w.conn()).empty()) {
        // 500 promotions of every kind on 3 articles each, among the last 2 000 of the catalogue:
        // the scans below take the others.
        const pos::TipoPromocion tipos[] = {pos::TipoPromocion::lleva_paga, pos::TipoPromocion::unidad_con_descuento,
                                            pos::TipoPromocion::precio_por_cantidad, pos::TipoPromocion::porcentaje};
        for (int i = 0; i < 500; ++i) {
            pos::Promocion p;
            p.nombre = QStringLiteral("Promoción %1").arg(i + 1);
            p.tipo = tipos[i % 4];
            p.cantidad = 2 + i % 5;
            p.paga = 1;
            p.porcentaje = 10 + i % 40;
            p.precio = 400;
            p.combinable = i % 6 == 0;
            for (int k = 0; k < 3; ++k) p.articulos.push_back(ARTICULOS - (i * 3 + k) % 2000);
            pos::guardar_promocion(w.conn(), p);
        }
    }
    w.new_sale();
    std::mt19937 rng(7);
    int escaneos = 0;
    auto* codigo = w.findChild<QLineEdit*>(QStringLiteral("barcode_entry"));
    for (auto _ : state) {
        if (++escaneos % 40 == 0) {
            state.PauseTiming();
            w.new_sale();
            state.ResumeTiming();
        }
        codigo->setText(pos::bench::codigo_barras(static_cast<int>(rng() % (ARTICULOS - 2000))));
        w.search_and_add_item();
    }
    state.counters["lineas_max"] = 40;
}
BENCHMARK(BM_EscaneoConPromociones)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Tienda::instancia().reset();
    return 0;
}
