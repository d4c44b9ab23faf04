/*
 * Drives the shelf-label window with simulated clicks and keys over a temporary shop, then checks
 * the list, the marks, the prompts and the HTML sheet written to disk. The fixture seeds four
 * articles whose barcodes cover valid, missing and wrong-digit cases, and its helpers turn list
 * rows into mouse events and model cells into text. An answer to a prompt is queued before the
 * action that asks for it, and what was shown is read back from the same object afterwards. Marks
 * belong to articles rather than rows, so several tests change the filter between marking and
 * printing.
 */
#include "ui/catalogo/etiquetas_view.h"

#include "core/base/db.h"
#include "core/catalogo/etiquetas.h"
#include "mostrador.h"
#include "ui/catalogo/articulos_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

// Appends the computed check digit to twelve digits. With weights 1 and 3 alternating from the
// left, 779000111222 sums to 56, so the digit is 4 and the code 7790001112224; Lavandina's
// 7790001112223 differs from it only in that last digit.
QString ean(const QString& doce) { return doce + calcular_digito_ean13(doce); }

struct Etiquetas : ::testing::Test {
    // Left empty here and built in SetUp, because the seeding lambda writes the ids declared
    // below. Built at this point instead, it would run before their initialisers, which would then
    // reset them to 0.
    std::unique_ptr<Mostrador> m;
    int almacen = 0, limpieza = 0;
    int arroz = 0, yerba = 0, fideos = 0, lavandina = 0;

    void SetUp() override {
        m = std::make_unique<Mostrador>([this](TiendaTemporal& t) {
            // Limpieza goes in before Almacén, so a department list in name order cannot be
            // mistaken for one in insertion order. Each id has to be read right after its own
            // insert.
            escribir_sql(t.db(), "INSERT INTO departamentos (nombre) VALUES ('Limpieza')");
            limpieza = static_cast<int>(t.db().last_insert_id());
            escribir_sql(t.db(), "INSERT INTO departamentos (nombre) VALUES ('Almacén')");
            almacen = static_cast<int>(t.db().last_insert_id());
            arroz = t.agregar_articulo(ean("779000111222"), "ARR", "Arroz largo", 2500, 10);
            yerba = t.agregar_articulo(ean("779123456789"), "YER", "Yerba mate 1kg", 999.5, 3);
            fideos = t.agregar_articulo("", "", "Fideos moño", 0.5, 3);
            // The CSV template's code: its check digit is wrong, so it prints as text.
            lavandina = t.agregar_articulo("7790001112223", "LAV", "Lavandina", 1000000.25, 1);
            // Turns the empty barcode into a NULL, the value the list has to show as "(sin
            // código)".
            escribir_sql(t.db(), "UPDATE articulos SET codigo_barras = NULL WHERE id = ?", {fideos});
            escribir_sql(t.db(), "UPDATE articulos SET departamento_id = ? WHERE id IN (?, ?)",
                         {almacen, arroz, yerba});
            escribir_sql(t.db(), "UPDATE articulos SET departamento_id = ? WHERE id = ?", {limpieza, lavandina});
        });
        // The counter has to be on screen before the tests open windows over it, since mouse
        // positions and keyboard focus depend on exposed windows.
        m->w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
    }
    POSApplication& w() { return *m->w; }
    ScriptedPrompts& prompts() { return m->prompts; }
    // The sheet has one fixed name, so a second print overwrites the first and a test must read
    // the file again after each one.
    QString hoja() const { return QDir(m->tienda.paths().etiquetas_dir).filePath("etiquetas.html"); }

