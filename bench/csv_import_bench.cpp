// Loading a catalogue of 100 000 articles from a CSV file:
//   BM_ImportarConSqlite3 the reference: the sqlite3 shell's .import of the same file into a new table
//   BM_ImportarNuevo     first import into an empty shop (every row inserted)
//   BM_Reimportar        the same file again (every row matched, nothing to change)
//   BM_ReimportarPrecios a supplier's new price list: every row's sale and cost prices changed
//   BM_SueloSqlite       the same valid rows moved by SQLite alone into an empty shop's table
//   BM_LeerArchivo       reading and decoding the file alone
// The imports and the floor report "veces_cli": their time over the shell's, each pass
// measured right after a run of the shell.
// Each pass reads the file from disk and imports it in one transaction. The
// file has 8 departments and 5 suppliers written in mixed case, and about one
// row in a hundred is bad (negative stock, bad date, missing code).
// Run: ./build/bin/bench_csv_import   (rows per second in the "filas/s" column)
#include "core/base/apertura.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/base/indices.h"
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

// The file: `FILAS` data rows, their prices raised by `aumento`; returns how many are bad
// (about one in a hundred, the same rows whatever the prices).
int generar_csv(const QString& ruta, int aumento = 0) {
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
                      7790000000000LL + i, codigo, i, 100 + i % 900 + aumento, 60 + i % 500 + aumento, stock,
                      110 + i % 900, 120 + i % 900, (i % 5 == 0) ? "" : fecha, deptos[i % 9], provs[i % 6]);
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
    QString csv_precios = QDir(dir.path()).filePath("precios.csv");

    Tienda() {
        generar_csv(csv);
        generar_csv(csv_precios, 7);
    }

    void nueva_base() {
        db.reset();
        QFile::remove(db_path);
        db = pos::abrir_tienda(pos::AppPaths::desde(dir.path())).db;
    }
    pos::ResultadoImport importar(const QString& archivo) {
        return pos::importar_csv_utf8(*db, pos::leer_archivo_csv_utf8(archivo));
    }
    pos::ResultadoImport importar() { return importar(csv); }
};

Tienda& tienda() {
    static Tienda t;
    return t;
}

using Reloj = std::chrono::steady_clock;

double ms_desde(Reloj::time_point inicio) {
    return std::chrono::duration<double, std::milli>(Reloj::now() - inicio).count();
}

// One run of the sqlite3 shell's import of the file into a new file: its time in ms, or a
// negative number when the shell is missing or failed.
double ms_de_cli(Tienda& t) {
    const QString destino = QDir(t.dir.path()).filePath("cli.db");
    QFile::remove(destino);
    const auto inicio = Reloj::now();
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"), {destino, QStringLiteral(".mode csv"), QStringLiteral(".separator ;"),
                                          QStringLiteral(".import '%1' articulos").arg(t.csv)});
    if (!cli.waitForFinished(-1) || cli.exitCode() != 0) return -1;
    return ms_desde(inicio);
}

