// Loading a catalogue of 100 000 articles from a CSV file:
//   BM_ImportarNuevo     first import into an empty shop (every row inserted)
//   BM_Reimportar        the same file again (every row updated)
//   BM_LeerArchivo       reading and decoding the file alone
// Each pass reads the file from disk and imports it in one transaction. The
// file has 8 departments and 5 suppliers written in mixed case, and about one
// row in a hundred is bad (negative stock, bad date, missing code).
// Run: ./build/bin/bench_csv_import   (rows per second in the "filas/s" column)
#include "core/base/apertura.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/catalogo/csv_import.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int FILAS = 100000;

// The file: `FILAS` data rows; returns how many of them are bad.
int generar_csv(const QString& ruta) {
    static const char* const deptos[] = {"Almacén",    "Bebidas",    "BEBIDAS",    "Lácteos",  "Limpieza",
                                         "Perfumería", "Fiambrería", "Verdulería", "Panadería"};
    static const char* const provs[] = {
        "Distribuidora del Norte", "distribuidora del norte", "Mayorista Sur", "La Serenísima", "Molinos", "Arcor"};
    QByteArray csv("\xEF\xBB\xBF");
    csv +=
        "codigo_barras;codigo;descripcion;precio_unitario;precio_costo;stock;stock_minimo;precio_lista2;"
        "precio_lista3;fecha_vencimiento;departamento;proveedor\r\n";
    int malas = 0;
    char linea[512];
    for (int i = 0; i < FILAS; ++i) {
        const char* stock = "24";
        const char* fecha = "2027-05-31";
        char codigo[32];
        std::snprintf(codigo, sizeof codigo, "ART%d", i);
        if (i % 100 == 37) stock = "-2", ++malas;
        else if (i % 100 == 71) fecha = "31/05/2027", ++malas;
        else if (i % 100 == 93) codigo[0] = '\0', ++malas;
        std::snprintf(linea, sizeof linea,
                      "%lld;%s;\"Artículo %d; presentación \"\"grande\"\"\";%d,50;%d.25;%s;6;%d;%d;%s;%s;%s\r\n",
                      7790000000000LL + i, codigo, i, 100 + i % 900, 60 + i % 500, stock, 110 + i % 900, 120 + i % 900,
                      (i % 5 == 0) ? "" : fecha, deptos[i % 9], provs[i % 6]);
        csv += linea;
    }
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size()) std::abort();
    return malas;
}

struct Tienda {
    QTemporaryDir dir;
    QString csv = QDir(dir.path()).filePath("articulos.csv");
    QString db_path = QDir(dir.path()).filePath("pos_database.db");
    std::unique_ptr<pos::Db> db;
    int malas = generar_csv(csv);

    void nueva_base() {
        db.reset();
        QFile::remove(db_path);
        db = pos::abrir_tienda(pos::AppPaths::desde(dir.path())).db;
    }
    pos::ResultadoImport importar() { return pos::importar_csv_texto(*db, pos::leer_archivo_csv(csv)); }
};

Tienda& tienda() {
    static Tienda t;
    return t;
}

void informar(benchmark::State& state, const pos::ResultadoImport& r) {
    state.counters["filas/s"] = benchmark::Counter(FILAS, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["insertados"] = r.insertados;
    state.counters["actualizados"] = r.actualizados;
    state.counters["errores"] = static_cast<double>(r.errores.size());
}

void BM_ImportarNuevo(benchmark::State& state) {
    Tienda& t = tienda();
    pos::ResultadoImport r;
    for (auto _ : state) {
        state.PauseTiming();
        t.nueva_base();
        state.ResumeTiming();
        r = t.importar();
    }
    informar(state, r);
}
BENCHMARK(BM_ImportarNuevo)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Reimportar(benchmark::State& state) {
    Tienda& t = tienda();
    t.nueva_base();
    t.importar();
    pos::ResultadoImport r;
    for (auto _ : state) r = t.importar();
    informar(state, r);
}
BENCHMARK(BM_Reimportar)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Reading and decoding alone, the part of an import before the database.
void BM_LeerArchivo(benchmark::State& state) {
    Tienda& t = tienda();
    for (auto _ : state) benchmark::DoNotOptimize(pos::leer_archivo_csv(t.csv));
    state.counters["filas/s"] = benchmark::Counter(FILAS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LeerArchivo)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
