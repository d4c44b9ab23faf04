#include "ui/catalogo/importar_csv_view.h"

#include "core/base/db.h"
#include "core/catalogo/csv_import.h"
#include "mostrador.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The twelve columns, ending in a line feed so that rows can be appended directly. Rows may stop
// early: "4;B;Fideos;-1" fills the first four only.
const char* const ENCABEZADO =
    "codigo_barras;codigo;descripcion;precio_unitario;precio_costo;stock;stock_minimo;precio_lista2;"
    "precio_lista3;fecha_vencimiento;departamento;proveedor\n";

// Every row of the tables an import writes, to compare two shops.
QString volcado(Db& db) {
    // Rows are ordered by id and the id is part of the dump, so two shops match only if they also
    // inserted in the same order. A null is written as NULL to tell it apart from an empty text.
    QString salida;
    for (const char* tabla : {"articulos", "departamentos", "proveedores"}) {
        salida += QLatin1String(tabla) + '\n';
        for (const Fila& f : db.query(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(tabla)))) {
            for (const QVariant& v : f) salida += (v.isNull() ? QStringLiteral("NULL") : v.toString()) + '|';
            salida += '\n';
        }
    }
    return salida;
}

// The table name is pasted into the SQL because a table cannot be a bound parameter, so pass
// literals only.
long long contar(Db& db, const char* tabla) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabla))).toLongLong();
}

// Reads the texts from the buttons as they are now, so a call after an import sees the list as
// rebuilt.
QStringList botones_departamento(POSApplication& w) {
    QStringList t;
    for (auto* b : ui(w).department_buttons) t << b->text();
    return t;
}

// What one run of the program left behind. `salida` is its exit code, or -1 if it timed out, did
// not start or crashed, a value no case expects.
struct Corrida {
    int salida;
    QString out, err;
};

// Runs a copy of the command-line importer placed in `carpeta`, its shop folder.
Corrida correr_importador(const QString& carpeta, const QString& csv) {
    const QString bin = QDir(carpeta).filePath("tolvane-importar-csv");
    // QFile::copy does not overwrite, so a second run in the same folder reuses the copy already
    // there.
    if (!QFile::exists(bin)) QFile::copy(QStringLiteral(TOLVANE_IMPORTAR_CSV), bin);
    QProcess p;
    p.start(bin, {csv});
    // False after 60 seconds, and also when the program could not start. Both give -1 with empty
    // texts, and the comparison of exit codes then fails.
    if (!p.waitForFinished(60000)) return {-1, {}, {}};
    // The exit code means something only after a normal exit, so a crash is turned into -1 here.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// One counter with its own temporary shop per test, so articles imported by one test are not there
// for the next.
struct ImportarCsv : ::testing::Test {
    std::unique_ptr<Mostrador> m;

    void SetUp() override {
        m = std::make_unique<Mostrador>();
        m->w->show();
        // A fatal failure here makes gtest skip the test body, so no test runs against a window
        // that is not on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
    }
    POSApplication& w() { return *m->w; }
    Db& db() { return w().conn(); }
    ScriptedPrompts& prompts() { return m->prompts; }

    // Opened as the shop does it: "Artículos" -> "Importar CSV…".
    ImportarCSVWindow* abrir() {
        // The & that marks a menu's shortcut letter is dropped before comparing, so moving the
        // shortcut does not break the search. If no text matches, nothing is triggered and the
        // lookup below ends in null.
        for (QAction* a : ui(w()).menus["Artículos"]->actions())
            if (QString(a->text()).remove('&') == u("Importar CSV…")) a->trigger();
        // The search goes through the main window's children at any depth. The visibility check
        // passes over an import window that was closed but still exists.
        for (auto* v : w().findChildren<ImportarCSVWindow*>())
            if (v->isVisible()) return v;
        return nullptr;
    }
    // Takes bytes and not a QString, so a case controls the exact encoding, BOM and line ends that
    // reach the importer.
    QString archivo(const QString& nombre, const QByteArray& bytes) {
        m->tienda.escribir(nombre, bytes);
        return QDir(m->tienda.dir()).filePath(nombre);
    }
    // Picks `ruta` in the chooser and imports it.
    bool importar(ImportarCSVWindow* v, const QString& ruta) {
        // Clearing comes first so that ultima() can only speak of this import. The path is queued
        // next because elegir_e_importar asks for it as it runs.
        prompts().limpiar();
        prompts().responder(ruta);
        return v->elegir_e_importar();
    }
};

}  // namespace

