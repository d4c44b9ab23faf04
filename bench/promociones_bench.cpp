// What a cart saves, worked out again after a scan, as the counter will do it:
//   BM_PromocionesCarrito  a 50-line cart against 500 active promotions of every kind over a
//                          catalogue of 100 000 articles in 40 departments (a tenth of them
//                          covering some line of the cart, the rest other articles)
// Run: ./build-release/bin/bench_promociones
#include "core/ventas/promociones.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int ARTICULOS = 100000, DEPARTAMENTOS = 40, LINEAS = 50, PROMOCIONES = 500;

void BM_PromocionesCarrito(benchmark::State& state) {
    std::mt19937 rng(7);
    auto entero = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    std::vector<pos::LineaPromocionable> carrito;
    for (int i = 0; i < LINEAS; ++i) {
        const int articulo = entero(1, ARTICULOS);
        const double cantidad = i % 7 == 0 ? 0.75 : entero(1, 6);
        const double precio = entero(500, 15000);
        carrito.push_back({articulo, 1 + articulo % DEPARTAMENTOS, std::nullopt, cantidad, precio,
                           static_cast<double>(std::llround(cantidad * precio * 100)) / 100});
    }
    std::vector<pos::Promocion> promos;
    const pos::TipoPromocion tipos[] = {pos::TipoPromocion::lleva_paga, pos::TipoPromocion::unidad_con_descuento,
                                        pos::TipoPromocion::precio_por_cantidad, pos::TipoPromocion::porcentaje};
    for (int i = 0; i < PROMOCIONES; ++i) {
        pos::Promocion p;
        p.id = i + 1;
        p.nombre = QStringLiteral("Promoción %1").arg(i + 1);
        p.tipo = tipos[i % 4];
        p.cantidad = 2 + i % 5;
        p.paga = 1;
        p.porcentaje = 10 + i % 40;
        p.precio = 400;
        p.combinable = i % 6 == 0;
        if (i % 25 == 0) {
            p.alcance = pos::AlcancePromocion::departamento;
            p.departamento_id = 1 + i % DEPARTAMENTOS;
        } else {
            // A tenth cover an article of this cart, the rest some other article.
            for (int k = 0; k < 3; ++k)
                p.articulos.push_back(i % 10 == 0 ? carrito[(i + k) % LINEAS].articulo_id : entero(1, ARTICULOS));
        }
        promos.push_back(p);
    }
    const QDate hoy(2026, 12, 16);
    double ahorro = 0;
    for (auto _ : state) {
        const pos::AhorrosCarrito a = pos::aplicar_promociones(carrito, promos, hoy);
        benchmark::DoNotOptimize(ahorro = a.total);
    }
    state.SetLabel("50 líneas, 500 promociones, ahorro $ " + std::to_string(static_cast<long long>(ahorro)));
}
BENCHMARK(BM_PromocionesCarrito)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
