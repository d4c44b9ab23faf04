// The stock's history and the counts, on a copy of the year-sized shop whose year of sale
// lines is also a year of stock movements (one per line, as the tills write them):
//   BM_HistorialArticulo  the most sold article's year of movements, with its stock when the
//                         year began (the "Movimientos de stock" report)
//   BM_EscaneoRecuento    one scan into an open count of every article: a unit of work that
//                         adds one to its line (10 000 scans over the catalogue)
//   BM_AplicarRecuento    applying a count of the 100 000 articles, each with a difference:
//                         one recuento movement each, in one unit of work, to the disk
// Run: ./build-release/bin/bench_stock
#include "core/base/db.h"
#include "core/catalogo/movimientos_stock.h"
#include "core/catalogo/recuentos.h"
#include "tienda.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

struct TiendaConHistoria {
    pos::bench::TamanoTienda tamano;
    QTemporaryDir dir{
        (QDir().mkpath(QStringLiteral(TOLVANE_BENCH_DATA)), QStringLiteral(TOLVANE_BENCH_DATA "/trabajo-XXXXXX"))};
    QString ruta;
    std::unique_ptr<pos::Db> db;
    int mas_vendido = 0;
    long long movimientos = 0;

    TiendaConHistoria() {
        double segundos = 0;
        const QString cache = pos::bench::tienda_anual(QStringLiteral(TOLVANE_BENCH_DATA), tamano, &segundos);
        if (segundos > 0) std::fprintf(stderr, "Tienda generada en %.1f s: %s\n", segundos, qPrintable(cache));
        ruta = QDir(dir.path()).filePath(QStringLiteral("pos_database.db"));
        if (!QFile::copy(cache, ruta)) throw std::runtime_error("no se pudo copiar la tienda");
        QFile(ruta).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        db = std::make_unique<pos::Db>(ruta);
        // The year's sale lines as the movements they leave.
        pos::Transaccion tx(*db);
        db->exec(QStringLiteral(
            "INSERT INTO movimientos_stock (id, articulo_id, fecha, terminal, causa, cantidad, stock_resultante, "
            "venta_id) SELECT (SELECT COALESCE(max(id), 0) FROM movimientos_stock) + d.id, d.articulo_id, v.fecha, "
            "'caja-1', 'venta', -d.cantidad, 0, v.id FROM detalle_ventas d JOIN ventas v ON v.id = d.venta_id "
            "ORDER BY d.id"));
        tx.commit();
        movimientos = db->scalar(QStringLiteral("SELECT count(*) FROM movimientos_stock")).toLongLong();
        mas_vendido = db->scalar(QStringLiteral("SELECT articulo_id FROM movimientos_stock GROUP BY articulo_id "
                                                "ORDER BY count(*) DESC LIMIT 1"))
                          .toInt();
    }
};

TiendaConHistoria& tienda() {
    static TiendaConHistoria t;
    return t;
}

void BM_HistorialArticulo(benchmark::State& state) {
    TiendaConHistoria& t = tienda();
    const QDate hasta = pos::bench::ultimo_dia(t.tamano);
    const QDate desde = hasta.addDays(-364);
    size_t filas = 0;
    for (auto _ : state) {
        const double al_comenzar = pos::stock_al_comenzar(*t.db, t.mas_vendido, desde);
        const auto historial = pos::historial_stock(*t.db, t.mas_vendido, desde, hasta);
        filas = historial.size();
        benchmark::DoNotOptimize(al_comenzar);
        benchmark::DoNotOptimize(historial);
    }
    state.SetLabel("Movimientos de stock: el año del artículo más vendido (" + std::to_string(filas) + " de " +
                   std::to_string(t.movimientos) + " movimientos)");
}
BENCHMARK(BM_HistorialArticulo)->Unit(benchmark::kMillisecond);

void BM_EscaneoRecuento(benchmark::State& state) {
    TiendaConHistoria& t = tienda();
    const int recuento = pos::abrir_recuento(*t.db, pos::AlcanceRecuento::todos);
    std::mt19937 rng(7);
    const int articulos = t.tamano.articulos;
    for (auto _ : state) {
        const auto linea = pos::contar(*t.db, recuento, 1 + static_cast<int>(rng() % articulos), 1);
        benchmark::DoNotOptimize(linea);
    }
    pos::descartar_recuento(*t.db, recuento);
    state.SetLabel("Recuento: un escaneo (de 10 000, sobre 100 000 artículos)");
}
BENCHMARK(BM_EscaneoRecuento)->Iterations(10000)->Unit(benchmark::kMillisecond);

void BM_AplicarRecuento(benchmark::State& state) {
    TiendaConHistoria& t = tienda();
    for (auto _ : state) {
        state.PauseTiming();
        // Every article counted, one more than it has.
        const int recuento = pos::abrir_recuento(*t.db, pos::AlcanceRecuento::todos);
        {
            pos::Transaccion tx(*t.db);
            t.db->exec(QStringLiteral("INSERT INTO recuento_lineas (recuento_id, articulo_id, contado, esperado, "
                                      "contado_en, ultimo_en, orden) SELECT ?, id, stock + 1, stock, '2026-01-01 "
                                      "10:00:00', '2026-01-01 10:00:00', id FROM articulos"),
                       {recuento});
            tx.commit();
        }
        state.ResumeTiming();
        const pos::ResumenRecuento r = pos::aplicar_recuento(*t.db, recuento, pos::SinContar::dejar);
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel("Recuento: aplicar uno de 100 000 artículos, todos con diferencia (hasta el disco)");
}
BENCHMARK(BM_AplicarRecuento)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
