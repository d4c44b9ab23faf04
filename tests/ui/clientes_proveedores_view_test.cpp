/*
 * Drives the customer and supplier managers through real windows over a temporary shop, then
 * checks what the user sees and what the database holds. The fixture builds and shows a fresh main
 * window for each test; the tests open managers from it, fill in forms and pick rows by name.
 * Messages don't block: a scripted prompt object records them and gives the answer set beforehand,
 * so responder() has to come before the action that asks. Checks then read the last recorded
 * prompt, the list's text or a direct SQL query.
 */
#include "core/base/db.h"
#include "core/personas/clientes.h"
#include "core/personas/cuentacorriente.h"
#include "mostrador.h"
#include "ui/compras/proveedores_view.h"
#include "ui/personas/clientes_view.h"
#include "ui/personas/cuentacorriente_view.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

// Reads the displayed text from the view's current model, so a live search narrows the result and
// the order is the one on screen.
QStringList columna(QTreeView* lista, int col) {
    QStringList l;
    for (int r = 0; r < lista->model()->rowCount(); ++r) l << lista->model()->index(r, col).data().toString();
    return l;
}

// ASSERT in SetUp is fatal: if the main window is never exposed, the test body doesn't run, so no
// key or click goes to a window that isn't there.
struct Personas : ::testing::Test {
    std::unique_ptr<Mostrador> m;
    void SetUp() override {
        m = std::make_unique<Mostrador>();
        m->w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
    }
    Db& db() { return m->w->conn(); }
    ScriptedPrompts& prompts() { return m->prompts; }
    // Saves through the core function and not the form, so none of the form's prompts get
    // recorded. Returns the new id.
    int cliente(const QString& nombre, const QString& cuit = {}) {
        Cliente c;
        c.nombre = nombre;
        c.cuit = cuit;
        return guardar_cliente(db(), std::nullopt, c);
    }
    ClientesManagerWindow* clientes() {
        return static_cast<ClientesManagerWindow*>(m->w->ventanas().open_clientes_manager());
    }
    // Finds the row by its exact text in column 0, where both managers show the name; indexOf
    // gives -1 when it is absent. The ASSERT leaves only this helper, not the calling test, which
    // carries on with the selection unchanged.
    void elegir(ManagerWindow* w, const QString& nombre) {
        const int fila = static_cast<int>(columna(w->lista, 0).indexOf(nombre));
        ASSERT_GE(fila, 0) << nombre.toStdString();
        w->seleccionar_fila(fila);
    }
};

}  // namespace

TEST_F(Personas, BothCustomerMenuEntriesOpenTheListWithItsLiveSearch) {
    cliente("Zulema", "27-1");
    cliente("Almacén Norte");
    // The second pass triggers the other menu entry after the first window was closed, and has to
    // find the same full list again, with no search left over.
    for (int i = 0; i < 2; ++i) {
        ui(*m->w).menus["Clientes"]->actions().at(i)->trigger();
        auto* w = abierta<ClientesManagerWindow>(m->w.get());
        ASSERT_NE(w, nullptr) << i;
        EXPECT_EQ(w->windowTitle(), "Gestión de Clientes");
        // Sorted by name, not by insertion: Zulema was saved first and comes last. Consumidor
        // Final is in the shop from the start, and a missing CUIT shows as "-".
        EXPECT_EQ(columna(w->lista, 0), QStringList({"Almacén Norte", "Consumidor Final", "Zulema"}));
        EXPECT_EQ(columna(w->lista, 1), QStringList({"-", "-", "27-1"}));
        QTest::keyClicks(w->busqueda, "zul");
        EXPECT_EQ(columna(w->lista, 0), QStringList({"Zulema"}));
        QTest::mouseClick(w->limpiar_button, Qt::LeftButton);
        EXPECT_EQ(w->lista->model()->rowCount(), 3);
        // Focus is only demanded when the window is active, because the platform running the tests
        // may not activate it.
        EXPECT_TRUE(w->busqueda->hasFocus() || !w->isActiveWindow());
        w->close();
    }
}

