// The till's day around the sales, at the counter: the cart that survives a stop, parked
// sales, cash movements with their voucher, and the X reading.
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "mostrador.h"
#include "ui/caja/cierre_caja_window.h"
#include "ui/caja/informe_x_window.h"
#include "ui/caja/movimiento_caja_window.h"
#include "ui/ventas/ventas_en_espera_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

void escanear(POSApplication& w, const QString& codigo) {
    ui(w).barcode_entry->setText(codigo);
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_Return);
}

int contar(Db& db, const char* sql) { return db.scalar(QString::fromUtf8(sql)).toInt(); }

struct Turno : ::testing::Test {
    Mostrador m{[](TiendaTemporal& t) {
        t.agregar_articulo("7790001", "ARR", "Arroz largo fino", 100.0, 10.0);
        t.agregar_articulo("7790002", "YER", "Yerba mate", 99.99, 10.0);
        t.agregar_articulo("7790003", "FID", "Fideos", 50.0, 10.0);
    }};
    POSApplication& w = *m.w;
    int caja = 0;
    void SetUp() override {
        const int sofia = m.tienda.agregar_cajero("Sofía", "2222", ROL_SUPERVISOR);
        const int ana = m.tienda.agregar_cajero("Ana", "1111", ROL_CAJERO);
        caja = abrir_caja(w.conn(), ana, 1000.0);
        w.fijar_sesion(obtener_cajero(w.conn(), ana), caja);
        supervisora = sofia;
        cajera = ana;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.ofrecer_carrito_sin_terminar();  // what the login does: nothing was left, nothing asked
        ASSERT_TRUE(m.prompts.llamadas.empty());
    }
    // Another run of the program on the same shop, as after a restart of this till.
    std::unique_ptr<POSApplication> otra_vez(FakeOsServices& os) {
        auto otra =
            std::make_unique<POSApplication>(abrir_tienda(m.tienda.paths()).db, m.tienda.paths(), m.prompts, os);
        otra->fijar_sesion(obtener_cajero(otra->conn(), cajera), caja);
        return otra;
    }
    int supervisora = 0;
    int cajera = 0;
};

}  // namespace

// Whatever ended the program, the sale being typed comes back at the next start of that till
// (asked first); another till is not offered it; a sale recorded leaves nothing to offer.
TEST_F(Turno, TheSaleBeingTypedIsOfferedBackAfterTheProgramStops) {
    escanear(w, "7790001");
    escanear(w, "7790001");
    escanear(w, "7790002");
    ui(w).price_list_combo->setCurrentText("Lista 2");
    QTest::qWait(500);  // the write that follows a change
    EXPECT_EQ(contar(w.conn(), "SELECT COUNT(*) FROM ventas_en_espera WHERE en_espera = 0"), 1);
    m.w.reset();  // the program gone without a word (kill -9 keeps what was written)

    FakeOsServices otra_caja;
    otra_caja.terminal = "caja-2";
    auto ajena = otra_vez(otra_caja);
    ajena->ofrecer_carrito_sin_terminar();
    EXPECT_TRUE(m.prompts.llamadas.empty());
    ajena.reset();

    m.prompts.responder(true);
    auto nueva = otra_vez(m.os);
    nueva->ofrecer_carrito_sin_terminar();
    ASSERT_TRUE(m.prompts.hubo("yes_no", "Venta sin terminar"));
    EXPECT_EQ(m.prompts.ultima()->texto, "Hay una venta sin terminar de 2 artículos por $ 299.99.\n\n¿Recuperarla?");
    ASSERT_EQ(filas_de(ui(*nueva).cart_tree), 2);
    EXPECT_EQ(textos_fila(ui(*nueva).cart_tree, 0)[3], "2");
    EXPECT_EQ(ui(*nueva).total_value->text(), "$ 299.99");
    EXPECT_EQ(ui(*nueva).price_list_combo->currentText(), "Lista 2");

    // Sold: the sale and the end of its kept cart are one unit.
    auto pago = Pago{};
    pago.efectivo = 300.0;
    pago.vuelto = 0.01;
    ASSERT_TRUE(nueva->save_sale_to_db(pago));
    EXPECT_EQ(contar(nueva->conn(), "SELECT COUNT(*) FROM ventas_en_espera"), 0);
    EXPECT_DOUBLE_EQ(nueva->conn().scalar("SELECT efectivo_entregado FROM ventas").toDouble(), 300.0);
}

// Declined, the kept cart goes and is not offered again.
TEST_F(Turno, ADeclinedSaleIsNotOfferedAgain) {
    escanear(w, "7790003");
    w.guardar_carrito_ahora();
    m.w.reset();
    m.prompts.responder(false);
    auto nueva = otra_vez(m.os);
    nueva->ofrecer_carrito_sin_terminar();
    EXPECT_TRUE(m.prompts.hubo("yes_no", "Venta sin terminar"));
    EXPECT_TRUE(nueva->venta().carrito.vacio());
    EXPECT_EQ(contar(nueva->conn(), "SELECT COUNT(*) FROM ventas_en_espera"), 0);
}

