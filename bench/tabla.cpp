// Reads the JSON files the benchmarks wrote (--benchmark_out) and prints one table: what was
// measured, the wall-clock figure, the processor time, the goal and whether the figure holds
// it. A case without a goal here is still shown, with "—" as its goal; a new benchmark
// gets its goal by adding a line to METAS.
// Run: bench_tabla resultados/*.json
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

// One goal for a benchmark, and one row of the table for each run it matches. The entries are
// filled by position, so one that sets unidad must also write contador and cpu before it, with
// nullptr when it has none, as the "veces_nueva" entries do.
struct Meta {
    const char* nombre;              // benchmark name, or a prefix ending in "/"
    const char* descripcion;         // empty: the benchmark's own label
    // The limit is exclusive and is compared in milliseconds, or in the counter's own unit when
    // contador is set.
    double limite;                   // 0: no goal
    const char* contador = nullptr;  // a counter instead of the time in ms
    const char* cpu = nullptr;       // a counter with the processor time, when not the benchmark's own
    const char* unidad = "MB";       // the counter's unit
};

// Every entry that matches a run adds a row, in the order written here. That is why the indented
// descriptions stand right after the entry they detail. The counter names must equal the keys in
// the JSON, since they are looked up there as they stand.
const Meta METAS[] = {
    {"BM_ArranqueHastaLogin", "Arranque hasta el ingreso (proceso nuevo, tienda de un año)", 150, nullptr,
     "cpu_proceso_ms"},
    {"BM_ArranqueTiendaNueva", "Arranque hasta el ingreso, tienda recién creada", 0},
    {"BM_ArranqueTrasSigterm", "Arranque tras detener la caja con SIGTERM (tienda de un año)", 0},
    {"BM_ArranqueTrasSigterm", "  en veces el de la tienda recién creada", 1.3, "veces_nueva", nullptr, "×"},
    {"BM_ArranqueTrasKill9", "Arranque tras matar la caja con kill -9 (tienda de un año)", 0},
    {"BM_ArranqueTrasKill9", "  en veces el de la tienda recién creada", 1.3, "veces_nueva", nullptr, "×"},
    {"BM_RevisionArchivo", "  del arranque: revisión del archivo (cabecera, tamaño, esquema, ajustes)", 0},
    {"BM_MemoriaResidente", "Memoria residente tras el arranque", 150, "rss_arranque_mb"},
    {"BM_MemoriaResidente", "Memoria residente con la búsqueda de artículos abierta (100 000)", 150, "rss_busqueda_mb"},
    {"BM_MemoriaResidente", "Memoria residente con la gestión de artículos abierta (100 000)", 150, "rss_gestion_mb"},
    {"BM_EscaneoAlCarrito", "Escaneo hasta la línea del carrito con totales (100 000 artículos)", 0.05},
    {"BM_EscaneoConPromociones", "  el mismo escaneo con 500 promociones vigentes que no lo tocan", 0.05},
    {"BM_FiltroBusqueda", "Tecla en la búsqueda de artículos (100 000 filas)", 3},
    {"BM_EscaneoBalanza", "Escaneo de una etiqueta de balanza", 0.1},
    {"BM_EsperaYRetomar", "Poner en espera y retomar una venta de 50 líneas (hasta el disco)", 5},
    {"BM_GuardarCarrito", "  la copia de una venta de 50 líneas en curso, tras un cambio", 0},
    {"BM_RegistrarVenta/0", "Registrar una venta de 4 líneas en efectivo (todo, hasta el disco)", 5},
    {"BM_RegistrarVenta/1", "Registrar una venta de 4 líneas a cuenta corriente", 5},
    {"BM_RegistrarVenta/2", "Registrar una venta pagada de tres maneras (cuenta, crédito en 3 cuotas, efectivo)", 5},
    {"BM_PromocionesCarrito", "Promociones de un carrito de 50 líneas con 500 vigentes, tras un escaneo", 1},
    {"BM_RegistrarNotaCredito", "Registrar una nota de crédito de una línea (todo, hasta el disco)", 5},
    {"BM_TicketPdf", "Ticket PDF de una venta de 20 líneas", 5},
    {"BM_TicketTexto", "Ticket de texto de una venta de 20 líneas", 1},
    {"BM_EscrituraSincronizada", "  referencia: 4 KiB escritos y sincronizados al disco", 0},
    {"BM_ResumenZ", "Resumen Z de una caja con 2 000 ventas", 50},
    {"BM_HistorialArticulo", "", 50},
    {"BM_EscaneoRecuento", "", 2},
    {"BM_AplicarRecuento", "", 5000},
    {"BM_AbrirGestionArticulos", "Abrir la gestión de artículos (100 000 artículos)", 150},
    {"BM_TecleoBusquedaArticulos", "Tecla en la búsqueda de la gestión de artículos", 50},
    {"BM_ConsultaListaArticulos/0", "Consulta de la lista de artículos, sin filtro", 0},
    {"BM_ConsultaListaArticulos/1", "Consulta de la lista de artículos, \"a\"", 0},
    {"BM_ConsultaListaArticulos/2", "Consulta de la lista de artículos, \"yerba\"", 0},
    {"BM_Tab/", "", 500},
    {"BM_ServidorEscaneo", "Servidor PostgreSQL: artículo por código (100 000 artículos)", 1},
    {"BM_ServidorVenta", "Servidor PostgreSQL: registrar una venta de 4 líneas", 10},
    {"BM_ServidorTab/", "", 1000},
    {"BM_ExportarCsv", "", 1000},
    {"BM_Auditoria/", "", 200},
    {"BM_HojaMilArticulos", "Hoja de 1 000 etiquetas, 1 000 artículos", 100},
    {"BM_HojaCienPorDiez", "Hoja de 1 000 etiquetas, 100 artículos × 10", 100},
    {"BM_GuardarMilArticulos", "Hoja de 1 000 etiquetas guardada en disco", 100},
    {"BM_ImportarConSqlite3", "  referencia: .import del mismo CSV con el shell sqlite3", 0},
    {"BM_ImportarNuevo", "Importar un CSV de 100 000 filas en una tienda vacía", 1000},
    {"BM_ImportarNuevo", "  la misma importación, en veces el .import de sqlite3", 1.5, "veces_cli", nullptr, "×"},
    {"BM_Reimportar", "Reimportar el mismo CSV (100 000 filas, sin cambios)", 1000},
    {"BM_Reimportar", "  la misma reimportación, en veces el .import de sqlite3", 1.5, "veces_cli", nullptr, "×"},
    {"BM_ReimportarPrecios", "Reimportar con precios nuevos (100 000 artículos cambian)", 1000},
    {"BM_ReimportarPrecios", "  la misma reimportación, en veces el .import de sqlite3", 1.5, "veces_cli", nullptr,
     "×"},
    {"BM_SueloSqlite", "  referencia: las mismas filas válidas, solo SQLite, en la tabla de la tienda", 0},
    {"BM_SueloSqlite", "    ese mínimo, en veces el .import de sqlite3", 0, "veces_cli", nullptr, "×"},
    {"BM_LeerArchivo", "Leer y decodificar ese CSV", 0},
};

