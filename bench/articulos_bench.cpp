// The article manager with a catalogue of 100 000 articles:
//   BM_AbrirGestionArticulos   opening the window: full list read, model filled, first paint
//   BM_TecleoBusquedaArticulos one keystroke in its live search: query, model reset, list repainted
//   BM_AbrirEtiquetas          opening the shelf-label window on the same catalogue
//   BM_TecleoBusquedaEtiquetas one keystroke in the label window's search
//   BM_MarcarTodosEtiquetas    "Marcar todos" then "Limpiar" over the whole catalogue
// Run: ./build/bin/bench_articulos
#include "catalogo.h"
#include "core/base/apertura.h"
#include "core/base/app_paths.h"
#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/base/os_services.h"
#include "ui/catalogo/articulos_view.h"
#include "ui/catalogo/etiquetas_view.h"
#include "ui/comun/contexto.h"
#include "ui/comun/prompts.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include "silenciosos.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The size given to the generator and reported as "filas" by the two opening cases, so the figures
// stay in step when it changes.
constexpr int ARTICULOS = 100000;

using pos::bench::SinCajas;
using pos::bench::SinSistema;

// One shop shared by the cases, in a temporary folder. The order of the members matters: paths is
// made from dir, and destruction runs backwards, so ctx goes before the objects it was built from
// and db goes before the folder that holds its file.
struct Tienda {
    QTemporaryDir dir;
    pos::AppPaths paths = pos::AppPaths::desde(dir.path());
    std::unique_ptr<pos::Db> db;
    SinCajas prompts;
    SinSistema os;
    pos::Paleta colors = pos::paleta_por_defecto();
    pos::ConfigMap config;
    std::unique_ptr<pos::Contexto> ctx;

    // Needs a live QApplication, because the style sheet is set through qApp; hence the shop is
    // built on demand and not as a plain global.
    Tienda() {
        db = pos::abrir_tienda(paths).db;
        pos::bench::generar_catalogo(*db, ARTICULOS);
        ctx = std::make_unique<pos::Contexto>(pos::Contexto{*db, prompts, os, colors, config, paths, nullptr});
        qApp->setStyleSheet(pos::hoja_de_estilos(colors));
    }
    // Hands out the pointer itself so that main can destroy the shop by hand; left to static
    // destruction, it would outlive the QApplication, which is a local of main.
    static std::unique_ptr<Tienda>& instancia() {
        static std::unique_ptr<Tienda> t;
        return t;
    }
    // The first call pays for generating the catalogue. The cases call it ahead of their timing
    // loop, which keeps that cost out of the results.
    static Tienda& una() {
        if (!instancia()) instancia() = std::make_unique<Tienda>();
        return *instancia();
    }
};