TEST_F(Personas, ConsumidorFinalRefusesDeletionAndAccountWithTheirOwnMessages) {
    auto* w = clientes();
    // Nothing is selected yet, so the refusal is about the selection; the same call further down
    // gets a different message once a row is chosen.
    EXPECT_EQ(w->cuenta_corriente(), nullptr);
    EXPECT_EQ(prompts().ultima()->texto, "Seleccione un cliente para ver su cuenta corriente.");
    elegir(w, "Consumidor Final");
    w->delete_item();
    EXPECT_EQ(prompts().ultima()->tipo, "error");
    EXPECT_EQ(prompts().ultima()->titulo, "Operación no permitida");
    EXPECT_EQ(prompts().ultima()->texto, "No se puede eliminar el cliente 'Consumidor Final'.");
    EXPECT_EQ(w->cuenta_corriente(), nullptr);
    EXPECT_EQ(prompts().ultima()->titulo, "Cuenta corriente");
    EXPECT_EQ(prompts().ultima()->texto, "Consumidor Final no maneja cuenta corriente.");
    // The refusal comes before the confirmation, so the user is never asked about a deletion that
    // can't happen.
    EXPECT_FALSE(prompts().hubo("yes_no", "Confirmar Eliminación"));
}

TEST_F(Personas, NewCustomerTypedAtTheKeyboardAndARepeatedCuitRefused) {
    cliente("Primero", "20-11111111-2");
    auto* w = clientes();
    QTest::keyClick(w->busqueda, Qt::Key_Down);  // into the list
    auto* f = static_cast<ClienteFormWindow*>(w->open_new_form());
    EXPECT_EQ(f->windowTitle(), "Nuevo Cliente");
    EXPECT_EQ(f->iva_combo->currentText(), "Consumidor Final");
    QTest::keyClicks(f->nombre_entry, "  Kiosco Lili ");
    QTest::keyClick(f->nombre_entry, Qt::Key_Tab);
    // The check digit is right here (weighted sum 42, 42 mod 11 = 9, 11 - 9 = 2), so the repeated
    // number is the only thing wrong with it.
    QTest::keyClicks(f->cuit_entry, "20-11111111-2");
    QTest::keyClick(f->cuit_entry, Qt::Key_Return);
    EXPECT_EQ(prompts().ultima()->titulo, "CUIT duplicado");
    EXPECT_EQ(prompts().ultima()->texto, "El CUIT ingresado ya está registrado por otro cliente.");
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(QApplication::focusWidget() == f->cuit_entry || !f->isActiveWindow(), true);

    f->cuit_entry->clear();  // no CUIT: several customers may have none
    QTest::keyClick(f->cuit_entry, Qt::Key_Return);
    EXPECT_EQ(prompts().ultima()->titulo, "Guardado");
    EXPECT_EQ(prompts().ultima()->texto, "Cliente guardado correctamente.");
    EXPECT_FALSE(f->isVisible());
    // Matches the whole text, so this also proves that the spaces typed around the name were
    // trimmed.
    EXPECT_TRUE(columna(w->lista, 0).contains("Kiosco Lili"));
    // An empty CUIT is stored as NULL, not as an empty string.
    EXPECT_TRUE(db().scalar("SELECT cuit FROM clientes WHERE nombre = 'Kiosco Lili'").isNull());

    auto* g = static_cast<ClienteFormWindow*>(w->open_new_form());
    g->save_item();
    EXPECT_EQ(prompts().ultima()->titulo, "Validación");
    EXPECT_EQ(prompts().ultima()->texto, "El nombre o razón social es obligatorio.");
    EXPECT_TRUE(g->isVisible());
}