TEST_F(ImportarCsv, OpensFromTheMenuWithItsTextsAndCloses) {
    ImportarCSVWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(prompts().ultima(), nullptr);  // no longer "En desarrollo"
    EXPECT_EQ(v->windowTitle(), u("Importar artículos desde CSV"));
    EXPECT_EQ(v->size(), QSize(640, 560));
    EXPECT_EQ(v->minimumSize(), QSize(560, 480));
    EXPECT_EQ(v->windowModality(), Qt::ApplicationModal);
    // What a supplier's list needs: no internal code, its own words for the prices, the VAT rate.
    const QString instrucciones = v->instrucciones_label->text();
    EXPECT_TRUE(
        instrucciones.startsWith(u("El archivo debe estar separado por punto y coma (;) y codificado en UTF-8.")));
    // The label may break its lines anywhere; simplified() turns line breaks and runs of spaces
    // into one space, so a phrase is found however it is wrapped.
    for (const char* dice : {"Columnas obligatorias: codigo_barras, descripcion, precio_unitario (o precio_venta).",
                             "Opcionales: codigo, precio_costo (o costo)", "proveedor, iva.",
                             "Un artículo nuevo sin código toma su código de barras"})
        EXPECT_TRUE(instrucciones.simplified().contains(u(dice))) << dice;
    QStringList grupos;
    for (auto* g : v->findChildren<QGroupBox*>()) grupos << g->title();
    EXPECT_EQ(grupos, QStringList({"Formato esperado", "Resultado"}));
    EXPECT_EQ(v->plantilla_button->text(), u("Descargar plantilla…"));
    EXPECT_EQ(v->importar_button->text(), u("Elegir archivo e importar…"));
    EXPECT_EQ(v->cerrar_button->text(), "Cerrar");
    EXPECT_TRUE(v->resultado_text->isReadOnly());
    EXPECT_EQ(v->resultado_text->toPlainText(), "");

    QTest::mouseClick(v->cerrar_button, Qt::LeftButton);
    EXPECT_FALSE(v->isVisible());
}

TEST_F(ImportarCsv, TemplateIsSavedWhereChosenAndAWriteFailureIsReported) {
    ImportarCSVWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    const QString dir = m->tienda.dir();
    // An empty `tipo` marks the cancelled chooser, after which no box may appear. An empty
    // `archivo` skips the check of the saved file.
    struct Caso {
        const char* nombre;
        QVariant respuesta;  // invalid: the chooser was cancelled
        QString archivo;     // where the template must end up; empty: nowhere
        QString tipo, titulo, texto_empieza;
    };
    // The third case answers "/proveedor" and expects the file at "/proveedor.csv", with the box
    // naming the completed path and not the one typed. The last case names a folder that does not
    // exist, so the write itself fails.
    const Caso casos[] = {
        {"cancelado", QVariant(), {}, {}, {}, {}},
        {"nombre con extensión", dir + "/lista.csv", dir + "/lista.csv", "info", "Plantilla guardada",
         "Plantilla guardada en:\n" + dir + "/lista.csv"},
        {"sin extensión se agrega .csv", dir + "/proveedor", dir + "/proveedor.csv", "info", "Plantilla guardada",
         "Plantilla guardada en:\n" + dir + "/proveedor.csv"},
        {"carpeta inexistente",
         dir + "/no/existe.csv",
         {},
         "error",
         "Error al guardar",
         "No se pudo guardar la plantilla:\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        prompts().limpiar();
        prompts().responder(c.respuesta);
        v->descargar_plantilla();
        ASSERT_GE(prompts().llamadas.size(), 1u);
        const Llamada& elegir = prompts().llamadas.front();
        EXPECT_EQ(elegir.tipo, "save_file");
        EXPECT_EQ(elegir.titulo, "Guardar plantilla CSV");
        EXPECT_EQ(elegir.texto, "plantilla_articulos.csv");
        EXPECT_EQ(prompts().ultimos_filtros.value(0), "Archivos CSV (*.csv)");
        // Only the start of the second filter is checked; the pattern inside the brackets is left
        // open.
        EXPECT_TRUE(prompts().ultimos_filtros.value(1).startsWith("Todos los archivos ("));
        if (c.tipo.isEmpty()) {
            EXPECT_EQ(prompts().llamadas.size(), 1u);
            continue;
        }
        // Exactly two calls: the chooser, then one box. This is an ASSERT because the checks below
        // read the last call as that box.
        ASSERT_EQ(prompts().llamadas.size(), 2u);
        EXPECT_EQ(prompts().ultima()->tipo, c.tipo);
        EXPECT_EQ(prompts().ultima()->titulo, c.titulo);
        EXPECT_TRUE(prompts().ultima()->texto.startsWith(c.texto_empieza)) << prompts().ultima()->texto.toStdString();
        if (!c.archivo.isEmpty()) {
            QFile f(c.archivo);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The file is opened without text mode, so line ends are compared byte for byte. The
            // BOM is expected in the file but is not part of what generar_plantilla_csv returns.
            EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + generar_plantilla_csv().toUtf8());
        }
    }
    EXPECT_EQ(v->resultado_text->toPlainText(), "");  // saving a template imports nothing
}

