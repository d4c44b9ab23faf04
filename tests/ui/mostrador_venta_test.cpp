/*
 * Drives the sales counter through its widgets, as a cashier would, and checks what the cart list,
 * the totals, the voucher labels and the recorded prompts show afterwards. The Venta fixture seeds
 * three articles, builds a Mostrador on them and shows its window before the test body runs. A
 * typical test queues an answer in m.prompts, scans with escanear or calls an action of the
 * window, then reads the cart rows back as text with fila. Answers have to be queued before the
 * action that asks, and the quantity field has to be filled before the scan that uses it. The
 * purchase history test stands apart from the fixture, because it needs sales in the database from
 * the start.
 */
#include "core/base/db.h"
#include "mostrador.h"
#include "ui/mostrador/articulos_busqueda.h"
#include "ui/personas/clientes_view.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace pos;
using namespace pos::test;

namespace {

// The cells of one row as text, in column order: 0 line number, 1 code, 2 description, 3 quantity,
// 4 unit price, 5 amount. The tests below index into the result by these positions.
QStringList fila(const QAbstractItemView* lista, int i) { return textos_fila(lista, i); }

// setText replaces whatever the field held, and Return goes straight to that field, so the scan
// does not depend on where the focus is. The quantity is the one standing in qty_entry at that
// moment.
void escanear(POSApplication& w, const QString& codigo) {
    ui(w).barcode_entry->setText(codigo);
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_Return);
}

