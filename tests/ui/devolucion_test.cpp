// Returns at the counter: a cashier takes back one line of an older sale with the keyboard
// alone, a supervisor typing their PIN in the approval box; a supervisor voids the register's
// last sale.
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/ventas/ventas.h"
#include "core/ventas/ventas_datos.h"
#include "mostrador.h"
#include "ui/personas/clientes_view.h"
#include "ui/ventas/devolucion_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

struct Devolucion : ::testing::Test {
    Mostrador m{[](TiendaTemporal& t) {
        t.agregar_articulo("1", "ARR", "Arroz", 50.0, 10.0, 0, 0, 30.0);
        t.agregar_articulo("2", "YER", "Yerba", 25.0, 10.0, 0, 0, 12.0);
        t.agregar_cajero("Ana", "1111", "cajero");
        t.agregar_cajero("Beto", "2222", "supervisor");
    }};
    // "Sí" to the question, then a supervisor's name and PIN for the approval box a cashier's
    // return asks after it.
    void confirma_con_beto() {
        m.prompts.responder(true);
        m.prompts.responder(QVariantList{2, "2222"});
    }
    int caja = 0;
    void SetUp() override {
        caja = abrir_caja(m.w->conn(), 1, 0.0);
        m.w->fijar_sesion(Cajero{1, "Ana", "cajero"}, caja);
    }
    QString vender(double tarjeta = 0) {
        VentaEnCurso v;
        for (const char* codigo : {"ARR", "YER"}) {
            const auto a = buscar_articulo_por_codigo(m.w->conn(), codigo);
            v.carrito.agregar(*a, 2, a->precio_unitario);
        }
        return registrar_venta(m.w->conn(), {}, v, caja, Pago{0, tarjeta, 0, 0, {}}).nro_comprobante;
    }
    double stock(const char* codigo) { return buscar_articulo_por_codigo(m.w->conn(), codigo)->stock.value_or(0); }
    DevolucionWindow* abierta_devolucion() { return abierta<DevolucionWindow>(m.w.get()); }
};

}  // namespace

TEST_F(Devolucion, ACashierGivesBackOneLineWithTheKeyboard) {
    const QString numero = vender();
    vender();  // a later sale: the older one is found by its number
    m.w->show();
    auto* d = qobject_cast<DevolucionWindow*>(m.w->open_devolucion());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    EXPECT_FALSE(d->cuenta_en_efectivo_check->isVisible());  // a supervisor's choice only

    QTest::keyClicks(d->numero_entry, numero.toLower());  // typed as it comes
    QTest::keyClick(d->numero_entry, Qt::Key_Return);
    ASSERT_EQ(filas_de(d->lista), 2);
    EXPECT_EQ(QApplication::focusWidget(), d->lista);
    QTest::keyClick(d->lista, Qt::Key_Return);  // the rice: none of it
    EXPECT_EQ(QApplication::focusWidget(), d->cantidad_entry);
    QTest::keyClicks(d->cantidad_entry, "0");
    QTest::keyClick(d->cantidad_entry, Qt::Key_Return);  // on to the yerba
    QTest::keyClicks(d->cantidad_entry, "2");
    QTest::keyClick(d->cantidad_entry, Qt::Key_Return);
    QTest::keyClick(d->lista, Qt::Key_Return);  // back on the yerba: what is typed replaces the 2
    QTest::keyClicks(d->cantidad_entry, "1");
    QTest::keyClick(d->cantidad_entry, Qt::Key_Return);
    EXPECT_EQ(textos_fila(d->lista, 0)[4], "0");
    EXPECT_EQ(textos_fila(d->lista, 1)[4], "1");
    EXPECT_EQ(d->total_label->text(), "Total a devolver: $ 25.00");
    EXPECT_EQ(d->reintegro_label->text(), "Efectivo de la caja: $ 25.00");

    confirma_con_beto();
    QTest::keyClick(d->cantidad_entry, Qt::Key_F10);
    EXPECT_TRUE(m.prompts.hubo("supervisor", "Autorización de supervisor"));
    EXPECT_TRUE(m.prompts.hubo("yes_no", "Devolución"));
    EXPECT_EQ(abierta_devolucion(), nullptr);  // closed once recorded
    EXPECT_DOUBLE_EQ(stock("YER"), 10 - 4 + 1);
    const ResumenZ z = *calcular_resumen_z(m.w->conn(), caja);
    EXPECT_EQ(z.cant_notas_credito, 1);
    EXPECT_DOUBLE_EQ(z.devuelto_efectivo, 25.0);
    EXPECT_EQ(m.os.abiertos.size(), 1u);  // the note's ticket
}

TEST_F(Devolucion, NoNoteWithoutARegisterOpenAtThisTill) {
    vender();
    m.w->fijar_sesion(Cajero{1, "Sofía", "supervisor"}, std::nullopt);
    EXPECT_EQ(m.w->anular_ultima_venta(), nullptr);
    EXPECT_EQ(m.prompts.ultima()->texto, "No hay una caja abierta en esta terminal: no hay venta para anular.");
}