// The window and tolvane-importar-csv, each on its own fresh shop, given the same
// file: the same summary (or failure message) and the same rows written.
TEST_F(ImportarCsv, SameResultAsTheCommandLineOnTheSameFile) {
    struct Caso {
        const char* nombre;
        // The literals are split after some accents because a hex escape takes as many hex digits
        // as follow: in "\xB3digo" the d would be read as part of the escape.
        QByteArray csv;
        // In these cases 0 means that no row was rejected, 3 that at least one was, even if none
        // was accepted, and 1 that the file was refused as a whole.
        int salida_programa;
        QString tipo, titulo, texto;  // the box the window shows after importing
    };
    // In the second case seven rows follow the header. Accepted: Yerba, the row without a code,
    // which takes its barcode 3, and Yerba nueva, which updates barcode 1. Rejected: the price -1,
    // the code A under another barcode, and the date 31/05/2027, where 2027-05-31 passes. The row
    // of bare separators counts as neither, hence 3 processed and 3 with errors. An update counts
    // as processed, so the 3 are rows and not different articles.
    const Caso casos[] = {
        {"todo aceptado, con BOM y CR LF",
         QByteArray("\xEF\xBB\xBF") + "C\xC3\xB3"
                                      "digo de Barras;C\xC3\xB3"
                                      "digo;Descripci\xC3\xB3n;Precio;Rubro\r\n"
                                      "1;A;Yerba;2500;Almac\xC3\xA9n\r\n"
                                      "2;B;\"Az\xC3\xBA"
                                      "car; 1kg\";900,50;ALMAC\xC3\x89N\r\n",
         0, "info", u("Importación completa"), u("Se procesaron 2 artículos correctamente.")},
        {"filas rechazadas entre aceptadas",
         QByteArray(ENCABEZADO) + "1;A;Yerba;2500;1800;24;6;2650;2800;2027-05-31;Almac\xC3\xA9n;Distribuidora\n"
                                  "3;;Sin c\xC3\xB3"
                                  "digo;10\n"
                                  ";;;;\n"
                                  "4;B;Fideos;-1\n"
                                  "1;A;Yerba nueva;2600\n"
                                  "5;A;Otro con el c\xC3\xB3"
                                  "digo de la yerba;10\n"
                                  "6;C;Vencido;10;;;;;;31/05/2027\n",
         3, "warning", u("Importación con observaciones"),
         u("Se procesaron 3 artículos. 3 fila(s) tuvieron errores (ver detalle en pantalla).")},
        {"la lista de un proveedor: sin códigos internos, con sus palabras",
         "codigo_barras;descripcion;precio_venta;costo\n7790001;Yerba 1kg;2500;1800\n7790002;Arroz;900,50;700\n", 0,
         "info", u("Importación completa"), u("Se procesaron 2 artículos correctamente.")},
        {"ninguna fila aceptada", QByteArray(ENCABEZADO) + "1;A;Yerba;0\n2;B;Arroz;x\n", 3, "warning", u("Sin cambios"),
         u("No se importó ningún artículo. Revisá el detalle de errores en pantalla.")},
        {"faltan columnas", "codigo;descripcion\nA;Arroz\n", 1, "error", u("No se pudo importar"),
         u("Faltan columnas obligatorias en el encabezado: codigo_barras, precio_unitario.")},
        {"archivo vacío", "", 1, "error", u("No se pudo importar"), u("El archivo está vacío.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new shop for each case, since rows left by an earlier one would turn inserts into
        // updates and change the summary.
        Mostrador ventana;
        auto* v = qobject_cast<ImportarCSVWindow*>(ventana.w->ventanas().open_importar_csv());
        ASSERT_NE(v, nullptr);
        ventana.tienda.escribir("lista.csv", c.csv);
        const QString ruta = QDir(ventana.tienda.dir()).filePath("lista.csv");
        ventana.prompts.responder(ruta);
        // The result is not checked here because the cases mix files that import with files that
        // are refused; the box and the rows tell them apart.
        v->elegir_e_importar();

        // The program writes to this second shop but reads the very file the window read, which
        // lies in the first shop's folder.
        TiendaTemporal programa;
        const Corrida corrida = correr_importador(programa.dir(), ruta);
        EXPECT_EQ(corrida.salida, c.salida_programa) << corrida.err.toStdString();
        // The program ends what it prints with a line feed; the window shows the text alone.
        const QString impreso = c.salida_programa == 1 ? corrida.err : corrida.out;
        EXPECT_EQ(v->resultado_text->toPlainText() + '\n', impreso);

        ASSERT_NE(ventana.prompts.ultima(), nullptr);
        EXPECT_EQ(ventana.prompts.ultima()->tipo, c.tipo);
        EXPECT_EQ(ventana.prompts.ultima()->titulo, c.titulo);
        EXPECT_EQ(ventana.prompts.ultima()->texto, c.texto);

        Db db(programa.db_path());
        // For refused files this compares two shops that should both be as they were created.
        EXPECT_EQ(volcado(ventana.w->conn()), volcado(db));
        EXPECT_FALSE(ventana.w->conn().en_transaccion());
    }
}

TEST_F(ImportarCsv, UnreadableOrNonUtf8FilesImportNothing) {
    ImportarCSVWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    struct Caso {
        const char* nombre;
        QVariant respuesta;
        QString titulo, texto_empieza;  // empty: no box at all
    };
    // The files are written while this table is built, before the loop starts. In the Windows-1252
    // one, é is the single byte E9, which UTF-8 reads as the start of a longer sequence; the
    // semicolon after it cannot continue one, so decoding fails.
    const Caso casos[] = {
        {"elección cancelada", QVariant(), {}, {}},
        {"Windows-1252", archivo("latin1.csv", "codigo_barras;codigo;descripcion;precio\n1;A;Caf\xE9;5\n"),
         u("Codificación no válida"),
         u("El archivo no está en UTF-8. Guardalo desde Excel como «CSV UTF-8 (delimitado por comas)» y volvé a "
           "intentar.")},
        {"archivo inexistente", QDir(m->tienda.dir()).filePath("no_existe.csv"), u("Error al leer"),
         u("No se pudo leer el archivo:\n")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        prompts().limpiar();
        prompts().responder(c.respuesta);
        EXPECT_FALSE(v->elegir_e_importar());
        EXPECT_EQ(prompts().llamadas.front().tipo, "open_file");
        EXPECT_EQ(prompts().llamadas.front().titulo, "Elegir archivo CSV");
        if (c.titulo.isEmpty()) {
            // The one call is the chooser itself: cancelling is not an error and shows no box.
            EXPECT_EQ(prompts().llamadas.size(), 1u);
        } else {
            ASSERT_EQ(prompts().llamadas.size(), 2u);
            EXPECT_EQ(prompts().ultima()->tipo, "error");
            EXPECT_EQ(prompts().ultima()->titulo, c.titulo);
            EXPECT_TRUE(prompts().ultima()->texto.startsWith(c.texto_empieza))
                << prompts().ultima()->texto.toStdString();
        }
        // The window is shared by the cases, so this also shows that no earlier case left text
        // behind.
        EXPECT_EQ(v->resultado_text->toPlainText(), "");
        EXPECT_EQ(contar(db(), "articulos"), 0);
    }
}

TEST_F(ImportarCsv, KeyboardImportRefreshesTheCounterDepartmentsAndLeavesTheWindowReady) {
    ImportarCSVWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    QApplication::setActiveWindow(v);
    // Qt gives keyboard focus only inside the active window; without this wait focusWidget() below
    // could still be null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(v));
    // The starting point: without it, finding the button after the import would not prove that the
    // import added it.
    EXPECT_FALSE(botones_departamento(w()).contains("Bebidas"));

    prompts().responder(
        archivo("bebidas.csv", "ean;cod;detalle;precio_venta;categoria\n779;GAS;Gaseosa;1500;Bebidas\n"));
    ASSERT_EQ(QApplication::focusWidget(), v->importar_button);
    // Return goes to the focused button, so the import starts through the same path a user takes
    // and not by a direct call.
    QTest::keyClick(v->importar_button, Qt::Key_Return);

    EXPECT_EQ(prompts().ultima()->titulo, u("Importación completa"));
    EXPECT_EQ(v->resultado_text->toPlainText(),
              u("Artículos insertados:   1\nArtículos actualizados: 0\nDepartamentos creados:  1\n"
                "Filas con error:        0"));
    EXPECT_TRUE(botones_departamento(w()).contains("Bebidas"));
    EXPECT_TRUE(v->importar_button->isEnabled());
    // The wait cursor must not outlive the import.
    EXPECT_NE(v->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(QApplication::focusWidget(), v->importar_button);  // Enter again picks the next file

    // A second import in the same window updates what the first inserted.
    EXPECT_TRUE(importar(v, archivo("bebidas2.csv", "ean;cod;detalle;precio_venta\n779;GAS;Gaseosa 2 l;1700\n")));
    // Same barcode 779, so the row counts as updated and not inserted, and the new description
    // replaces the old one.
    EXPECT_TRUE(
        v->resultado_text->toPlainText().startsWith(u("Artículos insertados:   0\nArtículos actualizados: 1\n")));
    EXPECT_EQ(db().scalar("SELECT descripcion FROM articulos WHERE codigo_barras = '779'").toString(), "Gaseosa 2 l");

    QTest::keyClick(v, Qt::Key_Escape);
    EXPECT_FALSE(v->isVisible());
}

TEST_F(ImportarCsv, ADatabaseFailureStopsTheImportAtItsLineAndTheSameFileCompletesIt) {
    // The department table refuses new rows, as a full disk or a lost share would.
    pos::test::hacer_fallar(db(), "sin_departamentos", "departamentos", "INSERT");
    ImportarCSVWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    const QString ruta = archivo("lista.csv",
                                 "codigo_barras;codigo;descripcion;precio;departamento\n"
                                 "1;A;Arroz;5;\n"
                                 "2;B;Gaseosa;9;Bebidas\n");

    // True although nothing was stored: it says the import ran, not that it finished. The outcome
    // is in the box and the text.
    EXPECT_TRUE(importar(v, ruta));
    // Both rows were one unit of work: it stopped at its first line and nothing stays.
    EXPECT_TRUE(v->resultado_text->toPlainText().contains(
        u("La importación se interrumpió en la línea 2: la base de datos informó un error (el detalle quedó en "
          "pos.log).")))
        << v->resultado_text->toPlainText().toStdString();
    ASSERT_NE(prompts().ultima(), nullptr);
    EXPECT_EQ(prompts().ultima()->tipo, "error");
    EXPECT_EQ(prompts().ultima()->titulo, u("Importación interrumpida"));
    EXPECT_TRUE(prompts().ultima()->texto.startsWith(u("La importación se detuvo en la línea 2:")));
    EXPECT_FALSE(prompts().ultima()->texto.contains(u("disk I/O")));  // the engine's words go to the log
    // A transaction left open would keep the retry below from starting clean.
    EXPECT_FALSE(db().en_transaccion());
    EXPECT_EQ(contar(db(), "articulos"), 0);
    EXPECT_TRUE(v->importar_button->isEnabled());

    // With the table accepting rows again, the same file goes in whole. The count of 2 shows that
    // the interrupted run left nothing to repeat.
    pos::test::quitar_falla(db(), "sin_departamentos");
    EXPECT_TRUE(importar(v, ruta));
    EXPECT_EQ(contar(db(), "articulos"), 2);
    EXPECT_EQ(prompts().ultima()->titulo, u("Importación completa"));
}
