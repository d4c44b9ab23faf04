/*
 * Drives the purchase window, the new supplier form and the purchase history with key presses,
 * clicks and direct calls, then compares what the widgets show with what the database holds. The
 * fixture builds a fresh temporary shop and shows the counter for each test, and the other windows
 * are opened from it. Prompts are scripted: a test queues its answers before the action that asks,
 * and afterwards reads the log of calls to see what was asked and in which order.
 */
#include "ui/compras/compras_view.h"
#include "core/base/db.h"
#include "core/compras/compras.h"
#include "core/personas/cuentacorriente.h"
#include "core/personas/proveedores.h"
#include "mostrador.h"
#include "ui/compras/proveedores_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

// Reads the displayed text of one column from top to bottom, so comparing it with a whole list
// checks the number of rows and their order as well as the values.
QStringList columna(QTreeView* lista, int col) {
    QStringList l;
    for (int r = 0; r < lista->model()->rowCount(); ++r) l << lista->model()->index(r, col).data().toString();
    return l;
}

// The seeded articles have uneven starting points on purpose of the sums below: fideos has price
// 150, stock 4 and cost 100, while arroz starts with no stock. Their ids are filled in by the
// callback given to Mostrador, so they are 0 until SetUp has built it.
struct Compras : ::testing::Test {
    std::unique_ptr<Mostrador> m;
    int fideos = 0;
    int arroz = 0;
    int general = 0;
    void SetUp() override {
        m = std::make_unique<Mostrador>([this](TiendaTemporal& t) {
            fideos = t.agregar_articulo("7790001", "F1", "Fideos tirabuzón", 150, 4, 0, 0, 100);
            arroz = t.agregar_articulo("7790002", "A1", "Arroz largo fino", 90, 0, 0, 0, 0);
        });
        // The query has no WHERE, so it relies on the new shop holding a single supplier, the one
        // shown as "Proveedor General".
        general = m->w->conn().scalar("SELECT id FROM proveedores").toInt();
        m->w->show();
        // The tests send keys and move the focus, which needs a window that is really on screen. A
        // fatal failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
    }
    Db& db() { return m->w->conn(); }
    ScriptedPrompts& prompts() { return m->prompts; }
    NuevaCompraWindow* compra() { return static_cast<NuevaCompraWindow*>(m->w->ventanas().open_nueva_compra()); }
    // Types a search, takes the first result with the keyboard and adds it at `costo`.
    void cargar(NuevaCompraWindow* w, const QString& busqueda, const QString& cantidad, const QString& costo) {
        w->buscar_entry->setFocus();
        // keyClicks adds to whatever the field holds, so this counts on the search being empty, as
        // it is after a line has been added.
        QTest::keyClicks(w->buscar_entry, busqueda);
        QTest::keyClick(w->buscar_entry, Qt::Key_Down);
        QTest::keyClick(w->resultados, Qt::Key_Return);
        w->cantidad_entry->setText(cantidad);
        // Choosing an article fills in its stored cost, "100.00" for F1. Without selecting it
        // first, the typed cost would be added to that text.
        w->costo_entry->selectAll();
        QTest::keyClicks(w->costo_entry, costo);
        QTest::keyClick(w->costo_entry, Qt::Key_Return);
    }
    int compras() { return db().scalar("SELECT COUNT(*) FROM compras").toInt(); }
};

}  // namespace