// A printed row, already turned into text: the column widths are measured on these strings, so all
// formatting has to be done before a row is stored.
struct Fila {
    QString caso;
    QString medido;
    QString cpu;
    QString meta;
    QString cumple;
};

// Brings a time to milliseconds from the unit its JSON record states: 2 500 000 "ns" gives 2.5.
// "ms", a missing unit or an unknown one leaves the number as it came.
double en_ms(double valor, const QString& unidad) {
    if (unidad == QLatin1String("ns")) return valor / 1e6;
    if (unidad == QLatin1String("us")) return valor / 1e3;
    if (unidad == QLatin1String("s")) return valor * 1e3;
    return valor;
}

// Keeps more decimals the smaller the figure, so that fast cases stay readable: 0.0312 prints as
// "0.0312 ms", 4.567 as "4.57 ms" and 123.44 as "123.4 ms". A negative value falls in the first
// format.
QString cifra(double v, const char* unidad) {
    const char* formato = v < 0.1 ? "%.4f %s" : v < 10 ? "%.2f %s" : "%.1f %s";
    return QString::asprintf(formato, v, unidad);
}

// Writes the goal as "< 150 ms" when it is a whole number of at least 1, and otherwise in its
// short form, as in "< 1.3 ×". The "<" is literal: main demands a value strictly below the goal.
QString limite(double v, const char* unidad) {
    const bool entero = v >= 1 && v == static_cast<double>(static_cast<long long>(v));
    // The shortest text that reads back as the goal (0.05 stays 0.05, not 0.1).
    return QStringLiteral("< ") + (entero ? QString::asprintf("%.0f %s", v, unidad)
                                          : QString::asprintf("%s %s", qPrintable(QString::number(v, 'g', 6)), unidad));
}