    // Opens the window from the counter and waits until it can take events. It uses EXPECT because
    // the ASSERT macros return without a value and so cannot be used in a function that returns
    // one; the result may therefore be null after a reported failure.
    EtiquetasWindow* ventana() {
        auto* e = qobject_cast<EtiquetasWindow*>(w().ventanas().open_etiquetas());
        EXPECT_NE(e, nullptr);
        if (e) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(e));
        }
        return e;
    }
    // Reads the display text of one column from the model, top to bottom. Only the rows that pass
    // the current filter are there, so an empty list gives an empty result.
    static QStringList columna(EtiquetasWindow* e, int col) {
        QStringList t;
        for (int r = 0; r < e->modelo->rowCount(); ++r)
            t << e->modelo->data(e->modelo->index(r, col), Qt::DisplayRole).toString();
        return t;
    }
    // Gives the middle of the description cell in viewport coordinates, which is why the clicks
    // are sent to the viewport and not to the list itself. The row counts within the filtered
    // list.
    static QPoint centro(EtiquetasWindow* e, int fila) {
        return e->lista->visualRect(e->modelo->index(fila, 3)).center();
    }
    static void clic(EtiquetasWindow* e, int fila) {
        QTest::mouseClick(e->lista->viewport(), Qt::LeftButton, {}, centro(e, fila));
    }
    // What the window system delivers for a double click: a click, then a press that
    // comes with the double-click event, then the release.
    static void doble_clic(EtiquetasWindow* e, int fila) {
        // Taken once, before the first click, so the whole sequence lands on the same spot.
        const QPoint p = centro(e, fila);
        QWidget* vp = e->lista->viewport();
        QTest::mouseClick(vp, Qt::LeftButton, {}, p);
        QTest::mousePress(vp, Qt::LeftButton, {}, p);
        QTest::mouseDClick(vp, Qt::LeftButton, {}, p);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, p);
    }
    // A sheet that is missing or cannot be opened reads as empty text, so a check that expects
    // some content fails instead of crashing.
    static QString html(const QString& ruta) {
        QFile f(ruta);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll());
    }
    // Counts printed copies of one article. The whole element is matched, so a description that is
    // merely part of a longer one is not counted.
    static int etiquetas_de(const QString& html, const QString& descripcion) {
        return html.count(QStringLiteral("<div class=\"desc\">") + descripcion + QStringLiteral("</div>"));
    }
};

}  // namespace

// Reaches the window by both routes and checks that its parent is the window it was opened from:
// the counter in the first case, the article list in the second.
TEST_F(Etiquetas, OpensFromTheMenuOverTheCounterAndFromTheArticleListOverIt) {
    QAction* entrada = nullptr;
    // The action is found by its visible text. Qt marks the shortcut letter of a menu entry with
    // "&", so that character is dropped before comparing.
    for (QAction* a : ui(w()).menus["Artículos"]->actions())
        if (QString(a->text()).remove('&') == "Imprimir etiquetas…") entrada = a;
    ASSERT_NE(entrada, nullptr);
    entrada->trigger();
    auto* e = abierta<EtiquetasWindow>(&w());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parentWidget(), &w());
    EXPECT_EQ(e->windowTitle(), "Imprimir etiquetas de góndola");
    EXPECT_EQ(e->size(), QSize(820, 600));
    EXPECT_EQ(e->minimumSize(), QSize(720, 520));
    EXPECT_TRUE(e->isModal());
    EXPECT_EQ(e->resumen_label->text(), "0 etiqueta(s)");
    QStringList formatos;
    for (int i = 0; i < e->formato_combo->count(); ++i) formatos << e->formato_combo->itemText(i);
    EXPECT_EQ(formatos, QStringList({"Grande (2 x 6 = 12 por hoja)", "Mediana (3 x 7 = 21 por hoja)",
                                     "Chica (4 x 9 = 36 por hoja)"}));
    EXPECT_EQ(e->formato_combo->currentText(), "Mediana (3 x 7 = 21 por hoja)");
    EXPECT_TRUE(e->codigo_interno_check->isChecked());
    QStringList deps;
    for (int i = 0; i < e->departamento_combo->count(); ++i) deps << e->departamento_combo->itemText(i);
    EXPECT_EQ(deps, QStringList({"(Todos)", "Almacén", "Limpieza"}));
    // The marks are work in progress: Escape does not throw them away.
    QTest::keyClick(e->lista, Qt::Key_Escape);
    EXPECT_TRUE(e->isVisible());
    e->cerrar_button->click();
    // The first window has to be gone before the second route is tried, or the later lookup could
    // find the wrong one.
    EXPECT_EQ(abierta<EtiquetasWindow>(&w()), nullptr);

    auto* g = qobject_cast<ArticulosManagerWindow*>(w().ventanas().open_articulos_manager());
    ASSERT_NE(g, nullptr);
    g->etiquetas_button->click();
    e = abierta<EtiquetasWindow>(g);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parentWidget(), g);
    // Neither route may have raised a message.
    EXPECT_TRUE(prompts().llamadas.empty());
}