TEST_F(Devolucion, ASupervisorVoidsTheLastSaleOfTheRegister) {
    m.w->fijar_sesion(Cajero{1, "Sofía", "supervisor"}, caja);
    EXPECT_EQ(m.w->anular_ultima_venta(), nullptr);
    ASSERT_NE(m.prompts.ultima(), nullptr);
    EXPECT_EQ(m.prompts.ultima()->texto, "No hay ventas en esta caja.");

    vender();
    const QString ultima = vender(150);  // paid by card
    auto* d = qobject_cast<DevolucionWindow*>(m.w->anular_ultima_venta());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numero_entry->text(), ultima);
    EXPECT_EQ(d->total_label->text(), "Total a devolver: $ 150.00");
    EXPECT_EQ(d->reintegro_label->text(), "Anular en tarjeta: $ 150.00");
    m.prompts.respuesta_si_no_por_defecto = true;
    ASSERT_TRUE(d->confirmar());
    EXPECT_DOUBLE_EQ(stock("ARR"), 10 - 4 + 2);

    // Voiding it again finds nothing left to give back.
    d = qobject_cast<DevolucionWindow*>(m.w->anular_ultima_venta());
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->confirmar_button->isEnabled());
    EXPECT_TRUE(d->venta_label->text().contains("ya fue devuelta entera"));
    d->close();
}

// From the customer's purchase history: the chosen sale opens in the return window, and
// once given back its note is listed right under it.
TEST_F(Devolucion, FromTheCustomersHistory) {
    const QString primera = vender();
    vender();
    auto* h = qobject_cast<HistorialComprasWindow*>(m.w->open_historial_cliente());
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(h->devolver_button->isVisibleTo(h));
    elegir_fila(h->lista, 1);  // newest first: the first sale is the second row
    h->devolver_button->click();
    auto* d = abierta_devolucion();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numero_entry->text(), primera);
    d->devolver_todo();
    confirma_con_beto();
    ASSERT_TRUE(d->confirmar());

    QStringList tipos;
    for (const VentaResumen& v : historial_cliente(m.w->conn(), 1))
        tipos << v.tipo_comprobante + ' ' + v.nro_comprobante;
    EXPECT_EQ(tipos,
              QStringList({"TICKET FISCAL TF-00000002", "TICKET FISCAL TF-00000001", "NOTA DE CREDITO NC-00000001"}));
}

// With the mouse: click the line, type the quantity, click "Confirmar devolución"; what is
// typed counts without Enter, and a quantity past what was sold keeps the button off.
TEST_F(Devolucion, WithTheMouseTheTypedQuantityCountsAtOnce) {
    const QString numero = vender();
    m.w->show();
    auto* d = qobject_cast<DevolucionWindow*>(m.w->open_devolucion());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    d->numero_entry->setText(numero);
    ASSERT_TRUE(d->buscar());
    const QRect fila = d->lista->visualRect(d->lista->model()->index(1, 1));
    QTest::mouseClick(d->lista->viewport(), Qt::LeftButton, {}, fila.center());
    QTest::mouseClick(d->cantidad_entry, Qt::LeftButton);
    d->cantidad_entry->selectAll();
    QTest::keyClicks(d->cantidad_entry, "3");  // only 2 were sold
    EXPECT_FALSE(d->confirmar_button->isEnabled());
    EXPECT_EQ(d->reintegro_label->text(), "De «Yerba» se pueden devolver hasta 2.");
    QTest::keyClick(d->cantidad_entry, Qt::Key_Backspace);
    QTest::keyClicks(d->cantidad_entry, "1");
    EXPECT_EQ(d->total_label->text(), "Total a devolver: $ 25.00");
    ASSERT_TRUE(d->confirmar_button->isEnabled());
    confirma_con_beto();
    QTest::mouseClick(d->confirmar_button, Qt::LeftButton);
    EXPECT_EQ(abierta_devolucion(), nullptr);
    EXPECT_DOUBLE_EQ(stock("YER"), 10 - 2 + 1);
}

// Right after the sale loads the focus is on its lines: the first figure typed is the first
// line's quantity, not a search inside the list that is lost.
TEST_F(Devolucion, TheFirstQuantityTypedAfterTheSaleLoadsCounts) {
    const QString numero = vender();
    m.w->show();
    auto* d = qobject_cast<DevolucionWindow*>(m.w->open_devolucion());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QTest::keyClicks(d->numero_entry, numero);
    QTest::keyClick(d->numero_entry, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), d->lista);
    QTest::keyClicks(QApplication::focusWidget(), "1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(textos_fila(d->lista, 0)[4], "1");
    EXPECT_EQ(d->total_label->text(), "Total a devolver: $ 50.00");
    d->close();
}