// Selects the row through the selection model, which leaves the current index where it was. The
// parameter hides the function fila inside this body.
void seleccionar(QTreeView* lista, int fila) {
    lista->selectionModel()->select(lista->model()->index(fila, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Google Test builds a new fixture for each test, so every one starts with the same three articles
// and an empty cart.
struct Venta : ::testing::Test {
    // After the description come the list 1 price, the stock, the list 2 price and the list 3
    // price. A price of 0.0 means the article has none in that list: the rice has no list 3 price,
    // the yerba no list 2 price.
    Mostrador m{[](TiendaTemporal& t) {
        t.agregar_articulo("7790001", "ARR", "Arroz largo fino", 100.0, 10.0, 150.0, 0.0, 60.0);
        t.agregar_articulo("7790002", "YER", "Yerba mate", 99.99, 2.5, 0.0, 80.0);
        // Zero stock: this is the article that the department window paints as sold out.
        t.agregar_articulo("7790003", "FID", "fideos", 50.0, 0.0);
    }};
    // Must stay declared below m: members are initialised in declaration order, and this reference
    // is taken from the window m owns.
    POSApplication& w = *m.w;
    // A fatal failure here makes Google Test skip the test body, so no test sends keys to a window
    // that never appeared.
    void SetUp() override {
        w.show();  // function keys need the window on screen
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
};

}  // namespace

TEST_F(Venta, ScanningTheSameCodeThreeTimesGivesOneLine) {
    for (int i = 0; i < 3; ++i) escanear(w, "7790001");
    ASSERT_EQ(filas_de(ui(w).cart_tree), 1);
    // Three units on one line: 3 x 100.00 = 300.00.
    EXPECT_EQ(fila(ui(w).cart_tree, 0), QStringList({"1", "ARR", "Arroz largo fino", "3", "$ 100.00", "$ 300.00"}));
    EXPECT_EQ(ui(w).total_value->text(), "$ 300.00");
    EXPECT_EQ(ui(w).barcode_entry->text(), "");
    // Three units are within the stock of 10, so no warning was raised.
    EXPECT_TRUE(m.prompts.llamadas.empty());
    escanear(w, "YER");  // internal code works too
    EXPECT_EQ(fila(ui(w).cart_tree, 1)[0], "2");
}

// The price is chosen when the line is created. Changing the list later affects new lines only,
// and a repeated scan adds units at the price the line already has.
TEST_F(Venta, PriceListsAtLineCreationOnly) {
    ui(w).price_list_combo->setCurrentText("Lista 2");
    escanear(w, "7790001");  // own list-2 price
    escanear(w, "7790002");  // no list-2 price: list 1
    EXPECT_EQ(fila(ui(w).cart_tree, 0)[4], "$ 150.00");
    EXPECT_EQ(fila(ui(w).cart_tree, 1)[4], "$ 99.99");
    ui(w).price_list_combo->setCurrentText("Lista 3");
    escanear(w, "7790002");  // existing line keeps its price
    EXPECT_EQ(fila(ui(w).cart_tree, 1)[4], "$ 99.99");
    EXPECT_EQ(fila(ui(w).cart_tree, 0)[4], "$ 150.00");

    {  // the list stays chosen for the next sale
        // With the cart emptied, the same scan creates its line afresh and takes the list 3 price
        // of 80.00, where the old line had kept 99.99.
        w.new_sale();
        EXPECT_EQ(ui(w).price_list_combo->currentText(), "Lista 3");
        escanear(w, "7790002");
        EXPECT_EQ(fila(ui(w).cart_tree, 0)[4], "$ 80.00");
    }
}

TEST_F(Venta, QuantityFieldIsReadStrictly) {
    // Zero, a negative, a word, a number mixing point and comma, and an empty field: each must be
    // refused with the same message and leave the cart empty.
    for (const char* malo : {"0", "-1", "abc", "1.234,5", ""}) {
        // Forgets the previous round, so that ultima() can only be the error raised by this value.
        m.prompts.limpiar();
        ui(w).qty_entry->setText(malo);
        escanear(w, "7790001");
        ASSERT_NE(m.prompts.ultima(), nullptr) << malo;
        EXPECT_EQ(m.prompts.ultima()->titulo, "Error de Cantidad");
        EXPECT_EQ(m.prompts.ultima()->texto, "La cantidad debe ser un número mayor a cero.");
        // The code is cleared and the quantity back to 1: the next scan, typed by the scanner
        // into the field that has the focus, is read whole (it was appended to the old code).
        EXPECT_EQ(ui(w).barcode_entry->text(), "") << malo;
        EXPECT_EQ(ui(w).qty_entry->text(), "1") << malo;
        EXPECT_TRUE(w.venta().carrito.vacio());
    }
    // Typed into whichever widget has the focus, not into barcode_entry by name. The YER line
    // below shows that after a refused quantity the focus is where a scan is read, with nothing
    // left over in front of it.
    QApplication::focusWidget() ? QTest::keyClicks(QApplication::focusWidget(), "7790002") : void();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(filas_de(ui(w).cart_tree), 1);
    EXPECT_EQ(fila(ui(w).cart_tree, 0)[1], "YER");
    // A point is accepted as the decimal mark, and after a good scan the field goes back to 1, so
    // a quantity serves one scan only.
    ui(w).qty_entry->setText("1.5");
    escanear(w, "7790001");
    EXPECT_EQ(fila(ui(w).cart_tree, 1)[3], "1.5");
    EXPECT_EQ(ui(w).qty_entry->text(), "1");
}

// The guide says: type the quantity, then scan. A scan that lands in "Cant." after the
// quantity is read as that quantity of the scanned article; eight digits are never a quantity.
TEST_F(Venta, AScanThatLandsInTheQuantityFieldTakesTheQuantityTypedBeforeIt) {
    // tipeado is placed in the quantity field first and escaneado is typed behind it key by key;
    // codigo and cantidad are the cells expected in the resulting row.
    struct Caso {
        const char* tipeado;
        const char* escaneado;
        const char* codigo;
        const char* cantidad;
    };
    const Caso casos[] = {
        {"3", "77900011", "LAR", "3"},      // "377900011": the scan after the quantity
        {"", "77900011", "LAR", "1"},       // nothing typed: one unit
        {"0,5", "77900011", "LAR", "0.5"},  // a decimal quantity
    };
    // The fixture's barcodes have seven digits. This one has eight, the length the rule above
    // speaks of.
    m.tienda.agregar_articulo("77900011", "LAR", "Lentejas", 100.0, 10.0);
    for (const Caso& c : casos) {
        ui(w).qty_entry->setText(QString::fromUtf8(c.tipeado));
        ui(w).qty_entry->setFocus();
        // Leaves the cursor after the typed quantity with nothing selected, so the scanned digits
        // are appended: "3" and "77900011" become "377900011".
        ui(w).qty_entry->end(false);
        QTest::keyClicks(ui(w).qty_entry, QString::fromUtf8(c.escaneado));
        // Return is sent to the quantity field itself; the code field takes no part in these
        // cases.
        QTest::keyClick(ui(w).qty_entry, Qt::Key_Return);
        ASSERT_EQ(filas_de(ui(w).cart_tree), 1) << c.tipeado;
        EXPECT_EQ(fila(ui(w).cart_tree, 0)[1], QString::fromUtf8(c.codigo)) << c.tipeado;
        EXPECT_EQ(fila(ui(w).cart_tree, 0)[3], QString::fromUtf8(c.cantidad)) << c.tipeado;
        EXPECT_EQ(ui(w).qty_entry->text(), "1");
        EXPECT_EQ(ui(w).barcode_entry->text(), "");
        // Empties the cart so that the next case again finds its article alone in row 0.
        w.new_sale();
    }
    // A code no article has: told as not found, whole.
    ui(w).qty_entry->setText("2");
    // The field ends up holding "2" followed by "55500011". As no article matches, the message
    // quotes all nine digits instead of splitting off the 2.
    QTest::keyClicks(ui(w).qty_entry, "55500011");
    QTest::keyClick(ui(w).qty_entry, Qt::Key_Return);
    ASSERT_NE(m.prompts.ultima(), nullptr);
    EXPECT_EQ(m.prompts.ultima()->texto, "No se encontró ningún artículo con el código: '255500011'");
    EXPECT_TRUE(w.venta().carrito.vacio());
    // A quantity and Enter still goes on to the code field.
    ui(w).qty_entry->setText("4");
    // A short number alone is taken as a quantity: it stays in the field, ready for the scan that
    // follows, and only the focus moves.
    QTest::keyClick(ui(w).qty_entry, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), ui(w).barcode_entry);
    EXPECT_EQ(ui(w).qty_entry->text(), "4");
}

// "Salir" with a sale being typed asks first, No by default; an empty counter just closes.
TEST_F(Venta, LeavingWithASaleInTheCartAsksFirst) {
    escanear(w, "7790001");
    // Queued before close(), because the question is asked and answered inside that call.
    m.prompts.responder(false);
    // close() returns false when the window refuses to close, which is what the queued No leads
    // to.
    EXPECT_FALSE(w.close());
    ASSERT_NE(m.prompts.ultima(), nullptr);
    EXPECT_EQ(m.prompts.ultima()->titulo, "Salir");
    EXPECT_TRUE(
        m.prompts.ultima()->texto.startsWith("Hay una venta en curso (1 línea, $ 100.00). Queda guardada y se ofrece "
                                             "al volver a abrir el programa en esta caja."))
        << m.prompts.ultima()->texto.toStdString();
    EXPECT_TRUE(m.prompts.ultima()->defecto_no);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.venta().carrito.vacio());
    // Emptying the cart removes the reason to ask. The prompts are cleared as well, so the empty
    // record at the end speaks of the second close alone.
    w.new_sale();
    m.prompts.limpiar();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(m.prompts.llamadas.empty());
}

TEST_F(Venta, UnknownCodeWarnsAndClears) {
    // The spaces around the code are dropped before the search: the message quotes '999' without
    // them.
    escanear(w, "  999  ");
    ASSERT_NE(m.prompts.ultima(), nullptr);
    EXPECT_EQ(m.prompts.ultima()->titulo, "No Encontrado");
    EXPECT_EQ(m.prompts.ultima()->texto, "No se encontró ningún artículo con el código: '999'");
    EXPECT_EQ(ui(w).barcode_entry->text(), "");
}

TEST_F(Venta, StockWarningsInformButNeverBlock) {
    // 3 is more than the 2.5 in stock, so the scan warns, and the line is still added with the
    // full 3.
    ui(w).qty_entry->setText("3");
    escanear(w, "7790002");
    ASSERT_NE(m.prompts.ultima(), nullptr);
    EXPECT_EQ(m.prompts.ultima()->titulo, "Stock Insuficiente");
    EXPECT_EQ(m.prompts.ultima()->texto, "Advertencia: El stock disponible para 'Yerba mate' es de 2.5 unidades.");
    EXPECT_EQ(fila(ui(w).cart_tree, 0)[3], "3");
    // Ten scans use up the stock of 10 exactly. The eleventh goes over it, and its warning has a
    // longer text than the one for the new yerba line; the quantity still rises to 11.
    for (int i = 0; i < 10; ++i) escanear(w, "7790001");
    escanear(w, "7790001");
    EXPECT_EQ(m.prompts.ultima()->texto,
              "Advertencia: El stock disponible para 'Arroz largo fino' es de 10.0 unidades. Se procederá con el "
              "stock límite de seguridad si continúa.");
    EXPECT_EQ(fila(ui(w).cart_tree, 1)[3], "11");
}

// Discount and surcharge exclude each other, and amounts are rounded to cents. On 99.99, 10% is
// 9.999, shown as 10.00, leaving 89.99; 5% is 4.9995, shown as 5.00, giving 104.99.
TEST_F(Venta, DiscountSurchargeAndTheirInteraction) {
    escanear(w, "7790002");
    m.prompts.responder(10.0);
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_F7);
    EXPECT_EQ(ui(w).adjust_caption->text(), "DESCUENTO (10.0%):");
    EXPECT_EQ(ui(w).adjust_value->text(), "- $ 10.00");
    EXPECT_EQ(ui(w).total_value->text(), "$ 89.99");
    EXPECT_EQ(m.prompts.ultima()->titulo, "Descuento Global");
    EXPECT_EQ(m.prompts.ultima()->texto, "Ingrese el % de descuento (0-100):");

    m.prompts.responder(5.0);
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_F8);  // surcharge replaces the discount
    EXPECT_EQ(w.venta().descuento_pct(), 0.0);
    EXPECT_EQ(ui(w).adjust_caption->text(), "RECARGO (5.0%):");
    EXPECT_EQ(ui(w).adjust_value->text(), "+ $ 5.00");
    EXPECT_EQ(ui(w).total_value->text(), "$ 104.99");

    m.prompts.responder(0.0);
    w.apply_discount();  // 0 clears both
    EXPECT_EQ(w.venta().recargo_pct(), 0.0);
    EXPECT_EQ(ui(w).adjust_caption->text(), "DESCUENTO/RECARGO:");
    EXPECT_EQ(ui(w).adjust_value->text(), "$ 0.00 (0%)");

    // Two answers are queued for a single call: 150 is outside the 0-100 range and is turned down,
    // so the box takes 100 on its second try and the total drops to zero.
    m.prompts.responder(150.0);  // refused by the box, which asks again
    m.prompts.responder(100.0);
    w.apply_discount();
    EXPECT_EQ(ui(w).total_value->text(), "$ 0.00");

    // Cancelling the surcharge box changes nothing: the 100% discount set just before is still
    // there.
    m.prompts.cancelar();
    w.apply_surcharge();
    EXPECT_EQ(w.venta().descuento_pct(), 100.0);
}