TEST_F(Compras, KeyboardSearchChooseAndAddKeepsEveryCostTyped) {
    auto* w = compra();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Nueva Compra");
    EXPECT_EQ(w->proveedor_combo->currentText(), "Proveedor General");
    EXPECT_EQ(w->tipo_combo->currentText(), "C");
    EXPECT_EQ(w->fecha_entry->text(), QDate::currentDate().toString("dd/MM/yyyy"));

    QTest::keyClicks(w->buscar_entry, "tira");
    ASSERT_EQ(w->resultados->count(), 1);
    // Each result is laid out in fixed columns: the code padded to 12 characters, the description
    // to 35, then cost and sale price.
    EXPECT_EQ(w->resultados->item(0)->text(), QStringLiteral("F1").leftJustified(12) + ' ' +
                                                  QStringLiteral("Fideos tirabuzón").leftJustified(35) +
                                                  " Costo: $100.00 | Venta: $150.00");
    // Return in the search field takes the lone result without a visit to the list, and the list
    // is emptied once the article is chosen.
    QTest::keyClick(w->buscar_entry, Qt::Key_Return);
    EXPECT_EQ(w->buscar_entry->text(), "Fideos tirabuzón");
    EXPECT_EQ(w->costo_entry->text(), "100.00");
    EXPECT_EQ(w->resultados->count(), 0);
    QTest::keyClicks(w->costo_entry, "10");  // replaces the selected cost
    QTest::keyClick(w->costo_entry, Qt::Key_Return);
    cargar(w, "arroz", "2.5", "4");
    cargar(w, "7790001", "3", "10");  // by barcode, again at the same cost: the same line
    cargar(w, "7790001", "2", "12");  // at another cost: a line of its own, never dropped
    // Lines merge by article and cost together. F1 at 10 gets 1 + 3 = 4 units, $40; rice is 2.5 ×
    // 4 = $10; F1 at 12 stays apart with 2 units, $24. The total is 40 + 10 + 24 = 74.
    EXPECT_EQ(columna(w->tabla, 0), QStringList({"F1", "A1", "F1"}));
    EXPECT_EQ(columna(w->tabla, 2), QStringList({"4", "2.5", "2"}));
    EXPECT_EQ(columna(w->tabla, 3), QStringList({"$ 10.00", "$ 4.00", "$ 12.00"}));
    EXPECT_EQ(columna(w->tabla, 4), QStringList({"$ 40.00", "$ 10.00", "$ 24.00"}));
    EXPECT_EQ(w->total_label->text(), "TOTAL: $ 74.00");
    // The quantity returns to 1 after adding, ready for the next article.
    EXPECT_EQ(w->cantidad_entry->text(), "1");

    w->tabla->setFocus();
    // Delete acts on the current row, here the rice, and the total drops by its $10 to 64.
    w->tabla->setCurrentIndex(w->modelo->index(1, 0));
    QTest::keyClick(w->tabla, Qt::Key_Delete);
    EXPECT_EQ(columna(w->tabla, 0), QStringList({"F1", "F1"}));
    EXPECT_EQ(w->total_label->text(), "TOTAL: $ 64.00");
}

TEST_F(Compras, AddRefusesWhatItCannotRead) {
    auto* w = compra();
    // The cases fill the fields directly and call agregar, without choosing from the list, so the
    // code or barcode left in the search must be resolved by agregar itself.
    const struct {
        const char* buscar;
        const char* cantidad;
        const char* costo;
        const char* texto;
    } casos[] = {
        {"", "1", "5", "Busque y seleccione un artículo primero."},
        {"F1", "0", "5", "Cantidad inválida."},
        {"F1", "-2", "5", "Cantidad inválida."},
        {"F1", "1.234,5", "5", "Cantidad inválida."},
        {"F1", "1", "", "Precio de costo inválido."},
        {"F1", "1", "-1", "Precio de costo inválido."},
        {"7790009", "1", "5", "No se encontró el artículo '7790009'."},
        // A scanned code that is no article, the cost still empty: the article is what is wrong.
        {"7790009", "1", "", "No se encontró el artículo '7790009'."},
    };
    for (const auto& c : casos) {
        w->buscar_entry->setText(c.buscar);
        w->cantidad_entry->setText(c.cantidad);
        w->costo_entry->setText(c.costo);
        EXPECT_FALSE(w->agregar()) << c.texto;
        EXPECT_EQ(prompts().ultima()->texto, c.texto);
    }
    w->buscar_entry->setText("F1");
    w->costo_entry->setText("0");  // a cost of 0 is fine
    EXPECT_TRUE(w->agregar());
    // One line in total also shows that none of the refused cases above added anything.
    EXPECT_TRUE(w->lineas().size() == 1);
}