TEST_F(Etiquetas, ListShowsMarksCodesAndArgentinePrices) {
    auto* e = ventana();
    QStringList titulos;
    for (int c = 0; c < e->modelo->columnCount(); ++c)
        titulos << e->modelo->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titulos, QStringList({"✔", "Cant.", "Código Barras", "Descripción", "Precio"}));
    // Rows come in order of description: Arroz 0, Fideos 1, Lavandina 2, Yerba 3. The tests that
    // click by bare row number depend on this order.
    EXPECT_EQ(columna(e, 3), QStringList({"Arroz largo", "Fideos moño", "Lavandina", "Yerba mate 1kg"}));
    EXPECT_EQ(columna(e, 2), QStringList({ean("779000111222"), "(sin código)", "7790001112223", ean("779123456789")}));
    // Dots group the thousands and a comma starts the two decimals, so 1000000.25 reads
    // "1.000.000,25" and 999.5 reads "999,50".
    EXPECT_EQ(columna(e, 4), QStringList({"$ 2.500,00", "$ 0,50", "$ 1.000.000,25", "$ 999,50"}));
    EXPECT_EQ(columna(e, 0), QStringList({"", "", "", ""}));
    clic(e, 2);
    // One click fills both the mark and the count, which starts at 1 copy.
    EXPECT_EQ(e->_valores_fila(2), QStringList({"X", "1", "7790001112223", "Lavandina", "$ 1.000.000,25"}));
}

TEST_F(Etiquetas, SearchAndDepartmentFilterTheList) {
    struct Caso {
        const char* busqueda;
        const char* departamento;
        QStringList esperadas;
    };
    // Text and department must both match: "a" within Limpieza leaves Lavandina, while "fideos"
    // within Almacén finds nothing because Fideos has no department. "a_e" reaches Yerba through
    // the "ate" of "mate".
    const Caso casos[] = {
        {"", "(Todos)", {"Arroz largo", "Fideos moño", "Lavandina", "Yerba mate 1kg"}},
        {"  yerba ", "(Todos)", {"Yerba mate 1kg"}},  // trimmed, ASCII case folded
        {"arr", "(Todos)", {"Arroz largo"}},          // internal code ARR or description
        {"7790001112223", "(Todos)", {"Lavandina"}},  // barcode
        {"MOÑO", "(Todos)", {}},                      // the database folds ASCII only
        {"a_e", "(Todos)", {"Yerba mate 1kg"}},       // the user's "_" is a wildcard
        {"", "Almacén", {"Arroz largo", "Yerba mate 1kg"}},
        {"a", "Limpieza", {"Lavandina"}},
        {"fideos", "Almacén", {}},
    };
    auto* e = ventana();
    // One window serves the whole table, so each case has to set the department and empty the
    // search box, or it would inherit what the case before it left. Clearing also covers the cases
    // with an empty search, for which no key is typed.
    for (const Caso& c : casos) {
        e->departamento_combo->setCurrentText(QString::fromUtf8(c.departamento));
        e->buscar_entry->clear();
        QTest::keyClicks(e->buscar_entry, QString::fromUtf8(c.busqueda));
        EXPECT_EQ(columna(e, 3), c.esperadas) << c.busqueda << " / " << c.departamento;
    }
    EXPECT_TRUE(prompts().llamadas.empty());
}