TEST_F(Venta, DiscountNeedsArticlesAndRemovingTheLastLineKeepsThePercentage) {
    // No answer is queued here: with an empty cart a message appears in place of the box that asks
    // for the percentage.
    w.apply_discount();
    EXPECT_EQ(m.prompts.ultima()->texto, "No hay artículos en la venta para aplicar descuento.");
    w.apply_surcharge();
    EXPECT_EQ(m.prompts.ultima()->texto, "No hay artículos en la venta para aplicar recargo.");

    escanear(w, "7790001");
    m.prompts.responder(10.0);
    w.apply_discount();
    elegir_fila(ui(w).cart_tree, 0);
    ui(w).cart_tree->setFocus();  // Delete works only on the list
    QTest::keyClick(ui(w).cart_tree, Qt::Key_Delete);
    EXPECT_TRUE(w.venta().carrito.vacio());
    EXPECT_EQ(ui(w).subtotal_value->text(), "$ 0.00");
    EXPECT_EQ(ui(w).total_value->text(), "$ 0.00");
    // The percentage belongs to the sale and not to its lines, so it outlives the last one. The
    // next scan of 100.00 is therefore charged at 90.00.
    EXPECT_EQ(w.venta().descuento_pct(), 10.0);
    escanear(w, "7790001");
    EXPECT_EQ(ui(w).total_value->text(), "$ 90.00");
}

