// How long a sheet of 1 000 shelf labels takes to build (the whole HTML text in memory):
//   BM_HojaMilArticulos     1 000 different articles, one label each (one barcode drawing each)
//   BM_HojaCienPorDiez      100 articles, 10 copies each
//   BM_GuardarMilArticulos  the 1 000-article sheet built and written to disk
// Run: ./build/bin/bench_etiquetas
#include "core/catalogo/etiquetas.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<pos::ArticuloEtiqueta> articulos(int cuantos, int copias) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> digito(0, 9);
    std::uniform_real_distribution<double> precio(50, 250000);
    std::vector<pos::ArticuloEtiqueta> v;
    for (int i = 0; i < cuantos; ++i) {
        pos::ArticuloEtiqueta a;
        a.id = i + 1;
        QString doce = QStringLiteral("779");
        for (int k = 0; k < 9; ++k) doce += QChar('0' + digito(gen));
        // One in ten without a valid code, as an imported catalogue brings them.
        a.codigo_barras = (i % 10 == 9) ? doce + QStringLiteral("X") : doce + pos::calcular_digito_ean13(doce);
        a.codigo = QStringLiteral("ART-%1").arg(i + 1);
        a.descripcion = QStringLiteral("Galletitas de agua \"Crocante\" & salvado x %1 g").arg(100 + i);
        a.precio_unitario = std::round(precio(gen) * 100) / 100;
        a.cantidad = copias;
        v.push_back(std::move(a));
    }
    return v;
}

void BM_HojaMilArticulos(benchmark::State& state) {
    const auto v = articulos(1000, 1);
    for (auto _ : state) benchmark::DoNotOptimize(pos::generar_html(v, QStringLiteral("mediana")));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_HojaMilArticulos)->Unit(benchmark::kMillisecond);

void BM_HojaCienPorDiez(benchmark::State& state) {
    const auto v = articulos(100, 10);
    for (auto _ : state) benchmark::DoNotOptimize(pos::generar_html(v, QStringLiteral("chica")));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_HojaCienPorDiez)->Unit(benchmark::kMillisecond);

void BM_GuardarMilArticulos(benchmark::State& state) {
    const auto v = articulos(1000, 1);
    QTemporaryDir tmp;
    const QString ruta = QDir(tmp.path()).filePath(QStringLiteral("etiquetas/etiquetas.html"));
    for (auto _ : state) pos::guardar_html(v, ruta);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GuardarMilArticulos)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