TEST_F(Compras, SearchShowsAtMostTwentyResults) {
    // The number is padded to two digits so that sorting by name matches counting: "Galletita 00"
    // to "Galletita 20". With 21 matches and a limit of 20, the last name is the one left out.
    for (int i = 0; i < 21; ++i)
        escribir_sql(db(), "INSERT INTO articulos (codigo, descripcion) VALUES (?, ?)",
                     {QStringLiteral("G%1").arg(i), QStringLiteral("Galletita %1").arg(i, 2, 10, QChar('0'))});
    auto* w = compra();
    QTest::keyClicks(w->buscar_entry, "galle");
    EXPECT_EQ(w->resultados->count(), 20);
    EXPECT_FALSE(w->resultados->item(19)->text().contains("Galletita 20"));
    // These rows were inserted without cost or price: a missing cost is shown as a dash, a missing
    // price as $0.00.
    EXPECT_TRUE(w->resultados->item(0)->text().contains(" Costo: - | Venta: $0.00"));
}

TEST_F(Compras, PriceQuestionAtFivePercentWithItsAnswerAndNoneBelow) {
    const struct {
        const char* costo;
        bool pregunta;
    } casos[] = {{"104.99", false}, {"105", true}};
    for (const auto& c : casos) {
        // Both cases start again from cost 100 and price 150, whatever the previous purchase
        // stored. That makes 104.99 a rise of 4.99%, just under the limit, and 105 a rise of
        // exactly 5%, which already asks.
        escribir_sql(db(), "UPDATE articulos SET precio_costo = 100, precio_unitario = 150 WHERE id = ?", {fideos});
        prompts().limpiar();
        auto* w = compra();
        cargar(w, "tira", "1", c.costo);
        // Answers are taken in the order they were queued: yes to the question, then 175.5 as the
        // new price.
        prompts().responder(true);
        prompts().responder(175.5);
        EXPECT_TRUE(w->confirmar()) << c.costo;
        EXPECT_EQ(prompts().hubo("yes_no", "Actualizar precio de venta"), c.pregunta) << c.costo;
        if (c.pregunta) {
            EXPECT_EQ(prompts().llamadas.at(0).texto,
                      "El costo de 'Fideos tirabuzón' cambió de $100.00 a $105.00 (5.0%).\n\n"
                      "Precio de venta actual: $150.00\n¿Desea actualizar el precio de venta?");
            EXPECT_EQ(prompts().llamadas.at(1).titulo, "Nuevo precio de venta");
            EXPECT_EQ(prompts().llamadas.at(1).texto, "Ingrese el nuevo precio de venta para 'Fideos tirabuzón':");
            EXPECT_EQ(prompts().ultimo_inicial, 150.0);
        }
        EXPECT_DOUBLE_EQ(db().scalar("SELECT precio_unitario FROM articulos WHERE id = ?", {fideos}).toDouble(),
                         c.pregunta ? 175.5 : 150.0);
        // The case that asks nothing leaves its two answers unused, and they must not wait for a
        // prompt of the next case.
        prompts().respuestas.clear();
        w->close();
    }
}

TEST_F(Compras, ConfirmingOnCreditDebitsAndResetsTheInvoice) {
    auto* w = compra();
    cargar(w, "arroz", "2", "12.5");
    w->credito_check->setChecked(true);
    w->tipo_combo->setCurrentText("A");
    w->nro_entry->setText("0003-555");
    w->fecha_entry->setText("02/01/2026");
    w->confirmar_button->setFocus();
    QTest::keyClick(w->confirmar_button, Qt::Key_Return);
    EXPECT_EQ(prompts().ultima()->titulo, "Compra registrada");
    EXPECT_EQ(prompts().ultima()->texto, "Compra registrada correctamente.\nTotal: $25.00");
    // Buying on credit raises what is owed to the supplier by the purchase total, 2 × 12.5 = 25.
    EXPECT_DOUBLE_EQ(saldo_entidad(db(), TIPO_PROVEEDOR, general), 25.0);
    EXPECT_EQ(extracto(db(), TIPO_PROVEEDOR, general).at(0).concepto, "Compra 0003-555");
    EXPECT_DOUBLE_EQ(db().scalar("SELECT stock FROM articulos WHERE id = ?", {arroz}).toDouble(), 2.0);
    EXPECT_EQ(db().scalar("SELECT fecha FROM compras").toString(), "02/01/2026");
    // What belongs to one invoice is cleared after storing (lines, total, number, and the date
    // goes back to today), while the credit mark and the invoice type stay for the next one.
    EXPECT_TRUE(w->lineas().empty());
    EXPECT_EQ(w->total_label->text(), "TOTAL: $ 0.00");
    EXPECT_EQ(w->nro_entry->text(), "");
    EXPECT_EQ(w->fecha_entry->text(), QDate::currentDate().toString("dd/MM/yyyy"));
    EXPECT_TRUE(w->credito_check->isChecked());
    EXPECT_EQ(w->tipo_combo->currentText(), "A");
}