// A scan redraws only the row it changed; after any mix of scans the list reads exactly
// as if it had been drawn whole.
TEST_F(Venta, AScanRedrawsOnlyItsRowAndTheListStaysWhole) {
    // Takes a copy of the whole list as text, so that the state after a scan can be compared with
    // the state after a full redraw.
    auto filas = [&] {
        std::vector<QStringList> r;
        for (int i = 0; i < filas_de(ui(w).cart_tree); ++i) r.push_back(fila(ui(w).cart_tree, i));
        return r;
    };
    for (const char* codigo : {"7790001", "7790002", "7790001", "7790003", "7790002", "7790001"}) {
        // Queued before every scan of the mix, although a scan that stays within the stock asks
        // nothing.
        m.prompts.responder(true);
        escanear(w, codigo);
        // The copy and the total must be taken before update_cart_view(): that call redraws the
        // full list and would cover up a row the scan had left stale.
        const auto tras_escanear = filas();
        const QString total = ui(w).total_value->text();
        w.update_cart_view();
        EXPECT_EQ(tras_escanear, filas()) << codigo;
        EXPECT_EQ(total, ui(w).total_value->text()) << codigo;
    }
    ASSERT_EQ(filas_de(ui(w).cart_tree), 3);
    EXPECT_EQ(fila(ui(w).cart_tree, 0), QStringList({"1", "ARR", "Arroz largo fino", "3", "$ 100.00", "$ 300.00"}));
    EXPECT_EQ(fila(ui(w).cart_tree, 1)[3], "2");
    // 3 x 100.00 + 2 x 99.99 + 1 x 50.00 = 549.98.
    EXPECT_EQ(ui(w).total_value->text(), "$ 549.98");
}