// Without a final "/" the names must be equal, so "BM_Reimportar" doesn't also catch
// "BM_ReimportarPrecios". With it, the entry covers every case under that prefix: "BM_Tab/" takes
// whatever follows the slash.
bool coincide(const Meta& m, const QString& nombre) {
    const QString n = QString::fromUtf8(m.nombre);
    return n.endsWith('/') ? nombre.startsWith(n) : nombre == n;
}

}  // namespace

// Works in two passes, because no row can be printed until the widest text of each column is
// known: first it gathers the rows of all the files, then it measures and prints. The exit code is
// 1 when a file can't be opened, before any table is printed; missed goals are reported in the
// text and still return 0.
int main(int argc, char** argv) {
    std::vector<Fila> filas;
    int fallan = 0;
    for (int i = 1; i < argc; ++i) {
        QFile f(QString::fromLocal8Bit(argv[i]));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "No se pudo leer %s\n", argv[i]);
            return 1;
        }
        // Qt returns empty values for text that isn't JSON or lacks the "benchmarks" key, so such
        // a file adds no rows and raises no error.
        const QJsonArray corridas = QJsonDocument::fromJson(f.readAll()).object().value("benchmarks").toArray();
        for (const QJsonValue& v : corridas) {
            const QJsonObject b = v.toObject();
            // With repetitions, Google Benchmark also writes records for the mean, the median and
            // the like. They are skipped, and each single repetition gets a row of its own.
            if (b.value("run_type").toString() == QLatin1String("aggregate")) continue;
            // Fixed iteration counts show up in the name ("/iterations:5", "/manual_time"): not part of the case.
            const QString nombre =
                b.value("name").toString().remove(QRegularExpression("/(iterations:\\d+|manual_time|real_time)"));
            const QString etiqueta = b.value("label").toString();
            const double ms = en_ms(b.value("real_time").toDouble(), b.value("time_unit").toString());
            bool con_meta = false;
            // There is no break on a match: BM_MemoriaResidente has three entries, each reading
            // another counter of the same run, and gives three rows.
            for (const Meta& m : METAS) {
                if (!coincide(m, nombre)) continue;
                con_meta = true;
                QString caso = QString::fromUtf8(m.descripcion);
                // The label, or failing that the name, tells apart the cases that share one prefix
                // entry.
                if (caso.isEmpty()) caso = etiqueta.isEmpty() ? nombre : etiqueta;
                double valor = ms;
                const char* unidad = "ms";
                if (m.contador) {
                    // A missing counter reads as -1, not 0, because 0 would pass any "less than"
                    // goal.
                    valor = b.value(m.contador).toDouble(-1);
                    unidad = m.unidad;
                }
                QString cpu = QStringLiteral("—");
                // A counter's row shows no processor time. For the others, a counter named in cpu
                // is taken as milliseconds already, while the benchmark's own cpu_time is
                // converted from its unit.
                if (!m.contador)
                    cpu = cifra(m.cpu ? b.value(m.cpu).toDouble()
                                      : en_ms(b.value("cpu_time").toDouble(), b.value("time_unit").toString()),
                                "ms");
                Fila fila{caso, cifra(valor, unidad), cpu, QStringLiteral("—"), QStringLiteral("—")};
                if (m.limite > 0) {
                    fila.meta = limite(m.limite, unidad);
                    // The first test turns down the -1 of a missing counter. A value equal to the
                    // goal doesn't meet it: 5 against "< 5 ms" is "NO".
                    const bool cumple = valor >= 0 && valor < m.limite;
                    fila.cumple = cumple ? QStringLiteral("sí") : QStringLiteral("NO");
                    // Adds 1 when the goal is missed. It counts rows, so one run can add several.
                    fallan += !cumple;
                }
                filas.push_back(fila);
            }
            // No entry matched: the row shows the full name with the label in brackets, which is
            // the name a new line in METAS would need.
            if (!con_meta) {
                const QString caso = etiqueta.isEmpty() ? nombre : nombre + QStringLiteral(" (") + etiqueta + ')';
                const double cpu = en_ms(b.value("cpu_time").toDouble(), b.value("time_unit").toString());
                filas.push_back({caso, cifra(ms, "ms"), cifra(cpu, "ms"), QStringLiteral("—"), QStringLiteral("—")});
            }
        }
    }

    // Widths in code points, so that accented letters line up.
    auto ancho = [](const QString& s) { return int(s.toUcs4().size()); };
    // Pads with spaces to n code points, on the left when derecha is true. A text longer than n is
    // left whole.
    auto relleno = [&](const QString& s, int n, bool derecha) {
        const QString blancos(std::max(0, n - ancho(s)), ' ');
        return derecha ? blancos + s : s + blancos;
    };
    const Fila titulos{QStringLiteral("Caso"), QStringLiteral("Medido"), QStringLiteral("CPU"), QStringLiteral("Meta"),
                       QStringLiteral("Cumple")};
    // The widths start from the headings, so a column is at least as wide as its title. The last
    // column needs no measuring: "Cumple" has 6 letters and its values are shorter.
    int a0 = ancho(titulos.caso), a1 = ancho(titulos.medido), a2 = ancho(titulos.cpu), a3 = ancho(titulos.meta);
    for (const Fila& f : filas) {
        a0 = std::max(a0, ancho(f.caso)), a1 = std::max(a1, ancho(f.medido));
        a2 = std::max(a2, ancho(f.cpu)), a3 = std::max(a3, ancho(f.meta));
    }
    // The five texts go in one call to arg, which replaces them all at once, so a "%1" inside a
    // label would be printed as it is.
    auto imprimir = [&](const Fila& f) {
        const QString linea =
            QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                .arg(relleno(f.caso, a0, false), relleno(f.medido, a1, true), relleno(f.cpu, a2, true),
                     relleno(f.meta, a3, true), relleno(f.cumple, 6, false));
        std::printf("%s\n", linea.toUtf8().constData());
    };
    imprimir(titulos);
    // The Markdown rule under the headings. Each column spans its width plus the two spaces around
    // it; where a colon marks right alignment it takes the place of one dash. A width of 8 gives 9
    // dashes and ":".
    std::printf("%s\n", QStringLiteral("|%1|%2:|%3:|%4:|%5|")
                            .arg(QString(a0 + 2, '-'), QString(a1 + 1, '-'), QString(a2 + 1, '-'), QString(a3 + 1, '-'),
                                 QString(8, '-'))
                            .toUtf8()
                            .constData());
    for (const Fila& f : filas) imprimir(f);
    if (fallan) std::printf("\n%d caso(s) no cumplen su meta.\n", fallan);
    return 0;
}