TEST_F(Compras, RefusalsKeepTheLinesAndAskNothing) {
    auto* w = compra();
    EXPECT_FALSE(w->confirmar());
    EXPECT_EQ(prompts().ultima()->tipo, "warning");
    EXPECT_EQ(prompts().ultima()->texto, "Agregue al menos un artículo.");
    // A cost of 300 against 100 would bring up the price question, so its absence below shows that
    // the date is checked before anything is asked.
    cargar(w, "tira", "1", "300");
    w->fecha_entry->setText("31/02/2026");
    EXPECT_FALSE(w->confirmar());
    EXPECT_EQ(prompts().ultima()->texto, "La fecha de la factura no es válida. Ingresala como dd/mm/aaaa.");
    EXPECT_FALSE(prompts().hubo("yes_no", "Actualizar precio de venta"));
    EXPECT_EQ(w->lineas().size(), 1u);
    EXPECT_EQ(compras(), 0);
}

TEST_F(Compras, AFailureWhileStoringLeavesNothingAndConfirmingAgainStoresOnce) {
    auto* w = compra();
    cargar(w, "tira", "2", "120");
    w->credito_check->setChecked(true);
    // From here any update of an article's stock fails, which interrupts the purchase partway. The
    // purchase row and the supplier's debt have to disappear with it.
    pos::test::hacer_fallar(db(), "falla", "articulos", "UPDATE OF stock", "falla");
    prompts().responder(true);
    prompts().responder(200.0);
    EXPECT_FALSE(w->confirmar());
    EXPECT_EQ(prompts().ultima()->titulo, "Error");
    EXPECT_EQ(prompts().ultima()->texto,
              "No se pudo registrar la compra.\n\nLa base de datos informó un error y no se guardó nada. Volvé a "
              "intentar; si se repite, avisá a quien administra el sistema (el detalle quedó en pos.log).");
    EXPECT_EQ(compras(), 0);
    EXPECT_DOUBLE_EQ(saldo_entidad(db(), TIPO_PROVEEDOR, general), 0.0);
    EXPECT_EQ(w->lineas().size(), 1u);
    EXPECT_FALSE(db().en_transaccion());

    pos::test::quitar_falla(db(), "falla");
    // Declining the new price this time makes the final 150 prove that the 200 accepted in the
    // failed attempt was not kept. Stock ends at 4 + 2 = 6 and the debt at 2 × 120 = 240, each
    // counted once.
    prompts().responder(false);
    EXPECT_TRUE(w->confirmar());
    EXPECT_EQ(compras(), 1);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT stock FROM articulos WHERE id = ?", {fideos}).toDouble(), 6.0);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT precio_unitario FROM articulos WHERE id = ?", {fideos}).toDouble(), 150.0);
    EXPECT_DOUBLE_EQ(saldo_entidad(db(), TIPO_PROVEEDOR, general), 240.0);
}

TEST_F(Compras, NewSupplierFromThePurchaseIsSelected) {
    Proveedor p;
    p.nombre = "Zeta";
    guardar_proveedor(db(), std::nullopt, p);
    auto* w = compra();
    auto* f = static_cast<ProveedorFormWindow*>(w->nuevo_proveedor());
    QTest::keyClicks(f->nombre_entry, "Beta Distribuciones");
    QTest::keyClick(f->nombre_entry, Qt::Key_Return);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(w->proveedor_combo->count(), 3);
    EXPECT_EQ(w->proveedor_combo->currentText(), "Beta Distribuciones");  // not the last name, "Zeta"
}