TEST_F(Venta, LineActionsNeedASelection) {
    // A scan adds its line without selecting it, which is why all three actions below find no
    // selection.
    escanear(w, "7790001");
    const std::function<void()> acciones[] = {[&] { w.remove_selected_item(); }, [&] { w.change_quantity(); },
                                              [&] { w.change_price(); }};
    for (const auto& accion : acciones) {
        m.prompts.limpiar();
        accion();
        ASSERT_NE(m.prompts.ultima(), nullptr);
        EXPECT_EQ(m.prompts.ultima()->titulo, "Atención");
        EXPECT_EQ(m.prompts.ultima()->texto, "Por favor, seleccione un artículo de la lista.");
    }
    // The line is still there, so the removal attempted without a selection took nothing out.
    EXPECT_EQ(w.venta().carrito.lineas().size(), 1u);
}

TEST_F(Venta, ChangeQuantityAndPriceOfTheSelectedLine) {
    escanear(w, "7790002");
    elegir_fila(ui(w).cart_tree, 0);
    m.prompts.responder(4.0);
    w.change_quantity();
    // One change of quantity leaves two records: first the input box, then the stock warning,
    // because 4 is more than 2.5. The new quantity is applied all the same: 4 x 99.99 = 399.96.
    EXPECT_EQ(m.prompts.llamadas[0].texto, "Nueva cantidad para 'Yerba mate':");
    EXPECT_EQ(m.prompts.ultima()->texto, "Advertencia: El stock disponible para 'Yerba mate' es de 2.5 unidades.");
    EXPECT_EQ(fila(ui(w).cart_tree, 0)[5], "$ 399.96");

    // The row is chosen again, so the price step does not rely on the selection surviving the
    // change of quantity.
    elegir_fila(ui(w).cart_tree, 0);
    m.prompts.responder(50.0);
    w.change_price();
    // The value the box offered to begin with: the price the line had until now.
    EXPECT_EQ(*m.prompts.ultimo_inicial, 99.99);
    EXPECT_EQ(fila(ui(w).cart_tree, 0)[4], "$ 50.00");
    EXPECT_EQ(ui(w).total_value->text(), "$ 200.00");
    // The new price lives in this sale only; the article keeps 99.99 in the database.
    EXPECT_DOUBLE_EQ(w.conn().scalar("SELECT precio_unitario FROM articulos WHERE codigo = 'YER'").toDouble(), 99.99);
}

// Keyboard only: type, Down into the list (first row still current), Down to the second,
// Enter takes it.
TEST_F(Venta, SearchWindowIsUsableWithTheKeyboardAlone) {
    auto* v = qobject_cast<BuscarArticuloWindow*>(w.open_search_item_window());
    ASSERT_NE(v, nullptr);
    // Down needs a second row to move to.
    ASSERT_GE(v->modelo->rowCount(), 2);
    EXPECT_EQ(v->lista->currentIndex().row(), 0);
    QApplication::setActiveWindow(v);  // offscreen windows are not activated on their own
    // Down in the filter only hands the focus to the list. The current row must stay at 0, or the
    // first match would be skipped.
    QTest::keyClick(v->filtro_entry, Qt::Key_Down);
    EXPECT_TRUE(v->lista->hasFocus() || QApplication::focusWidget() == v->lista);
    EXPECT_EQ(v->lista->currentIndex().row(), 0);
    // Read from the list before choosing, so the final check holds whatever order the window sorts
    // in.
    const QString segunda = v->modelo->index(1, 1).data().toString();
    QTest::keyClick(v->lista, Qt::Key_Down);
    EXPECT_EQ(v->lista->currentIndex().row(), 1);
    QTest::keyClick(v->lista, Qt::Key_Return);
    ASSERT_EQ(w.venta().carrito.lineas().size(), 1u);
    EXPECT_EQ(w.venta().carrito.lineas()[0].descripcion, segunda);
}