// The selection must not depend on what is listed: 1 Arroz and 3 Yerba stay 4 labels through two
// filters and are printed while the list is empty.
TEST_F(Etiquetas, MarksSurviveTheFilterAndHiddenArticlesArePrintedWithTheirCopies) {
    auto* e = ventana();
    clic(e, 0);  // Arroz
    // Queued before the double click, which opens the quantity box and needs its answer at once.
    prompts().responder(3);
    doble_clic(e, 3);  // Yerba, 3 copies
    EXPECT_EQ(e->resumen_label->text(), "4 etiqueta(s) de 2 artículo(s)");
    QTest::keyClicks(e->buscar_entry, "arroz");
    ASSERT_EQ(columna(e, 3), QStringList({"Arroz largo"}));
    EXPECT_EQ(e->_valores_fila(0).mid(0, 2), QStringList({"X", "1"}));
    EXPECT_EQ(e->resumen_label->text(), "4 etiqueta(s) de 2 artículo(s)");
    e->departamento_combo->setCurrentText("Limpieza");
    // The search still says "arroz", and no article in Limpieza matches it.
    EXPECT_EQ(e->modelo->rowCount(), 0);
    EXPECT_EQ(e->resumen_label->text(), "4 etiqueta(s) de 2 artículo(s)");

    // Forgets the quantity box, so the count of one call below refers to the printing message
    // alone.
    prompts().limpiar();
    e->imprimir_button->click();
    ASSERT_EQ(m->os.abiertos, QStringList({hoja()}));
    const QString h = html(hoja());
    EXPECT_EQ(etiquetas_de(h, "Arroz largo"), 1);
    EXPECT_EQ(etiquetas_de(h, "Yerba mate 1kg"), 3);
    EXPECT_TRUE(h.contains("<b>4</b> etiqueta(s)"));
    EXPECT_TRUE(h.contains("Cod. YER"));
    ASSERT_EQ(prompts().llamadas.size(), 1u);
    EXPECT_EQ(prompts().ultima()->titulo, "Etiquetas generadas");
    EXPECT_EQ(
        prompts().ultima()->texto,
        "La hoja se abrió en el navegador. Apretá Ctrl+P para imprimir.\n\nImportante: en la vista previa poné la "
        "escala en 100% (desactivá «ajustar a la página»), si no el lector no llega a leer el código de barras.");
    // The window stays, marks and all, and prints again over the same file.
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->seleccion().size(), 2);
    e->imprimir_button->click();
    EXPECT_EQ(m->os.abiertos, QStringList({hoja(), hoja()}));
    EXPECT_TRUE(e->imprimir_button->isEnabled());
}