void BM_AbrirGestionArticulos(benchmark::State& state) {
    Tienda& t = Tienda::una();
    for (auto _ : state) {
        auto* w = new pos::ArticulosManagerWindow(nullptr, *t.ctx);
        w->show();
        // repaint() draws at once instead of queuing the work for the event loop, so the list's
        // paint falls inside the timed part.
        w->lista->viewport()->repaint();
        // Closing is not timed, yet it is done in every pass so that open windows do not pile up.
        state.PauseTiming();
        w->close();  // deleted on close
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["filas"] = ARTICULOS;
}
BENCHMARK(BM_AbrirGestionArticulos)->Unit(benchmark::kMillisecond);

void BM_TecleoBusquedaArticulos(benchmark::State& state) {
    Tienda& t = Tienda::una();
    auto* w = new pos::ArticulosManagerWindow(nullptr, *t.ctx);
    w->show();
    QApplication::processEvents();
    // A user typing two words and starting over: the first letters match most of the shop.
    const QStringList tecleos = {"y", "ye", "yer", "yerb", "yerba", "yerba ", "yerba t",
                                 "a", "ar", "arr", "arro", "arroz", ""};
    int i = 0;
    long long filas = 0;
    for (auto _ : state) {
        // The index wraps over 13 texts: pass 13 clears the box and pass 14 types "y" again.
        // Neighbouring texts must differ, also across the wrap, since setText() with the text
        // already there signals no change and nothing would reload.
        w->busqueda->setText(tecleos[i++ % tecleos.size()]);  // reloads at every change
        w->lista->viewport()->repaint();
        filas += w->modelo->rowCount();
    }
    // Rows shown per pass, averaged over the passes run. It depends on how far the cycle got: 7
    // passes cover just the "yerba t" word, 13 the whole list.
    state.counters["filas_promedio"] = benchmark::Counter(double(filas), benchmark::Counter::kAvgIterations);
    w->close();
    QApplication::processEvents();
}
BENCHMARK(BM_TecleoBusquedaArticulos)->Unit(benchmark::kMillisecond);

// The query alone, for the letters that match most of the shop and for a narrow word.
void BM_ConsultaListaArticulos(benchmark::State& state) {
    Tienda& t = Tienda::una();
    // The case number comes from the Arg() calls below: 0 is no text, 1 a single letter, 2 a whole
    // word.
    const QString texto = state.range(0) == 0   ? QString()
                          : state.range(0) == 1 ? QStringLiteral("a")
                                                : QStringLiteral("yerba");
    size_t filas = 0;
    // The returned list is a temporary, so building and freeing it are both timed along with the
    // query.
    for (auto _ : state) filas = pos::listar_articulos(*t.db, texto).size();
    state.counters["filas"] = double(filas);
}
BENCHMARK(BM_ConsultaListaArticulos)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_AbrirEtiquetas(benchmark::State& state) {
    Tienda& t = Tienda::una();
    for (auto _ : state) {
        auto* w = new pos::EtiquetasWindow(nullptr, *t.ctx);
        w->show();
        w->lista->viewport()->repaint();
        state.PauseTiming();
        w->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["filas"] = ARTICULOS;
}
BENCHMARK(BM_AbrirEtiquetas)->Unit(benchmark::kMillisecond);

// Types the same 13 texts as the article search, so the two results can be compared; the marking
// is done once, before the loop.
void BM_TecleoBusquedaEtiquetas(benchmark::State& state) {
    Tienda& t = Tienda::una();
    auto* w = new pos::EtiquetasWindow(nullptr, *t.ctx);
    w->show();
    QApplication::processEvents();
    w->marcar_todos();  // marks are looked up on every drawn row
    const QStringList tecleos = {"y", "ye", "yer", "yerb", "yerba", "yerba ", "yerba t",
                                 "a", "ar", "arr", "arro", "arroz", ""};
    int i = 0;
    long long filas = 0;
    for (auto _ : state) {
        w->buscar_entry->setText(tecleos[i++ % tecleos.size()]);
        w->lista->viewport()->repaint();
        filas += w->modelo->rowCount();
    }
    state.counters["filas_promedio"] = benchmark::Counter(double(filas), benchmark::Counter::kAvgIterations);
    w->close();
    QApplication::processEvents();
}
BENCHMARK(BM_TecleoBusquedaEtiquetas)->Unit(benchmark::kMillisecond);

void BM_MarcarTodosEtiquetas(benchmark::State& state) {
    Tienda& t = Tienda::una();
    auto* w = new pos::EtiquetasWindow(nullptr, *t.ctx);
    w->show();
    QApplication::processEvents();
    for (auto _ : state) {
        // Both halves count as one pass. Ending with the selection cleared gives the next pass the
        // same starting point, and a repaint after each half stops the two changes from sharing
        // one paint.
        w->marcar_todos();
        w->lista->viewport()->repaint();
        w->limpiar_seleccion();
        w->lista->viewport()->repaint();
    }
    w->close();
    QApplication::processEvents();
}
BENCHMARK(BM_MarcarTodosEtiquetas)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its window system when constructed; a value
    // already set is respected.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Has to happen while app is still alive; if a filter ran no case, the pointer is null and
    // this does nothing.
    Tienda::instancia().reset();
    return 0;
}