void BM_ImportarConSqlite3(benchmark::State& state) {
    Tienda& t = tienda();
    for (auto _ : state) {
        if (ms_de_cli(t) < 0) return state.SkipWithError("sqlite3 no está instalado o no pudo importar el archivo");
    }
}
BENCHMARK(BM_ImportarConSqlite3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A case against the shell: each pass of the case follows a run of the shell's import, out of
// the case's time, so that both meet the same moment of a machine whose speed drifts;
// "veces_cli" is the case's total over the shell's.
struct ContraCli {
    benchmark::State& state;
    Tienda& t;
    double ms = 0;
    double ms_cli = 0;

    // Before each pass, with the timing paused.
    void medir_cli() {
        const double m = ms_de_cli(t);
        if (m < 0) ms_cli = -1;
        else if (ms_cli >= 0) ms_cli += m;
    }
    ~ContraCli() {
        if (ms_cli > 0) state.counters["veces_cli"] = ms / ms_cli;
    }
};

void informar(benchmark::State& state, const pos::ResultadoImport& r) {
    state.counters["filas/s"] = benchmark::Counter(FILAS, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["insertados"] = r.insertados;
    state.counters["actualizados"] = r.actualizados;
    state.counters["errores"] = static_cast<double>(r.errores.size());
}

void BM_ImportarNuevo(benchmark::State& state) {
    Tienda& t = tienda();
    pos::ResultadoImport r;
    ContraCli medida{state, t};
    for (auto _ : state) {
        state.PauseTiming();
        medida.medir_cli();
        t.nueva_base();
        state.ResumeTiming();
        const auto inicio = Reloj::now();
        r = t.importar();
        medida.ms += ms_desde(inicio);
    }
    informar(state, r);
}
BENCHMARK(BM_ImportarNuevo)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The file imported once, then again at every pass: `otra` alternates with it (so that
// every pass changes what the other left), or nothing is given and the same file repeats.
void reimportar(benchmark::State& state, const QString* otra) {
    Tienda& t = tienda();
    t.nueva_base();
    t.importar();
    pos::ResultadoImport r;
    ContraCli medida{state, t};
    bool alternar = otra != nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        medida.medir_cli();
        state.ResumeTiming();
        const auto inicio = Reloj::now();
        r = t.importar(alternar ? *otra : t.csv);
        medida.ms += ms_desde(inicio);
        if (otra) alternar = !alternar;
    }
    informar(state, r);
}

void BM_Reimportar(benchmark::State& state) { reimportar(state, nullptr); }
BENCHMARK(BM_Reimportar)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The two lists in turn, so that every pass changes the prices of every article.
void BM_ReimportarPrecios(benchmark::State& state) { reimportar(state, &tienda().csv_precios); }
BENCHMARK(BM_ReimportarPrecios)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// What SQLite alone needs to put the file's valid rows in an empty shop's catalogue: the
// shell's import of the file, then one INSERT … SELECT into the shop's own table, with
// departments and suppliers by name and the secondary indexes built once at the end as a
// first load does. No row is read, checked or reported by the program here: this is the
// table's own cost (its AUTOINCREMENT, its unique barcode and code, its indexes).
const char* const SQL_SUELO = R"(
INSERT INTO departamentos (nombre)
    SELECT min(departamento) FROM origen.filas WHERE departamento <> '' GROUP BY lower(departamento);
INSERT INTO proveedores (nombre)
    SELECT min(proveedor) FROM origen.filas WHERE proveedor <> '' GROUP BY lower(proveedor);
INSERT INTO articulos (codigo, descripcion, precio_costo, precio_unitario, stock, stock_minimo, departamento_id,
                       proveedor_id, fecha_vencimiento, precio_lista2, precio_lista3, codigo_barras, iva)
    SELECT f.codigo, f.descripcion, CAST(f.precio_costo AS REAL), CAST(replace(f.precio_unitario, ',', '.') AS REAL),
           CAST(f.stock AS REAL), CAST(f.stock_minimo AS REAL), d.id, p.id, NULLIF(f.fecha_vencimiento, ''),
           CAST(f.precio_lista2 AS REAL), CAST(f.precio_lista3 AS REAL), f.codigo_barras, 21.0
    FROM origen.filas f
    LEFT JOIN departamentos d ON d.nombre = f.departamento COLLATE NOCASE
    LEFT JOIN proveedores p ON p.nombre = f.proveedor COLLATE NOCASE
    WHERE f.codigo <> '' AND f.stock NOT LIKE '-%'
      AND (f.fecha_vencimiento = '' OR f.fecha_vencimiento LIKE '____-__-__')
    ORDER BY f.rowid;
)";

void BM_SueloSqlite(benchmark::State& state) {
    Tienda& t = tienda();
    const QString origen = QDir(t.dir.path()).filePath("suelo.db");
    QFile::remove(origen);
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"),
              {origen,
               QStringLiteral("CREATE TABLE filas (codigo_barras, codigo, descripcion, precio_unitario, precio_costo, "
                              "stock, stock_minimo, precio_lista2, precio_lista3, fecha_vencimiento, departamento, "
                              "proveedor)"),
               QStringLiteral(".mode csv"), QStringLiteral(".separator ;"),
               QStringLiteral(".import --skip 1 '%1' filas").arg(t.csv)});
    if (!cli.waitForFinished(-1) || cli.exitCode() != 0) {
        state.SkipWithError("sqlite3 no está instalado o no pudo importar el archivo");
        return;
    }
    ContraCli medida{state, t};
    for (auto _ : state) {
        state.PauseTiming();
        medida.medir_cli();
        t.nueva_base();
        t.db->exec(QStringLiteral("ATTACH DATABASE ?1 AS origen"), {origen});
        state.ResumeTiming();
        const auto inicio = Reloj::now();
        {
            const pos::Db::CacheAmpliada cache(*t.db);
            pos::Transaccion tx(*t.db, pos::Transaccion::Modo::inmediata);
            pos::quitar_indices_articulos(*t.db);
            t.db->exec_script(QString::fromUtf8(SQL_SUELO));
            pos::crear_indices_articulos(*t.db);
            tx.commit();
        }
        medida.ms += ms_desde(inicio);
        state.PauseTiming();
        t.db->exec(QStringLiteral("DETACH DATABASE origen"));
        state.ResumeTiming();
    }
    state.counters["insertados"] = t.db->scalar(QStringLiteral("SELECT count(*) FROM articulos")).toDouble();
}
BENCHMARK(BM_SueloSqlite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Reading and decoding alone, the part of an import before the database.
void BM_LeerArchivo(benchmark::State& state) {
    Tienda& t = tienda();
    for (auto _ : state) benchmark::DoNotOptimize(pos::leer_archivo_csv_utf8(t.csv));
    state.counters["filas/s"] = benchmark::Counter(FILAS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LeerArchivo)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