// A double click begins with a plain click, which on its own toggles the mark. The cases with
// Cancel show that the mark and its count end up as they were before.
TEST_F(Etiquetas, ClickTogglesAndDoubleClickSetsCopiesWithoutToggling) {
    auto* e = ventana();
    // Rows are looked up by article id. They stay valid here because the filter is not touched
    // during the test.
    const int arroz_fila = e->fila_de(arroz), yerba_fila = e->fila_de(yerba);
    clic(e, arroz_fila);
    EXPECT_EQ(e->seleccion().value(arroz), 1);
    clic(e, arroz_fila);
    EXPECT_FALSE(e->seleccion().contains(arroz));
    // A click below the last row or on the heading marks nothing.
    QTest::mouseClick(e->lista->viewport(), Qt::LeftButton, {}, QPoint(100, e->lista->viewport()->height() - 5));
    QTest::mouseClick(e->lista->header()->viewport(), Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_TRUE(e->seleccion().isEmpty());

    struct Paso {
        std::optional<int> respuesta;  // nullopt: Cancel
        long long propuesto;
        std::optional<int> queda;  // nullopt: unmarked
    };
    // The steps form a chain, so their order matters: the second is offered 5 because the first
    // left 5, and the last is offered 1 again because 0 removed the mark.
    const Paso pasos[] = {
        {5, 1, 5},             // unmarked proposes 1
        {std::nullopt, 5, 5},  // Cancel keeps the 5
        {0, 5, std::nullopt},  // 0 unmarks
        {std::nullopt, 1, std::nullopt},
    };
    for (const Paso& p : pasos) {
        // Clears the previous step's call, so exactly one box is expected per step.
        prompts().limpiar();
        if (p.respuesta) prompts().responder(*p.respuesta);
        else prompts().cancelar();
        doble_clic(e, yerba_fila);
        ASSERT_EQ(prompts().llamadas.size(), 1u);
        EXPECT_EQ(prompts().ultima()->titulo, "Cantidad de etiquetas");
        EXPECT_EQ(prompts().ultima()->texto, "¿Cuántas etiquetas de «Yerba mate 1kg» querés imprimir?");
        EXPECT_EQ(prompts().ultimo_inicial_entero, p.propuesto);
        EXPECT_EQ(prompts().ultimo_minimo_entero, 0);
        EXPECT_EQ(prompts().ultimo_maximo_entero, 200);
        // The presence of the id is checked first because value() returns 0 for a missing key,
        // which would make an unmarked article look like one with zero copies.
        EXPECT_EQ(e->seleccion().contains(yerba) ? std::optional<int>(e->seleccion().value(yerba)) : std::nullopt,
                  p.queda);
    }
    // A click after a double click is an ordinary click again.
    clic(e, yerba_fila);
    EXPECT_EQ(e->seleccion().value(yerba), 1);

    // The typed count replaces what was there: Yerba goes from the click's 1 to 2, and with 5 of
    // Arroz the total is 7, not 8.
    prompts().responder(5);
    doble_clic(e, arroz_fila);
    prompts().responder(2);
    doble_clic(e, yerba_fila);
    EXPECT_EQ(e->resumen_label->text(), "7 etiqueta(s) de 2 artículo(s)");
    EXPECT_EQ(e->_valores_fila(arroz_fila).mid(0, 2), QStringList({"X", "5"}));
}

// Goes from search to printing without the mouse. The letter "a" leaves Arroz, Lavandina and Yerba
// listed, so one press of Down from the first row reaches Lavandina.
TEST_F(Etiquetas, KeyboardAloneMarksSetsCopiesAndPrints) {
    auto* e = ventana();
    EXPECT_TRUE(e->buscar_entry->hasFocus());
    QTest::keyClicks(e->buscar_entry, "a");
    // Down leaves the search box for the list with the first row current, so Space can mark it
    // straight away.
    QTest::keyClick(e->buscar_entry, Qt::Key_Down);
    ASSERT_TRUE(e->lista->hasFocus());
    QTest::keyClick(e->lista, Qt::Key_Space);  // first listed: Arroz
    EXPECT_EQ(e->seleccion().value(arroz), 1);
    QTest::keyClick(e->lista, Qt::Key_Down);
    QTest::keyClick(e->lista, Qt::Key_Space);
    QTest::keyClick(e->lista, Qt::Key_Space);  // and off again
    EXPECT_EQ(e->seleccion().size(), 1);
    prompts().responder(4);
    QTest::keyClick(e->lista, Qt::Key_Return);  // copies, as a double click
    // The description is taken from the model's second row, the one the cursor is on, and must be
    // the one the box named. Its 4 copies and the 1 of Arroz make the 5 below.
    const QString segunda = e->modelo->fila(1)->descripcion;
    EXPECT_EQ(prompts().ultima()->texto, QString("¿Cuántas etiquetas de «%1» querés imprimir?").arg(segunda));
    EXPECT_EQ(e->resumen_label->text(), "5 etiqueta(s) de 2 artículo(s)");
    e->imprimir_button->setFocus();
    QTest::keyClick(e->imprimir_button, Qt::Key_Space);
    EXPECT_EQ(m->os.abiertos, QStringList({hoja()}));
}

// Marking goes by what is listed, clearing by the whole selection. Arroz keeps 3, Yerba gains 1
// and the hidden Lavandina keeps 1, which gives 5 labels of 3 articles.
TEST_F(Etiquetas, MarkAllTouchesOnlyListedRowsAndClearTouchesAll) {
    auto* e = ventana();
    prompts().responder(3);
    doble_clic(e, e->fila_de(arroz));
    clic(e, e->fila_de(lavandina));
    e->departamento_combo->setCurrentText("Almacén");
    e->marcar_todos_button->click();
    EXPECT_EQ(e->seleccion().value(arroz), 3);  // already marked: keeps its count
    EXPECT_EQ(e->seleccion().value(yerba), 1);
    EXPECT_EQ(e->seleccion().value(lavandina), 1);  // hidden, untouched
    EXPECT_FALSE(e->seleccion().contains(fideos));
    EXPECT_EQ(columna(e, 0), QStringList({"X", "X"}));
    EXPECT_EQ(e->resumen_label->text(), "5 etiqueta(s) de 3 artículo(s)");
    e->limpiar_button->click();
    // Lavandina is still hidden by the filter, so an empty selection shows that clearing reached
    // it too.
    EXPECT_TRUE(e->seleccion().isEmpty());
    EXPECT_EQ(columna(e, 1), QStringList({"", ""}));
    EXPECT_EQ(e->resumen_label->text(), "0 etiqueta(s)");
}

// The empty selection has to be caught before any work is done: no sheet is written and nothing is
// opened.
TEST_F(Etiquetas, PrintingNothingOnlyWarns) {
    auto* e = ventana();
    e->imprimir_button->click();
    ASSERT_EQ(prompts().llamadas.size(), 1u);
    EXPECT_EQ(prompts().ultima()->tipo, "warning");
    EXPECT_EQ(prompts().ultima()->titulo, "Sin selección");
    EXPECT_EQ(prompts().ultima()->texto, "Marcá al menos un artículo para imprimir etiquetas.");
    EXPECT_FALSE(QFile::exists(hoja()));
    EXPECT_TRUE(m->os.abiertos.isEmpty());
}

TEST_F(Etiquetas, ArticlesWithoutBarsAreNamedFiveAtMostInOrder) {
    // Common part of the notice, with %1 left for the number of articles; each case adds the names
    // it expects.
    const QString aviso =
        "\n\n%1 artículo(s) no tienen un código de barras EAN-13 válido: la etiqueta sale con el "
        "código en texto, sin barras.\n- ";
    QString mal_digito = ean("779555000111");
    // Moves the check digit on by one, wrapping 9 to 0, so it stays a single digit and is certain
    // to be wrong. Here the right digit is 1 and becomes 2.
    mal_digito[12] = QChar('0' + (mal_digito[12].digitValue() + 1) % 10);
    // 12 digits, letters, a wrong check digit, 14 digits, blanks inside.
    const QStringList malos{"779000111222", "77900011122A", mal_digito, "77900011122233", "779 000 111 222", "ABC"};
    struct Caso {
        int agregados;  // besides the shop's Fideos (no code) and Lavandina (template code)
        QString cola;
    };
    // At most five names are written out. With 6 articles added to the shop's 2 there are 8, so
    // five are named and the last line counts the other 3.
    const Caso casos[] = {
        {0, aviso.arg(2) + "Fideos moño\n- Lavandina"},
        {6, aviso.arg(8) + "Fideos moño\n- Lavandina\n- Sin barras 1\n- Sin barras 2\n- Sin barras 3\n- (y 3 más)"},
    };
    // Both cases share one shop, and articles added by a case stay for the next. The expected
    // totals hold because the first case adds none.
    for (const Caso& c : casos) {
        for (int i = 0; i < c.agregados; ++i)
            m->tienda.agregar_articulo(malos[i], QString("S%1").arg(i), QString("Sin barras %1").arg(i + 1), 1, 1);
        // Opened after the inserts, so that its list includes the new articles.
        auto* e = ventana();
        e->marcar_todos_button->click();
        prompts().limpiar();
        e->imprimir_button->click();
        ASSERT_EQ(prompts().llamadas.size(), 1u) << c.agregados;
        // The notice is added after the usual printing advice, so the comparison starts from the
        // end of that advice.
        EXPECT_TRUE(prompts().ultima()->texto.endsWith("lector no llega a leer el código de barras." + c.cola))
            << prompts().ultima()->texto.toStdString();
        const QString h = html(hoja());
        // Without bars the label still carries text: a fixed phrase where there is no code, and
        // the code itself where its check digit is wrong.
        EXPECT_TRUE(h.contains(">SIN CODIGO</text>"));
        EXPECT_TRUE(h.contains(">7790001112223</text>"));
        e->close();
    }
}

// Prints twice with opposite settings from the same window, so the second sheet shows that both
// controls are read at each print.
TEST_F(Etiquetas, ChosenSizeAndInternalCodeSwitchReachTheSheet) {
    auto* e = ventana();
    e->marcar_todos_button->click();
    e->formato_combo->setCurrentText("Chica (4 x 9 = 36 por hoja)");
    e->codigo_interno_check->setChecked(false);
    e->imprimir_button->click();
    QString h = html(hoja());
    EXPECT_TRUE(h.contains("formato Chica (4 x 9 = 36 por hoja)"));
    // "[^}]*" keeps the match inside the one style rule, and the optional ".0" accepts either way
    // of writing a whole number.
    EXPECT_TRUE(h.contains(QRegularExpression("\\.etiqueta \\{[^}]*width: 45(\\.0)?mm; height: 30(\\.0)?mm")));
    EXPECT_TRUE(h.contains("width=\"34mm\"") || h.contains("width=\"34.0mm\"")) << "chica barcode width";
    EXPECT_FALSE(h.contains("Cod. "));
    e->formato_combo->setCurrentText("Grande (2 x 6 = 12 por hoja)");
    e->codigo_interno_check->setChecked(true);
    e->imprimir_button->click();
    // Read again because the second print replaced the file; the old text would still describe the
    // small labels.
    h = html(hoja());
    EXPECT_TRUE(h.contains(QRegularExpression("\\.etiqueta \\{[^}]*width: 90(\\.0)?mm; height: 45(\\.0)?mm")));
    EXPECT_TRUE(h.contains("Cod. ARR"));
    EXPECT_FALSE(h.contains("Cod. </div>"));  // Fideos has no internal code, so no line
}

// Takes the window through a folder that cannot be made, a browser that does not start and a
// database that cannot be read. After the first and the last, the print button must still be
// enabled.
TEST_F(Etiquetas, FailuresAreReportedAndLeaveTheWindowUsable) {
    {
        // The labels folder cannot be made: a file stands in its place.
        auto* e = ventana();
        clic(e, 0);
        // The parent folder has to exist for the obstructing file to be created inside it.
        QDir().mkpath(QFileInfo(m->tienda.paths().etiquetas_dir).absolutePath());
        QFile estorbo(m->tienda.paths().etiquetas_dir);
        ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
        estorbo.close();
        e->imprimir_button->click();
        ASSERT_EQ(prompts().llamadas.size(), 1u);
        EXPECT_EQ(prompts().ultima()->tipo, "error");
        EXPECT_EQ(prompts().ultima()->titulo, "No se pudo guardar");
        EXPECT_TRUE(prompts().ultima()->texto.startsWith("No se pudo escribir el archivo de etiquetas:\n"));
        // Some reason must follow the fixed sentence. Only its presence is checked, since its
        // wording can depend on the system.
        EXPECT_GT(prompts().ultima()->texto.size(), QString("No se pudo escribir el archivo de etiquetas:\n").size());
        EXPECT_TRUE(m->os.abiertos.isEmpty());
        EXPECT_TRUE(e->imprimir_button->isEnabled());
        EXPECT_EQ(e->seleccion().size(), 1);
        // With the obstacle gone, the next print can write its sheet, which leaves the browser as
        // the only thing that fails.
        QFile::remove(m->tienda.paths().etiquetas_dir);

        // The browser does not start: logged only, the box still tells how to print.
        prompts().limpiar();
        m->os.abrir_falla = true;
        e->imprimir_button->click();
        EXPECT_TRUE(prompts().hubo("info", "Etiquetas generadas"));
        EXPECT_TRUE(QFile::exists(hoja()));

        // The database fails while reading the marked articles.
        prompts().limpiar();
        // Renaming the table makes queries on its old name fail while the rows stay intact, so the
        // fault can be undone at the end.
        w().conn().exec("ALTER TABLE articulos RENAME TO articulos_fuera");
        e->imprimir_button->click();
        ASSERT_EQ(prompts().llamadas.size(), 1u);
        EXPECT_EQ(prompts().ultima()->titulo, "Error de base de datos");
        EXPECT_EQ(prompts().ultima()->texto, "No se pudieron leer los artículos seleccionados.");
        EXPECT_TRUE(e->imprimir_button->isEnabled());
        e->close();
    }
    // Nor can the list be read: the window opens empty after saying so.
    prompts().limpiar();
    // Opened while the table is still renamed, so this time it is the first load of the list that
    // fails.
    auto* e = ventana();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->modelo->rowCount(), 0);
    ASSERT_EQ(prompts().llamadas.size(), 1u);
    EXPECT_EQ(prompts().ultima()->titulo, "Error de base de datos");
    EXPECT_EQ(prompts().ultima()->texto, "No se pudo leer la lista de artículos.");
    EXPECT_EQ(e->departamento_combo->count(), 3);
    w().conn().exec("ALTER TABLE articulos_fuera RENAME TO articulos");
}