// A search that matches more than the list shows says how many matched; typing more narrows
// it until every match is on the list.
TEST_F(Venta, ASearchWithTooManyMatchesShowsTheFirstAndSaysHowMany) {
    // Adds 600 articles, "Yerba suave 1" to "Yerba suave 600". The fixture's "Yerba mate" does not
    // contain "suave", so exactly 600 match.
    escribir_sql(w.conn(),
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                 "INSERT INTO articulos (codigo, descripcion, precio_unitario, stock) "
                 "SELECT 'Y' || i, 'Yerba suave ' || i, 100, 1 FROM n");
    auto* v = qobject_cast<BuscarArticuloWindow*>(w.open_search_item_window());
    ASSERT_NE(v, nullptr);
    QTest::keyClicks(v->filtro_entry, "suave");
    EXPECT_EQ(v->modelo->rowCount(), 500);
    EXPECT_FALSE(v->limite_label->isHidden());
    EXPECT_EQ(v->limite_label->text(), "Se muestran los primeros 500 de 600 artículos: escribí más para acotar.");
    // The filter now reads "suave 59" and is matched as one piece, space included: 159 or 259 do
    // not count, which leaves 11 rows and no need for the notice.
    QTest::keyClicks(v->filtro_entry, " 59");  // 59 and 590 to 599
    EXPECT_EQ(v->modelo->rowCount(), 11);
    EXPECT_TRUE(v->limite_label->isHidden());
    v->close();
}

TEST_F(Venta, SearchWindowFiltersAndAddsWithTheCountersQuantity) {
    ui(w).qty_entry->setText("3");
    auto* v = qobject_cast<BuscarArticuloWindow*>(w.open_search_item_window());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), "Buscar Artículo");
    EXPECT_EQ(v->modelo->rowCount(), 3);
    // Typed in capitals although the article is "Yerba mate": the filter ignores case.
    QTest::keyClicks(v->filtro_entry, "YERBA");
    ASSERT_EQ(v->modelo->rowCount(), 1);
    EXPECT_EQ(v->modelo->index(0, 2).data().toString(), "$ 99.99");
    EXPECT_EQ(v->modelo->index(0, 3).data().toString(), "2.5");
    // The first match is current: Enter in the filter takes it, with the counter's quantity.
    QPointer<QWidget> ventana(v);
    QTest::keyClick(v->filtro_entry, Qt::Key_Return);
    EXPECT_TRUE(ventana.isNull() || !ventana->isVisible());
    ASSERT_EQ(w.venta().carrito.lineas().size(), 1u);
    EXPECT_EQ(fila(ui(w).cart_tree, 0)[3], "3");

    // Unlike a scan, which refuses a bad quantity, the search window adds the article with one
    // unit.
    for (const char* q : {"0", "-2"}) {
        w.new_sale();
        ui(w).qty_entry->setText(q);
        auto* s = qobject_cast<BuscarArticuloWindow*>(w.open_search_item_window());
        seleccionar(s->lista, 0);
        s->agregar_seleccionado();
        EXPECT_EQ(fila(ui(w).cart_tree, 0)[3], "1") << q;
    }
}

TEST_F(Venta, PriceCheckNeverTouchesTheSale) {
    // List 2 has 150.00 for this article, so the 100.00 expected below can only come from list 1.
    ui(w).price_list_combo->setCurrentText("Lista 2");
    auto* v = qobject_cast<ConsultaPreciosWindow*>(w.quick_price_check());
    ASSERT_NE(v, nullptr);
    QTest::keyClicks(v->codigo_entry, "nada");
    QTest::keyClick(v->codigo_entry, Qt::Key_Return);
    EXPECT_EQ(v->descripcion_label->text(), "Artículo no encontrado");
    EXPECT_TRUE(v->descripcion_label->styleSheet().contains("#e53e3e"));
    // Typed without clearing the field first: the article is found only if the failed search
    // before it left the field empty.
    QTest::keyClicks(v->codigo_entry, "7790001");
    QTest::keyClick(v->codigo_entry, Qt::Key_Return);
    EXPECT_EQ(v->descripcion_label->text(), "Arroz largo fino");
    EXPECT_TRUE(v->descripcion_label->styleSheet().contains("#1a365d"));
    EXPECT_EQ(v->precio_label->text(), "$ 100.00");  // always the list-1 price
    EXPECT_EQ(v->stock_label->text(), "Stock Actual: 10.00 unidades");
    EXPECT_EQ(v->codigo_entry->text(), "");
    EXPECT_TRUE(w.venta().carrito.vacio());
    v->close();
}