// A CUIT whose check digit is wrong would turn the customer's Facturas A into B without a
// word: the form asks first, No by default, and keeps the cursor on it.
TEST_F(Personas, ACuitWithAWrongCheckDigitIsAskedAboutFirst) {
    auto* w = clientes();
    auto* f = static_cast<ClienteFormWindow*>(w->open_new_form());
    f->nombre_entry->setText("Kiosco Lili");
    f->iva_combo->setCurrentText("Monotributista");
    // The weighted sum is 2*5 + 3*3 + 3*2 + 1*2 = 27; 27 mod 11 = 5, and 11 - 5 = 6. The check
    // digit should be 6, so the 5 raises the question.
    f->cuit_entry->setText("20-33000001-5");
    prompts().responder(false);
    f->save_item();
    EXPECT_EQ(prompts().ultima()->titulo, "CUIT dudoso");
    EXPECT_TRUE(prompts().ultima()->defecto_no);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM clientes WHERE nombre = 'Kiosco Lili'").toInt(), 0);

    prompts().responder(true);
    f->save_item();
    EXPECT_EQ(prompts().ultima()->titulo, "Guardado");
    // After a Yes the number is stored as typed, not corrected.
    EXPECT_EQ(db().scalar("SELECT cuit FROM clientes WHERE nombre = 'Kiosco Lili'").toString(), "20-33000001-5");

    // A right one, or none, is saved without a question.
    auto* g = static_cast<ClienteFormWindow*>(w->open_new_form());
    g->nombre_entry->setText("Otra");
    g->cuit_entry->setText("20-33000001-6");
    // Drops the earlier record; otherwise the question asked about the first form would fail the
    // loop below.
    prompts().limpiar();
    g->save_item();
    for (const auto& l : prompts().llamadas) EXPECT_NE(l.titulo, "CUIT dudoso");
    EXPECT_EQ(prompts().ultima()->titulo, "Guardado");
}

TEST_F(Personas, DeletingACustomerMovesItsSalesToConsumidorFinal) {
    const int id = cliente("Moroso");
    escribir_sql(db(), "INSERT INTO ventas (tipo_comprobante, cliente_id, total) VALUES ('TICKET FISCAL', ?, 10)",
                 {id});
    auto* w = clientes();
    elegir(w, "Moroso");
    prompts().responder(false);
    w->delete_item();
    EXPECT_EQ(prompts().ultima()->texto, "¿Está seguro de eliminar a 'Moroso'?\n\nEsta acción no se puede deshacer.");
    // Answering No leaves the customer in place.
    EXPECT_TRUE(obtener_cliente(db(), id));

    elegir(w, "Moroso");
    prompts().responder(true);
    w->delete_item();
    EXPECT_EQ(prompts().ultima()->titulo, "Eliminado");
    EXPECT_FALSE(obtener_cliente(db(), id));
    // The sale outlives its customer: only its cliente_id changes.
    EXPECT_EQ(db().scalar("SELECT cliente_id FROM ventas").toInt(), ID_CONSUMIDOR_FINAL);
    EXPECT_EQ(columna(w->lista, 0), QStringList({"Consumidor Final"}));
}