TEST_F(Compras, HistoryDefaultRangeSupplierFilterAndDetail) {
    const QDate hoy = QDate::currentDate();
    Proveedor p;
    p.nombre = "Efímero";
    const int efimero = guardar_proveedor(db(), std::nullopt, p);
    // Stores a purchase of fideos dated `dias` days ago, straight through the core functions, so
    // that the history has rows of known age.
    auto registrar = [&](int dias, int prov, const QString& nro, double cantidad, double costo) {
        DatosCompra d;
        d.proveedor_id = prov;
        d.fecha = hoy.addDays(-dias).toString("dd/MM/yyyy");
        d.nro_factura = nro;
        std::vector<LineaCompra> lineas;
        agregar_linea(lineas, *articulo_compra(db(), fideos), cantidad, costo);
        return registrar_compra(db(), d, lineas);
    };
    registrar(40, general, "V-40", 1, 10);
    registrar(30, general, "V-30", 1, 10);
    registrar(20, efimero, "", 2, 12.5);
    registrar(0, general, "H-0", 1, 7);
    // The supplier is deleted after its purchase was stored; the purchase must remain in the
    // history and show "(Sin proveedor)".
    eliminar_proveedor(db(), efimero);

    ui(*m->w).menus["Compras"]->actions().at(1)->trigger();
    ComprasHistorialWindow* w = nullptr;
    for (auto* h : m->w->findChildren<ComprasHistorialWindow*>())
        if (h->isVisible()) w = h;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->desde_entry->text(), hoy.addDays(-30).toString("dd/MM/yyyy"));
    EXPECT_EQ(columna(w->lista, 3), QStringList({"H-0", "-", "V-30"}));  // both ends included
    EXPECT_EQ(columna(w->lista, 1), QStringList({"Proveedor General", "(Sin proveedor)", "Proveedor General"}));
    // The default range takes in 7 + 2 × 12.5 + 10 = 42 and leaves out the purchase of 40 days
    // ago.
    EXPECT_EQ(w->resumen_label->text(), "Compras: 3 | Total: $ 42.00");

    w->proveedor_combo->setCurrentText("Proveedor General");
    // Empty dates mean no limit at either end, so V-40 comes back, while the supplier filter
    // removes the purchase without a supplier.
    w->desde_entry->clear();
    w->hasta_entry->clear();
    QTest::mouseClick(w->filtrar_button, Qt::LeftButton);
    EXPECT_EQ(columna(w->lista, 3), QStringList({"H-0", "V-30", "V-40"}));

    w->desde_entry->setText("32/01/2026");
    QTest::keyClick(w->desde_entry, Qt::Key_Return);
    EXPECT_EQ(prompts().ultima()->texto, "La fecha «Desde» no es válida. Ingresala como dd/mm/aaaa.");

    QTest::mouseClick(w->limpiar_button, Qt::LeftButton);
    EXPECT_EQ(w->proveedor_combo->currentText(), "Todos");
    // Three rows mean that clearing restored the 30-day range too; without dates there would be
    // four.
    EXPECT_EQ(w->lista->model()->rowCount(), 3);
    w->lista->setFocus();
    // Row 1 is the purchase with no supplier and no invoice number, so the detail title ends in a
    // dash.
    w->lista->setCurrentIndex(w->modelo->index(1, 0));
    QTest::keyClick(w->lista, Qt::Key_Return);
    QWidget* detalle = nullptr;
    for (auto* t : w->findChildren<QPlainTextEdit*>("detalle_texto")) detalle = t->window();
    ASSERT_NE(detalle, nullptr);
    EXPECT_EQ(detalle->windowTitle(), "Detalle Compra - C -");
    EXPECT_TRUE(detalle->findChild<QPlainTextEdit*>("detalle_texto")
                    ->toPlainText()
                    .contains(QStringLiteral("F1          Fideos tirabuzón                2.00     12.50")));
}
