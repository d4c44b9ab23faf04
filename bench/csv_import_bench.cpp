// Loading a catalogue of 100 000 articles from a CSV file:
//   BM_ImportarConSqlite3 the floor: the sqlite3 shell's .import of the same file into a new table
//   BM_ImportarNuevo     first import into an empty shop (every row inserted)
//   BM_Reimportar        the same file again (every row updated)
// Both imports report "veces_cli": their mean time over the shell's, measured in the same run.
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
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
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
    pos::ResultadoImport importar() { return pos::importar_csv_utf8(*db, pos::leer_archivo_csv_utf8(csv)); }
};

Tienda& tienda() {
    static Tienda t;
    return t;
}

using Reloj = std::chrono::steady_clock;

double ms_desde(Reloj::time_point inicio) {
    return std::chrono::duration<double, std::milli>(Reloj::now() - inicio).count();
}

// Mean time of the sqlite3 shell's import, for the imports to compare with.
double ms_cli = 0;

void BM_ImportarConSqlite3(benchmark::State& state) {
    Tienda& t = tienda();
    const QString destino = QDir(t.dir.path()).filePath("cli.db");
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(destino);
        state.ResumeTiming();
        const auto inicio = Reloj::now();
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"), {destino, QStringLiteral(".mode csv"), QStringLiteral(".separator ;"),
                                              QStringLiteral(".import '%1' articulos").arg(t.csv)});
        if (!cli.waitForFinished(-1) || cli.exitCode() != 0) {
            state.SkipWithError("sqlite3 no está instalado o no pudo importar el archivo");
            return;
        }
        total += ms_desde(inicio);
    }
    ms_cli = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ImportarConSqlite3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void comparar_con_cli(benchmark::State& state, double ms_total) {
    if (ms_cli > 0) state.counters["veces_cli"] = ms_total / static_cast<double>(state.iterations()) / ms_cli;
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
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.nueva_base();
        state.ResumeTiming();
        const auto inicio = Reloj::now();
        r = t.importar();
        total += ms_desde(inicio);
    }
    informar(state, r);
    comparar_con_cli(state, total);
}
BENCHMARK(BM_ImportarNuevo)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Reimportar(benchmark::State& state) {
    Tienda& t = tienda();
    t.nueva_base();
    t.importar();
    pos::ResultadoImport r;
    double total = 0;
    for (auto _ : state) {
        const auto inicio = Reloj::now();
        r = t.importar();
        total += ms_desde(inicio);
    }
    informar(state, r);
    comparar_con_cli(state, total);
}
BENCHMARK(BM_Reimportar)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Reading and decoding alone, the part of an import before the database.
void BM_LeerArchivo(benchmark::State& state) {
    Tienda& t = tienda();
    for (auto _ : state) benchmark::DoNotOptimize(pos::leer_archivo_csv_utf8(t.csv));
    state.counters["filas/s"] = benchmark::Counter(FILAS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LeerArchivo)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