TEST_F(Personas, HistoryAndAccountOpenForTheSelectedCustomer) {
    const int id = cliente("Marta");
    auto* w = clientes();
    elegir(w, "Marta");
    auto* h = qobject_cast<HistorialComprasWindow*>(w->ver_compras());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->windowTitle(), "Historial de Compras - Marta");
    EXPECT_EQ(h->ultima_label->text(), "Última compra: Sin compras");
    h->close();
    auto* c = qobject_cast<CuentaCorrienteWindow*>(w->cuenta_corriente());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->windowTitle(), "Cuenta Corriente - Marta");
    c->close();

    // A sale of hers is reprinted from the history, marked as a reprint.
    escribir_sql(
        db(),
        "INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, total, pago_efectivo) "
        "VALUES ('2026-03-01 10:00:00', 'TICKET FISCAL', 'TF-00000077', ?, 10, 10, 10)",
        {id});
    // Opened again because the first history window was read before the sale existed.
    h = qobject_cast<HistorialComprasWindow*>(w->ver_compras());
    ASSERT_NE(h, nullptr);
    // isVisibleTo asks whether the button would show along with its window, so the check doesn't
    // depend on the window being on screen.
    ASSERT_TRUE(h->reimprimir_button->isVisibleTo(h));
    elegir_fila(h->lista, 0);
    QTest::mouseClick(h->reimprimir_button, Qt::LeftButton);
    // Fatal, because the next line takes the first printed file by index.
    ASSERT_EQ(m->os.impresos.size(), 1);
    QFile f(m->os.impresos[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString ticket = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(ticket.contains("*** REIMPRESIÓN ***"));
    // The reprint carries the sale's own number; no new one is issued.
    EXPECT_TRUE(ticket.contains("NUMERO: TF-00000077"));
    EXPECT_EQ(prompts().ultima()->texto, "Ticket reimpreso.");
    EXPECT_EQ(c->saldo_label->text(), "Saldo: $ 0.00");
}

TEST_F(Personas, SupplierListFormDeleteAndAccount) {
    auto* w = static_cast<ProveedoresManagerWindow*>(m->w->ventanas().open_proveedores_manager());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Gestión de Proveedores");
    EXPECT_EQ(columna(w->lista, 0), QStringList({"Proveedor General"}));

    auto* f = static_cast<ProveedorFormWindow*>(w->open_new_form());
    EXPECT_EQ(f->iva_combo->currentText(), "Responsable Inscripto");
    QTest::keyClicks(f->nombre_entry, "Lacteos Sur");
    QTest::keyClicks(f->domicilio_entry, "Ruta 5 km 3");
    QTest::keyClick(f->domicilio_entry, Qt::Key_Return);
    EXPECT_EQ(prompts().ultima()->texto, "Proveedor guardado correctamente.");
    // Must hold before the optional is dereferenced on the next line.
    ASSERT_TRUE(f->id_guardado());
    const int id = *f->id_guardado();
    // The text is in the address, not the name, so this shows that the search covers the address
    // too, whatever the case.
    QTest::keyClicks(w->busqueda, "ruta 5");
    EXPECT_EQ(columna(w->lista, 0), QStringList({"Lacteos Sur"}));
    EXPECT_EQ(columna(w->lista, 4), QStringList({"-"}));

    escribir_sql(db(), "INSERT INTO compras (fecha, proveedor_id, total) VALUES ('01/03/2026', ?, 20)", {id});
    // A debit of 20 with no credit makes the balance 20.00, which is what later blocks the
    // deletion.
    en_una_unidad(db(), [&] { registrar_movimiento(db(), TIPO_PROVEEDOR, id, "Compra 1", 20.0); });
    // The search is still on, so row 0 is Lacteos Sur and not Proveedor General.
    w->seleccionar_fila(0);
    auto* c = qobject_cast<CuentaCorrienteWindow*>(w->cuenta_corriente());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->saldo_label->text(), "Saldo: $ 20.00");
    c->close();

    // Owed money: the deletion is refused with the balance, and the supplier stays.
    prompts().responder(true);
    w->delete_item();
    EXPECT_EQ(prompts().ultima()->titulo, "Saldo pendiente");
    EXPECT_TRUE(prompts().ultima()->texto.startsWith(
        "No se puede eliminar al proveedor 'Lacteos Sur': su cuenta corriente tiene una deuda de $ 20.00."));
    EXPECT_EQ(columna(w->lista, 0), QStringList({"Lacteos Sur"}));

    // A debit of 0 and a credit of 20 bring the balance to 20 - 20 = 0, and the deletion can go
    // ahead.
    en_una_unidad(db(), [&] { registrar_movimiento(db(), TIPO_PROVEEDOR, id, "Pago a proveedor", 0.0, 20.0); });
    prompts().responder(true);
    w->delete_item();
    // Two prompts come from the deletion, the question and then the notice, so the question is the
    // last but one.
    EXPECT_EQ(prompts().llamadas.at(prompts().llamadas.size() - 2).texto, "¿Eliminar proveedor 'Lacteos Sur'?");
    EXPECT_EQ(prompts().ultima()->texto, "Proveedor eliminado.");
    // The purchase is kept with its supplier set to NULL.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM compras WHERE proveedor_id IS NULL").toInt(), 1);
    // Both movements, the purchase and the payment, can still be read under the deleted supplier's
    // id.
    EXPECT_EQ(extracto(db(), TIPO_PROVEEDOR, id).size(), 2u);

    QTest::mouseClick(w->cerrar_button, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
}