TEST_F(Venta, DepartmentWindowMarksSoldOutAndStaysOpen) {
    auto& db = w.conn();
    escribir_sql(db, "INSERT INTO departamentos (id, nombre) VALUES (4, 'Almacén')");
    // Puts one article with stock and one without into the department, to compare how each is
    // painted.
    escribir_sql(db, "UPDATE articulos SET departamento_id = 4 WHERE codigo IN ('FID', 'ARR')");
    auto* v = qobject_cast<DepartamentoArticulosWindow*>(w.open_department_articles(4, "Almacén"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), "Artículos — Almacén");
    EXPECT_EQ(v->ayuda_label->text(), "Doble clic o Enter para agregar al carrito.");
    ASSERT_EQ(v->modelo->rowCount(), 2);
    EXPECT_EQ(v->modelo->index(0, 1).data().toString(), "Arroz largo fino");  // by description
    // An article in stock carries no colour of its own; only the sold-out row has one.
    EXPECT_FALSE(v->modelo->index(0, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(v->modelo->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor("#E53E3E"));

    QTest::keyClicks(v->filtro_entry, " FID");  // trimmed here
    ASSERT_EQ(v->modelo->rowCount(), 1);
    seleccionar(v->lista, 0);
    // Two presses add two units: the window stays open with its selection after the first. The
    // article has no stock, so it is added with a warning.
    QTest::keyClick(v->filtro_entry, Qt::Key_Return);
    QTest::keyClick(v->filtro_entry, Qt::Key_Return);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(fila(ui(w).cart_tree, 0)[3], "2");
    EXPECT_EQ(m.prompts.ultima()->titulo, "Stock Insuficiente");
    v->close();

    // No article belongs to department 99, so the help line says so instead of explaining how to
    // add.
    auto* vacio = qobject_cast<DepartamentoArticulosWindow*>(w.open_department_articles(99, "Vacío"));
    EXPECT_EQ(vacio->ayuda_label->text(), "Este departamento no tiene artículos cargados.");
    vacio->close();
}

TEST_F(Venta, CustomerChoiceDrivesTheVoucherType) {
    auto& db = w.conn();
    escribir_sql(db,
                 "INSERT INTO clientes (id, nombre, cuit, condicion_iva) VALUES (2, 'Empresa SA', '30-1', "
                 "'Responsable Inscripto')");
    escribir_sql(db, "INSERT INTO clientes (id, nombre, condicion_iva) VALUES (3, 'Kiosco', 'Monotributista')");
    auto* d = qobject_cast<BuscarClienteDialog*>(w.open_buscar_cliente());
    ASSERT_NE(d, nullptr);
    // The two customers inserted above plus the final consumer, id 1, who is already in the
    // database.
    ASSERT_EQ(filas_de(d->lista), 3);
    elegir_fila(d->lista, 1);  // by name: Consumidor, Empresa, Kiosco
    QTest::keyClick(d->lista, Qt::Key_Return);
    EXPECT_EQ(w.venta().cliente().id, 2);
    EXPECT_EQ(ui(w).client_name_label->text(), "Empresa SA");
    EXPECT_EQ(ui(w).client_cuit_label->text(), "30-1");
    // The customer was saved without an address, and an empty field is shown as a dash.
    EXPECT_EQ(ui(w).client_address_label->text(), "-");
    // The customer's tax condition picks the voucher type, and the number is recomputed for that
    // type. No FACTURA A has been sold yet, so its series starts at 1.
    EXPECT_EQ(ui(w).voucher_type_combo->currentText(), "FACTURA A");
    EXPECT_EQ(ui(w).voucher_number_label->text(), "FA-00000001");

    Cliente k;
    k.id = 3;
    k.nombre = "Kiosco";
    k.condicion_iva = "Monotributista";
    w.set_selected_client(k);
    EXPECT_EQ(ui(w).voucher_type_combo->currentText(), "TICKET FISCAL");
    w.reset_cliente_ocasional();
    EXPECT_EQ(w.venta().cliente().id, 1);
}

TEST_F(Venta, PickersOccasionalCustomerWorksOnAFilteredOrEmptyList) {
    // Starts from a customer other than the occasional one, so that the return to id 1 can be
    // seen.
    w.set_selected_client(Cliente{5, "Otro", "", "", "", "", "Exento"});
    auto* d = qobject_cast<BuscarClienteDialog*>(w.open_buscar_cliente());
    QTest::keyClicks(d->buscar_entry, "zzz");
    EXPECT_EQ(filas_de(d->lista), 0);
    // With nothing to select the dialog only shows a message, and it can still be used for the
    // occasional customer afterwards.
    d->seleccionar();
    EXPECT_EQ(m.prompts.ultima()->texto, "Seleccione un cliente de la lista.");
    d->cliente_ocasional();
    EXPECT_EQ(w.venta().cliente().id, 1);
    EXPECT_EQ(ui(w).client_name_label->text(), "Consumidor Final");
}

TEST_F(Venta, VoucherNumberFailureShowsErrorAndKeepsTheOldNumber) {
    escribir_sql(w.conn(),
                 "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, total) VALUES "
                 "('FACTURA B', 'FB-00000003', 1, 0)");
    // The latest FACTURA B has no digits after its prefix, so no next number can be worked out
    // from it.
    escribir_sql(w.conn(),
                 "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, total) VALUES "
                 "('FACTURA B', 'FB-roto', 1, 0)");
    // The failure is logged to standard output, hence the capture around the change of type.
    testing::internal::CaptureStdout();
    ui(w).voucher_type_combo->setCurrentText("FACTURA B");
    w.on_voucher_type_change();
    const std::string log = testing::internal::GetCapturedStdout();
    // Only the label shows the error. The sale itself keeps the last good number, from the ticket
    // series.
    EXPECT_EQ(ui(w).voucher_number_label->text(), "FB-ERROR");
    EXPECT_EQ(w.venta().nro_comprobante, "TF-00000001");
    EXPECT_NE(log.find("Error al generar número de comprobante:"), std::string::npos);
}

TEST(Historial, CustomerWithoutSalesAndDetailOfASale) {
    // The customer without purchases and the one finished sale must exist before the window is
    // built. The sale belongs to customer 1 and has a single line: 2 x 10 = 20.
    Mostrador m([](TiendaTemporal& t) {
        t.agregar_articulo("1", "A", "Descripción que tiene cuarenta caracteres", 10.0, 5.0);
        escribir_sql(t.db(), "INSERT INTO clientes (id, nombre) VALUES (2, 'Sin Compras')");
        escribir_sql(t.db(),
                     "INSERT INTO ventas (id, fecha, tipo_comprobante, nro_comprobante, cliente_id, total) VALUES "
                     "(1, '2026-01-02 10:00:00', 'TICKET FISCAL', 'TF-00000001', 1, 20.0)");
        escribir_sql(t.db(),
                     "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe) "
                     "VALUES (1, 1, 2, 10, 20)");
    });
    m.w->set_selected_client(Cliente{2, "Sin Compras", "", "", "", "", "Consumidor Final"});
    auto* h = qobject_cast<HistorialComprasWindow*>(m.w->open_historial_cliente());
    EXPECT_EQ(h->windowTitle(), "Historial de Compras - Sin Compras");
    EXPECT_EQ(h->ultima_label->text(), "Última compra: Sin compras");
    EXPECT_EQ(h->monto_label->text(), "Monto acumulado: $ 0.00");
    h->close();

    // Customer 1 is the one who owns the seeded sale.
    m.w->reset_cliente_ocasional();
    h = qobject_cast<HistorialComprasWindow*>(m.w->open_historial_cliente());
    EXPECT_EQ(h->total_compras_label->text(), "Total compras: 1");
    EXPECT_EQ(h->ultima_label->text(), "Última compra: 2026-01-02 10:00:00");
    elegir_fila(h->lista, 0);
    QWidget* detalle = h->abrir_detalle();
    ASSERT_NE(detalle, nullptr);
    EXPECT_EQ(detalle->windowTitle(), "Detalle - TICKET FISCAL TF-00000001");
    const QString texto = detalle->findChild<QPlainTextEdit*>("detalle_texto")->toPlainText();
    const QStringList lineas = texto.split('\n');
    // One line per article sold, framed by heading, rule and total. Each row is 58 characters
    // wide: 28 for the description and three right-aligned columns of 10, so the longer
    // description is cut at "cuaren".
    ASSERT_EQ(lineas.size(), 5);
    EXPECT_EQ(lineas[0], "Descripción                       Cant    P.Unit   Importe");
    EXPECT_EQ(lineas[1], QString(58, '-'));
    EXPECT_EQ(lineas[2], "Descripción que tiene cuaren      2.00     10.00     20.00");
    EXPECT_EQ(lineas[4], "                                           TOTAL     20.00");
}