// F12 puts the sale aside under a name and frees the counter; Mayús+F12 lists the till's
// parked sales and Enter brings one back (the sale on the counter takes its place); the Z
// counts what is still parked.
TEST_F(Turno, AParkedSaleComesBackWithTheKeyboard) {
    escanear(w, "7790001");
    escanear(w, "7790002");
    m.prompts.responder(QString("Señora del perro"));
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_F12);
    EXPECT_TRUE(m.prompts.hubo("text", "Poner en espera"));
    EXPECT_TRUE(w.venta().carrito.vacio());

    escanear(w, "7790003");  // the next customer
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_F12, Qt::ShiftModifier);
    auto* lista = abierta<VentasEnEsperaWindow>(&w);
    ASSERT_NE(lista, nullptr);
    ASSERT_EQ(filas_de(lista->lista), 1);
    EXPECT_EQ(textos_fila(lista->lista, 0)[0], "Señora del perro");
    EXPECT_EQ(textos_fila(lista->lista, 0)[3], "$ 199.99");
    QTest::keyClick(lista->lista, Qt::Key_Return);
    EXPECT_FALSE(lista->isVisible());
    ASSERT_EQ(filas_de(ui(w).cart_tree), 2);
    EXPECT_EQ(ui(w).total_value->text(), "$ 199.99");
    EXPECT_EQ(calcular_resumen_z(w.conn(), caja)->ventas_en_espera, 1);  // the fideos wait now
    // The closing says so before it closes.
    auto* cierre = qobject_cast<CierreCajaWindow*>(w.open_cierre_caja());
    ASSERT_NE(cierre, nullptr);
    cierre->declarado_entry->setText("1000");
    m.prompts.responder(false);
    EXPECT_FALSE(cierre->cerrar());
    EXPECT_TRUE(m.prompts.ultima()->texto.startsWith("Hay 1 venta en espera sin terminar"))
        << m.prompts.ultima()->texto.toStdString();
    cierre->close();

    // F12 on an empty counter opens the list; Supr drops a sale, asked first (No by default).
    w.new_sale();
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_F12);
    lista = abierta<VentasEnEsperaWindow>(&w);
    ASSERT_NE(lista, nullptr);
    m.prompts.responder(true);
    QTest::keyClick(lista->lista, Qt::Key_Delete);
    EXPECT_TRUE(m.prompts.ultima()->defecto_no);
    EXPECT_EQ(filas_de(lista->lista), 0);
    EXPECT_EQ(calcular_resumen_z(w.conn(), caja)->ventas_en_espera, 0);
}

// A retiro needs a supervisor's PIN typed on the spot; a wrong one stores nothing. Done, it
// prints its voucher and opens the drawer on the receipt printer, and the expected cash follows.
TEST_F(Turno, ACashWithdrawalTakesASupervisorsPinAndPrintsItsVoucher) {
    escribir_sql(w.conn(),
                 "INSERT INTO configuracion (clave, valor) VALUES ('ticket_modo', 'escpos'), "
                 "('impresora_nombre', 'recibos') ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor");
    w.recargar_configuracion();
    auto* v = qobject_cast<MovimientoCajaWindow*>(w.open_movimiento_caja());
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->pin_entry->isEnabled());  // an ingreso needs no one
    v->tipo_combo->setCurrentIndex(v->tipo_combo->findData(static_cast<int>(TipoMovimientoCaja::retiro)));
    EXPECT_TRUE(v->pin_entry->isEnabled());
    EXPECT_EQ(v->supervisor_combo->currentText(), "Sofía");
    QTest::keyClicks(v->importe_entry, "400,50");
    v->motivo_entry->setText("Al cofre");
    QTest::keyClicks(v->pin_entry, "9999");
    QTest::keyClick(v->pin_entry, Qt::Key_Return);
    EXPECT_EQ(m.prompts.ultima()->texto, "El PIN del supervisor no es correcto.");
    EXPECT_EQ(contar(w.conn(), "SELECT COUNT(*) FROM movimientos_caja"), 0);
    EXPECT_TRUE(v->pin_entry->text().isEmpty());
    QTest::keyClicks(v->pin_entry, "2222");
    QTest::keyClick(v->pin_entry, Qt::Key_Return);
    EXPECT_FALSE(v->isVisible());
    EXPECT_DOUBLE_EQ(calcular_resumen_z(w.conn(), caja)->efectivo_esperado, 599.50);
    EXPECT_EQ(w.conn().scalar("SELECT autorizo_id FROM movimientos_caja").toInt(), supervisora);
    ASSERT_EQ(m.os.enviados.size(), 1u);
    const QByteArray& voucher = m.os.enviados[0].second;
    EXPECT_TRUE(voucher.contains("MOVIMIENTO DE CAJA"));
    EXPECT_TRUE(voucher.contains("RETIRO"));
    EXPECT_TRUE(voucher.contains("$400.50"));
    EXPECT_TRUE(voucher.contains(QByteArray("\x1Bp", 2)));
}

// The X shows the open register's figures and prints them in the ticket mode; the register
// stays open and the Z afterwards is the same figures.
TEST_F(Turno, TheXReadingShowsAndPrintsWithoutClosing) {
    escribir_sql(w.conn(),
                 "INSERT INTO configuracion (clave, valor) VALUES ('ticket_modo', 'texto') "
                 "ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor");
    w.recargar_configuracion();
    escanear(w, "7790001");
    Pago pago;
    pago.efectivo = 100.0;
    ASSERT_TRUE(w.save_sale_to_db(pago));
    auto* x = qobject_cast<InformeXWindow*>(w.open_informe_x());
    ASSERT_NE(x, nullptr);
    const QString texto = x->texto_view->toPlainText();
    EXPECT_TRUE(texto.contains("INFORME X - LECTURA PARCIAL"));
    EXPECT_TRUE(texto.contains("$1100.00")) << texto.toStdString();
    QTest::keyClick(x->imprimir_button, Qt::Key_Space);
    ASSERT_EQ(m.os.impresos.size(), 1);
    EXPECT_TRUE(m.os.impresos[0].contains("/cierres/InformeX_Caja")) << m.os.impresos[0].toStdString();
    EXPECT_TRUE(caja_sigue_abierta(w.conn(), caja));
    for (QPushButton* b : x->findChildren<QPushButton*>())
        if (b->text() == "Cerrar (Esc)") b->click();
    EXPECT_FALSE(x->isVisible());
}
