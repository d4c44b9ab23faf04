#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/caja/sesion_caja.h"
#include "core/personas/cuentacorriente.h"
#include "core/ventas/medios_pago.h"
#include "mostrador.h"
#include "ui/mostrador/cobrar_venta_dialog.h"
#include "ui/personas/cuentacorriente_view.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

#include <QFile>

using namespace pos;
using namespace pos::test;

namespace {

struct Cobro : ::testing::Test {
    Mostrador m{[](TiendaTemporal& t) {
        t.agregar_articulo("100", "CIEN", "Artículo de cien", 100.0, 2.0, 0, 0, 60.0);
        escribir_sql(t.db(),
                     "INSERT INTO clientes (id, nombre, condicion_iva) VALUES (2, 'Vecino', 'Consumidor Final')");
        t.agregar_cajero("Ana", "1111", "cajero");
    }};
    POSApplication& w = *m.w;

    void SetUp() override { w.fijar_sesion(Cajero{1, "Ana", "cajero"}, abrir_caja(w.conn(), 1, 0.0)); }
    void cargar(int unidades = 1) {
        ui(w).qty_entry->setText(QString::number(unidades));
        ui(w).barcode_entry->setText("100");
        w.search_and_add_item();
    }
    CobrarVentaDialog* cobrar() { return qobject_cast<CobrarVentaDialog*>(w.process_payment()); }
    // On screen and active, for its shortcuts and its keyboard focus.
    CobrarVentaDialog* cobrar_en_pantalla() {
        w.show();
        CobrarVentaDialog* d = cobrar();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        return d;
    }
    double venta(const char* columna) {
        return w.conn()
            .scalar(QStringLiteral("SELECT %1 FROM ventas ORDER BY id DESC LIMIT 1").arg(columna))
            .toDouble();
    }
    int contar(const char* tabla) {
        return w.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).toInt();
    }
};

}  // namespace

TEST_F(Cobro, RefusesAnEmptyCartAndAClosedRegister) {
    EXPECT_EQ(cobrar(), nullptr);
    EXPECT_EQ(m.prompts.ultima()->texto, "No hay artículos cargados para cobrar.");
    cargar();
    w.fijar_sesion(w.current_cajero(), std::nullopt);
    EXPECT_EQ(cobrar(), nullptr);
    EXPECT_EQ(m.prompts.ultima()->titulo, "Caja cerrada");
    EXPECT_EQ(m.prompts.ultima()->texto,
              "No hay una caja abierta. Debe realizar la apertura de caja para poder cobrar.");
}

TEST_F(Cobro, CashWithChange) {
    cargar();
    CobrarVentaDialog* d = cobrar();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Cobrar Venta");
    EXPECT_EQ(d->efectivo_entry->text(), "100.00");
    EXPECT_EQ(d->efectivo_entry->selectedText(), "100.00");  // typing replaces it
    EXPECT_EQ(d->cta_cte_entry, nullptr);                    // anonymous customer: no account field
    QTest::keyClicks(d->efectivo_entry, "150");
    EXPECT_EQ(d->vuelto_label->text(), "$ 50.00");
    QTest::keyClick(d->efectivo_entry, Qt::Key_Return);
    EXPECT_EQ(m.prompts.ultima()->titulo, "Operación Exitosa");
    EXPECT_EQ(m.prompts.ultima()->texto, "Venta registrada correctamente.\n\nSu vuelto es: $ 50.00");
    EXPECT_DOUBLE_EQ(venta("pago_efectivo"), 100.0);
    EXPECT_DOUBLE_EQ(venta("pago_tarjeta"), 0.0);
    EXPECT_EQ(contar("cta_cte_movimientos"), 0);
    // A new sale has begun with the next number.
    EXPECT_TRUE(w.venta().carrito.vacio());
    EXPECT_EQ(ui(w).voucher_number_label->text(), "TF-00000002");
}

// A card line takes what is left; the cash received, not typed yet, follows down to 0; the
// reference the method asks for is required before anything is recorded.
TEST_F(Cobro, ACardLineTakesTheRestAndAsksForItsReference) {
    cargar();
    CobrarVentaDialog* d = cobrar_en_pantalla();
    QTest::keyClick(d->efectivo_entry, Qt::Key_F3);
    ASSERT_EQ(d->lineas().size(), 1u);
    const auto& linea = *d->lineas()[0];
    EXPECT_EQ(linea.medio->currentText(), "Débito");
    EXPECT_TRUE(linea.medio->hasFocus());
    EXPECT_EQ(linea.importe->text(), "100.00");
    EXPECT_EQ(d->efectivo_entry->text(), "0.00");
    EXPECT_EQ(d->vuelto_label->text(), "$ 0.00");
    EXPECT_FALSE(d->run_confirm());
    EXPECT_EQ(m.prompts.ultima()->titulo, "Falta la referencia");
    EXPECT_TRUE(linea.referencia->hasFocus());
    EXPECT_EQ(contar("ventas"), 0);
    QTest::keyClicks(linea.referencia, "lote 4411");
    QTest::keyClick(linea.referencia, Qt::Key_Return);
    EXPECT_EQ(m.prompts.ultima()->titulo, "Operación Exitosa");
    EXPECT_DOUBLE_EQ(venta("pago_tarjeta"), 100.0);
    EXPECT_DOUBLE_EQ(venta("pago_efectivo"), 0.0);
    const auto lineas = pagos_de_venta(w.conn(), w.conn().scalar("SELECT MAX(id) FROM ventas").toInt());
    ASSERT_EQ(lineas.size(), 1u);
    EXPECT_EQ(lineas[0].opcion.nombre(), "Débito");
    EXPECT_DOUBLE_EQ(lineas[0].importe, 100.0);
    EXPECT_EQ(lineas[0].referencia, "lote 4411");
}

// From the keyboard alone: part in cash, the rest with a credit card in 3 instalments; the
// total to pay grows by that part's surcharge, shown as its own line.
TEST_F(Cobro, SplitBetweenCashAndThreeInstalmentsFromTheKeyboard) {
    cargar(3);  // 300.00
    CobrarVentaDialog* d = cobrar_en_pantalla();
    QTest::keyClicks(d->efectivo_entry, "120");
    QTest::keyClick(d->efectivo_entry, Qt::Key_F3);
    ASSERT_EQ(d->lineas().size(), 1u);
    const auto& linea = *d->lineas()[0];
    EXPECT_EQ(linea.importe->text(), "180.00") << "what the cash typed does not cover";
    QTest::keyClick(linea.medio, Qt::Key_Down);
    QTest::keyClick(linea.medio, Qt::Key_Down);
    EXPECT_EQ(linea.medio->currentText(), "Crédito 3 cuotas (+10 %)");
    QTest::keyClick(linea.medio, Qt::Key_Tab);
    EXPECT_TRUE(linea.importe->hasFocus());
    QTest::keyClick(linea.importe, Qt::Key_Tab);
    EXPECT_TRUE(linea.referencia->hasFocus());
    QTest::keyClicks(linea.referencia, "0042");
    EXPECT_EQ(d->total_label->text(), "$ 318.00");
    EXPECT_EQ(d->recargos_label->text(), "Recargo Crédito 3 cuotas 10 %: + $ 18.00");
    EXPECT_EQ(linea.detalle->text(), "Recargo Crédito 3 cuotas 10 %: $ 18.00  ·  a cobrar $ 198.00");
    EXPECT_EQ(d->vuelto_label->text(), "$ 0.00");
    QTest::keyClick(linea.referencia, Qt::Key_Up);
    EXPECT_TRUE(d->efectivo_entry->hasFocus()) << "Up from the first line goes back to the cash";
    QTest::keyClick(d->efectivo_entry, Qt::Key_Return);
    EXPECT_EQ(m.prompts.ultima()->titulo, "Operación Exitosa");
    EXPECT_DOUBLE_EQ(venta("total"), 318.0);
    EXPECT_DOUBLE_EQ(venta("subtotal"), 300.0);
    EXPECT_DOUBLE_EQ(venta("recargo"), 0.0) << "the sale's own surcharge is apart from the card's";
    EXPECT_DOUBLE_EQ(venta("pago_efectivo"), 120.0);
    EXPECT_DOUBLE_EQ(venta("pago_tarjeta"), 198.0);
    const auto lineas = pagos_de_venta(w.conn(), w.conn().scalar("SELECT MAX(id) FROM ventas").toInt());
    ASSERT_EQ(lineas.size(), 2u);
    EXPECT_EQ(lineas[0].opcion.nombre(), "Efectivo");
    EXPECT_EQ(lineas[1].opcion.nombre(), "Crédito 3 cuotas");
    EXPECT_DOUBLE_EQ(lineas[1].importe, 180.0);
    EXPECT_DOUBLE_EQ(lineas[1].recargo, 18.0);
    EXPECT_DOUBLE_EQ(lineas[1].opcion.recargo_pct, 10.0);
    EXPECT_EQ(lineas[1].referencia, "0042");
}

// A line taken away, from wherever the cursor is in it or with its button, gives its part back
// to the cash; one beyond what is left says so, charges only what was left, and a line left
// with nothing to charge does not ask for its reference.
TEST_F(Cobro, RemovingOrOverpayingALine) {
    cargar();
    CobrarVentaDialog* d = cobrar_en_pantalla();
    using Linea = CobrarVentaDialog::LineaMedio;
    const std::function<QWidget*(const Linea&)> donde[] = {
        [](const Linea& l) { return l.medio; }, [](const Linea& l) { return l.importe; },
        nullptr,  // its button, with the mouse
    };
    for (const auto& campo : donde) {
        auto& l = d->agregar_medio();
        if (campo) {
            campo(l)->setFocus();
            QTest::keyClick(campo(l), Qt::Key_Delete, Qt::ControlModifier);
        } else {
            QTest::mouseClick(l.quitar, Qt::LeftButton);
        }
        EXPECT_TRUE(d->lineas().empty());
        EXPECT_EQ(d->efectivo_entry->text(), "100.00");
        EXPECT_TRUE(d->efectivo_entry->hasFocus());
        EXPECT_EQ(d->efectivo_entry->selectedText(), "100.00") << "what is typed next replaces it";
    }

    d->efectivo_entry->setText("30");
    auto& linea = d->agregar_medio();
    EXPECT_EQ(linea.importe->text(), "70.00") << "what the cash typed does not cover";
    linea.importe->setText("150");
    EXPECT_EQ(linea.detalle->text(), "Solo quedaban $ 100.00 por pagar.  A cobrar $ 100.00");
    EXPECT_EQ(d->vuelto_label->text(), "$ 30.00") << "the cash is not needed any more: all of it goes back";
    linea.referencia->setText("7");
    auto& sobra = d->agregar_medio();
    sobra.importe->setText("20");
    EXPECT_EQ(sobra.detalle->text(), "No queda nada por cobrar con este medio.");
    EXPECT_TRUE(d->run_confirm()) << "the line that charges nothing asks for no reference: "
                                  << qPrintable(m.prompts.ultima()->texto);
    EXPECT_EQ(pagos_de_venta(w.conn(), w.conn().scalar("SELECT MAX(id) FROM ventas").toInt()).size(), 1u);
}

// With a customer: Tab goes from the cash to the account and then to the lines; the arrows go
// row by row, cash, account, each line.
TEST_F(Cobro, TabAndArrowsGoThroughCashAccountAndLines) {
    cargar();
    w.set_selected_client(Cliente{2, "Vecino", "", "", "", "", "Consumidor Final"});
    CobrarVentaDialog* d = cobrar_en_pantalla();
    auto& l = d->agregar_medio();
    d->efectivo_entry->setFocus();
    QTest::keyClick(d->efectivo_entry, Qt::Key_Tab);
    EXPECT_TRUE(d->cta_cte_entry->hasFocus());
    QTest::keyClick(d->cta_cte_entry, Qt::Key_Tab);
    EXPECT_TRUE(l.medio->hasFocus());
    QTest::keyClick(d->efectivo_entry, Qt::Key_Down);
    EXPECT_TRUE(d->cta_cte_entry->hasFocus());
    QTest::keyClick(d->cta_cte_entry, Qt::Key_Down);
    EXPECT_TRUE(l.importe->hasFocus());
    QTest::keyClick(l.importe, Qt::Key_Up);
    EXPECT_TRUE(d->cta_cte_entry->hasFocus());
    EXPECT_EQ(d->cta_cte_entry->selectedText(), "0.00");
    d->close();
}

TEST_F(Cobro, NamedCustomerOnAccount) {
    cargar();
    w.set_selected_client(Cliente{2, "Vecino", "", "", "", "", "Consumidor Final"});
    CobrarVentaDialog* d = cobrar();
    ASSERT_NE(d->cta_cte_entry, nullptr);
    EXPECT_EQ(d->cta_cte_entry->text(), "0.00");
    d->cta_cte_entry->setText("40");
    d->efectivo_entry->setText("60");
    EXPECT_EQ(d->vuelto_label->text(), "$ 0.00");
    EXPECT_TRUE(d->run_confirm());
    EXPECT_DOUBLE_EQ(venta("pago_cta_cte"), 40.0);
    EXPECT_DOUBLE_EQ(venta("pago_efectivo"), 60.0);
    const auto mov = extracto(w.conn(), TIPO_CLIENTE, 2);
    ASSERT_EQ(mov.size(), 1u);
    EXPECT_EQ(mov[0].concepto, "Venta TF-00000001");
    EXPECT_DOUBLE_EQ(mov[0].debe, 40.0);
    EXPECT_EQ(w.venta().cliente().id, 1);  // the new sale is anonymous again
}

TEST_F(Cobro, AccountAboveTheTotalRecordsOnlyTheTotal) {
    cargar();
    w.set_selected_client(Cliente{2, "Vecino", "", "", "", "", "Consumidor Final"});
    CobrarVentaDialog* d = cobrar();
    d->efectivo_entry->clear();
    d->cta_cte_entry->setText("250");
    EXPECT_TRUE(d->run_confirm());
    EXPECT_DOUBLE_EQ(venta("pago_cta_cte"), 100.0);
    EXPECT_DOUBLE_EQ(saldo_entidad(w.conn(), TIPO_CLIENTE, 2), 100.0);
}

TEST_F(Cobro, InsufficientAmountKeepsTheDialog) {
    cargar();
    CobrarVentaDialog* d = cobrar();
    d->efectivo_entry->clear();
    EXPECT_EQ(d->vuelto_label->text(), "Monto Insuficiente");
    EXPECT_FALSE(d->run_confirm());
    EXPECT_EQ(m.prompts.ultima()->titulo, "Error");
    EXPECT_EQ(m.prompts.ultima()->texto, "Monto recibido inválido o insuficiente.");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(contar("ventas"), 0);
    d->close();
}

TEST_F(Cobro, StockNeverGoesBelowZero) {
    cargar(3);
    EXPECT_TRUE(cobrar()->run_confirm());
    EXPECT_DOUBLE_EQ(venta("total"), 300.0);
    EXPECT_DOUBLE_EQ(w.conn().scalar("SELECT cantidad FROM detalle_ventas").toDouble(), 3.0);
    EXPECT_DOUBLE_EQ(w.conn().scalar("SELECT stock FROM articulos").toDouble(), 0.0);
}

TEST_F(Cobro, DatabaseFailureKeepsDialogAndCart) {
    cargar();
    pos::test::hacer_fallar(w.conn(), "falla", "detalle_ventas", "INSERT", "disco lleno");
    CobrarVentaDialog* d = cobrar();
    EXPECT_FALSE(d->run_confirm());
    EXPECT_EQ(m.prompts.ultima()->titulo, "Error crítico de DB");
    EXPECT_EQ(m.prompts.ultima()->texto,
              "No se pudo guardar la venta.\n\nLa base de datos informó un error y no se guardó nada. Volvé a "
              "intentar; si se repite, avisá a quien administra el sistema (el detalle quedó en pos.log).");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(w.venta().carrito.lineas().size(), 1u);
    EXPECT_EQ(contar("ventas"), 0);
    d->close();
}

TEST_F(Cobro, TheNumberRecordedIsTheOneShownAfterAnotherTillTookTheNext) {
    cargar();
    EXPECT_EQ(w.venta().nro_comprobante, "TF-00000001");
    escribir_sql(w.conn(),
                 "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, total) VALUES "
                 "('TICKET FISCAL', 'TF-00000001', 1, 5)");  // the other till
    EXPECT_TRUE(cobrar()->run_confirm());
    EXPECT_EQ(w.conn().scalar("SELECT nro_comprobante FROM ventas ORDER BY id DESC LIMIT 1").toString(), "TF-00000002");
    EXPECT_EQ(ui(w).voucher_number_label->text(), "TF-00000003");
}

// ---------------------------------------------------------------- statement window

namespace {
struct Cuenta : ::testing::Test {
    TiendaTemporal tienda;
    ScriptedPrompts prompts;
    SesionCaja sesion;  // a cashier with the till's register open
    void SetUp() override {
        const int ana = tienda.agregar_cajero("Ana", "1111", ROL_CAJERO);
        sesion.iniciar(*obtener_cajero(tienda.db(), ana));
        sesion.usar_caja(abrir_caja(tienda.db(), ana, 500.0));
    }
    std::unique_ptr<CuentaCorrienteWindow> ventana(double deuda) {
        if (deuda > 0) {
            en_una_unidad(tienda.db(),
                          [&] { registrar_movimiento(tienda.db(), TIPO_CLIENTE, 2, "Venta TF-1", deuda); });
        }
        auto w = std::make_unique<CuentaCorrienteWindow>(nullptr, tienda.db(), prompts, TIPO_CLIENTE, 2, "Vecino",
                                                         Paleta{}, QStringLiteral("$"), &sesion);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }
};
}  // namespace

TEST_F(Cuenta, PaymentBoundsAndTexts) {
    auto w = ventana(100.0);
    EXPECT_EQ(w->windowTitle(), "Cuenta Corriente - Vecino");
    EXPECT_EQ(w->saldo_label->text(), "Saldo: $ 100.00");
    ASSERT_EQ(filas_de(w->lista), 1);
    EXPECT_EQ(textos_fila(w->lista, 0)[3], "");  // no credit: empty cell
    EXPECT_EQ(textos_fila(w->lista, 0)[4], "100.00");

    auto* d = qobject_cast<RegistrarPagoDialog*>(w->registrar_pago());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->importe_entry->text(), "100.00");
    struct Caso {
        const char* importe;
        const char* error;
    };
    const Caso rechazos[] = {{"100.02", "El importe supera el saldo pendiente."},
                             {"100.01", "El importe supera el saldo pendiente."},
                             {"1.234,5", "Importe inválido."},
                             {"", "El importe debe ser mayor a cero."},
                             {"-5", "El importe debe ser mayor a cero."}};
    for (const auto& c : rechazos) {
        d->importe_entry->setText(c.importe);
        EXPECT_FALSE(d->confirmar()) << c.importe;
        EXPECT_EQ(prompts.ultima()->texto, QString::fromUtf8(c.error)) << c.importe;
        EXPECT_TRUE(d->isVisible());
    }
    d->importe_entry->setText("100.00");
    EXPECT_TRUE(d->confirmar());
    EXPECT_EQ(w->saldo_label->text(), "Saldo: $ 0.00");
    EXPECT_EQ(textos_fila(w->lista, 1)[1], "Pago recibido (efectivo)");
    EXPECT_EQ(textos_fila(w->lista, 1)[2], "");
    EXPECT_EQ(textos_fila(w->lista, 1)[4], "0.00");
}

// The payment is compared with the balance in whole cents: one cent over is refused at any
// size, and amounts whose hundredfold is not exact in binary (0.29, 1.15, 4.35) pay exactly.
TEST_F(Cuenta, PaymentComparedWithTheBalanceInWholeCents) {
    const struct {
        double deuda;
        const char* importe;
        bool aceptado;
    } casos[] = {
        {2.01, "2.02", false}, {2.01, "2.01", true}, {100.0, "100.01", false}, {0.29, "0.29", true},
        {1.15, "1.15", true},  {4.35, "4.35", true}, {4.35, "4.36", false},    {1234.57, "1234.57", true},
    };
    for (const auto& c : casos) {
        escribir_sql(tienda.db(), "DELETE FROM cta_cte_movimientos");
        auto w = ventana(c.deuda);
        auto* d = qobject_cast<RegistrarPagoDialog*>(w->registrar_pago());
        ASSERT_NE(d, nullptr) << c.importe;
        d->importe_entry->setText(c.importe);
        EXPECT_EQ(d->confirmar(), c.aceptado) << c.deuda << " " << c.importe;
        if (c.aceptado) {
            EXPECT_EQ(w->saldo_label->text(), "Saldo: $ 0.00") << c.importe;
        } else {
            EXPECT_EQ(prompts.ultima()->texto, "El importe supera el saldo pendiente.") << c.importe;
            d->close();
        }
    }
}

// A customer paying her account in cash at the counter puts the money in this till's drawer:
// the register's expected cash has it. Without an open register cash is refused with the
// reason and nothing is stored; a card or a transfer is taken without the drawer.
TEST_F(Cuenta, ACashPaymentGoesIntoTheOpenRegisterAndNeedsOne) {
    const int caja = *sesion.caja_id();
    auto w = ventana(5000.0);
    auto* d = qobject_cast<RegistrarPagoDialog*>(w->registrar_pago());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->medio_combo->currentText(), "Efectivo");
    d->importe_entry->setText("2000.50");
    ASSERT_TRUE(d->confirmar()) << prompts.ultima()->texto.toStdString();
    EXPECT_DOUBLE_EQ(calcular_resumen_z(tienda.db(), caja)->efectivo_esperado, 2500.50);
    EXPECT_EQ(calcular_resumen_z(tienda.db(), caja)->movimientos.cant_cobros_cuenta, 1);

    cerrar_caja(tienda.db(), caja, 2500.50);
    sesion.caja_cerrada();
    d = qobject_cast<RegistrarPagoDialog*>(w->registrar_pago());
    ASSERT_NE(d, nullptr);
    d->importe_entry->setText("100");
    EXPECT_FALSE(d->confirmar());
    EXPECT_EQ(prompts.ultima()->titulo, "Caja cerrada");
    EXPECT_TRUE(prompts.ultima()->texto.startsWith("No hay una caja abierta en esta terminal"));
    EXPECT_DOUBLE_EQ(saldo_entidad(tienda.db(), TIPO_CLIENTE, 2), 2999.50);
    d->medio_combo->setCurrentText("Transferencia");
    EXPECT_TRUE(d->confirmar());
    EXPECT_DOUBLE_EQ(saldo_entidad(tienda.db(), TIPO_CLIENTE, 2), 2899.50);
    EXPECT_EQ(textos_fila(w->lista, 2)[1], "Pago recibido (transferencia)");
    EXPECT_EQ(tienda.db().scalar("SELECT COUNT(*) FROM movimientos_caja").toInt(), 1);
}

TEST_F(Cuenta, NothingOwedNothingToPay) {
    auto w = ventana(0.0);
    EXPECT_EQ(w->saldo_label->text(), "Saldo: $ 0.00");
    EXPECT_EQ(filas_de(w->lista), 0);
    EXPECT_EQ(w->registrar_pago(), nullptr);
    EXPECT_EQ(prompts.ultima()->titulo, "Cuenta corriente");
    EXPECT_EQ(prompts.ultima()->texto, "La cuenta no tiene saldo pendiente.");
}

// ---------------------------------------------------------------- tickets after a sale

namespace {
QStringList tickets(const Mostrador& m) { return QDir(m.tienda.paths().tickets_dir).entryList(QDir::Files); }
}  // namespace

TEST_F(Cobro, ConfirmedSaleOpensItsPdfTicket) {
    cargar();
    ASSERT_TRUE(cobrar()->run_confirm());
    EXPECT_EQ(tickets(m), QStringList({"ticket_TF_00000001.pdf"}));
    ASSERT_EQ(m.os.abiertos.size(), 1);
    EXPECT_TRUE(m.os.abiertos[0].endsWith("ticket_TF_00000001.pdf"));
    EXPECT_TRUE(m.os.impresos.isEmpty());
}

TEST_F(Cobro, APdfFailureFallsBackToThePrintedTextTicket) {
    // A folder where the PDF should go: the PDF cannot be written.
    QDir().mkpath(QDir(m.tienda.paths().tickets_dir).filePath("ticket_TF_00000001.pdf"));
    cargar();
    ASSERT_TRUE(cobrar()->run_confirm());
    EXPECT_TRUE(tickets(m).contains("TICKET_FISCAL_TF_00000001.txt"));
    ASSERT_EQ(m.os.impresos.size(), 1);
    EXPECT_TRUE(m.os.impresos[0].endsWith("TICKET_FISCAL_TF_00000001.txt"));
    EXPECT_EQ(m.prompts.ultima()->titulo, "Operación Exitosa");  // the sale stands
    EXPECT_EQ(contar("ventas"), 1);
}

// A PDF written but no viewer to show it leaves the customer without a ticket: the text
// ticket is printed instead, and the log says why.
TEST_F(Cobro, AViewerThatCannotStartFallsBackToTheTextTicket) {
    m.os.abrir_falla = true;
    cargar();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(cobrar()->run_confirm());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no se pudo iniciar el visor de PDF"), std::string::npos);
    ASSERT_EQ(m.os.impresos.size(), 1);
    EXPECT_TRUE(m.os.impresos[0].endsWith("TICKET_FISCAL_TF_00000001.txt"));
}

// Another till closed this register while the cart was being filled: the sale is refused,
// the cart stays, and the counter no longer sells into the closed register.
TEST_F(Cobro, ARegisterClosedElsewhereRefusesTheSaleAndKeepsTheCart) {
    cargar(2);
    cerrar_caja(w.conn(), *w.current_caja_id(), 0.0);
    m.prompts.limpiar();
    auto* dialogo = cobrar();
    EXPECT_FALSE(dialogo->run_confirm());
    ASSERT_NE(m.prompts.ultima(), nullptr);
    EXPECT_EQ(m.prompts.llamadas.front().titulo, "Caja cerrada");
    EXPECT_EQ(contar("ventas"), 0);
    EXPECT_EQ(w.venta().carrito.lineas().size(), 1u);
    EXPECT_FALSE(w.current_caja_id());
}

// A ticket that did not print is told to the cashier ("Ticket no impreso") with the
// reason; "Reimprimir" tries again, "Cerrar" leaves it. The sale stays. Until one prints the
// customer has had no ticket, so the try from the box is not marked REIMPRESIÓN (and opens the
// drawer on a receipt printer); Ctrl+R afterwards is a reprint.
TEST_F(Cobro, AFailedTicketIsToldAndCanBeReprinted) {
    QDir().mkpath(QDir(m.tienda.paths().tickets_dir).filePath("ticket_TF_00000001.pdf"));  // no PDF can be written
    m.os.imprimir_falla = true;
    cargar();
    m.prompts.responder(true);   // Reimprimir: fails again
    m.prompts.responder(false);  // Cerrar
    ASSERT_TRUE(cobrar()->run_confirm());
    EXPECT_EQ(m.prompts.ultima()->titulo, "Operación Exitosa");
    int avisos = 0;
    for (const auto& l : m.prompts.llamadas) {
        if (l.titulo != "Ticket no impreso") continue;
        ++avisos;
        EXPECT_TRUE(l.texto.contains("La impresora no aceptó el ticket: lpr: error de prueba"))
            << l.texto.toStdString();
    }
    EXPECT_EQ(avisos, 2);
    ASSERT_EQ(m.os.impresos.size(), 2);
    EXPECT_FALSE(m.os.impresos[1].endsWith("_reimpresion.txt"));
    EXPECT_EQ(contar("ventas"), 1);

    // On the receipt printer: the bytes go to the chosen printer, a reprint says so.
    escribir_sql(w.conn(),
                 "INSERT INTO configuracion (clave, valor) VALUES ('ticket_modo', 'escpos'), "
                 "('impresora_nombre', 'recibos') ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor");
    w.recargar_configuracion();
    m.os.motivo_impresora = "La impresora «recibos» está detenida (pausada).";
    m.prompts.limpiar();
    cargar();
    m.prompts.responder(true);
    ASSERT_TRUE(cobrar()->run_confirm());
    ASSERT_TRUE(m.prompts.hubo("yes_no", "Ticket no impreso"));
    ASSERT_EQ(m.os.enviados.size(), 2u);
    EXPECT_EQ(m.os.enviados[0].first, "recibos");
    EXPECT_FALSE(m.os.enviados[1].second.contains("REIMPRESI"));
    EXPECT_TRUE(m.os.enviados[1].second.contains(QByteArray("\x1Bp", 2)));  // a cash sale: the drawer opens

    // Ctrl+R reprints the last ticket.
    m.os.motivo_impresora.clear();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(m.os.enviados.size(), 3u);
    EXPECT_TRUE(m.os.enviados[2].second.contains("TF-00000002"));
    EXPECT_TRUE(m.os.enviados[2].second.contains("REIMPRESI"));
    EXPECT_FALSE(m.os.enviados[2].second.contains(QByteArray("\x1Bp", 2)));
}

TEST_F(Cobro, TicketRecordComesFromTheRecordedSale) {
    cargar(2);
    m.prompts.responder(10.0);
    w.apply_discount();
    const auto registrada = w.save_sale_to_db(Pago{200, 0, 0, 20, "Efectivo"});
    ASSERT_TRUE(registrada);
    const VentaData v = w.armar_datos_ticket(*registrada);
    EXPECT_EQ(v.negocio.nombre, "Almacén de prueba");
    EXPECT_EQ(v.cajero, "Ana");
    EXPECT_EQ(v.nro_comprobante, "TF-00000001");
    ASSERT_EQ(v.items.size(), 1u);
    EXPECT_DOUBLE_EQ(v.items[0].cantidad, 2.0);
    EXPECT_DOUBLE_EQ(v.descuento, 20.0);
    EXPECT_DOUBLE_EQ(*v.total, 180.0);
    EXPECT_EQ(v.pie, "¡Gracias por su compra!");
}

// Another till recorded the number this counter was showing: the ticket prints the
// number actually stored, never the stale one on screen.
TEST_F(Cobro, TicketPrintsTheRecordedNumberWhenAnotherTillTookTheShownOne) {
    cargar(1);
    ASSERT_EQ(w.venta().nro_comprobante, "TF-00000001");
    escribir_sql(w.conn(),
                 "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, total) VALUES "
                 "('TICKET FISCAL', 'TF-00000001', 1, 5)");
    const auto registrada = w.save_sale_to_db(Pago{100, 0, 0, 0, "Efectivo"});
    ASSERT_TRUE(registrada);
    EXPECT_EQ(registrada->nro_comprobante, "TF-00000002");
    EXPECT_EQ(w.armar_datos_ticket(*registrada).nro_comprobante, "TF-00000002");
    const auto txt = w.generar_ticket_txt(*registrada);
    ASSERT_TRUE(txt);
    QFile f(*txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("NUMERO: TF-00000002"));
}

// The server confirms a sale after the till stopped waiting for the answer (a slow or cut
// connection at the commit): before anything is recorded again the till asks, under the write
// lock, whether the sale is stored. Stored: it goes on as sold, once. Not stored (the server
// undid it): the cashier is told and the sale is charged again, once.
TEST_F(Cobro, ASaleWhoseCommitWasLostIsSettledAndNeverRecordedTwice) {
    if (!en_servidor_de_prueba()) GTEST_SKIP() << "solo con un servidor de prueba";
    // The server takes 4 s to confirm a sale, past the till's 3 s wait for an answer; with
    // `falla` it then undoes it.
    const auto confirmacion_lenta = [&](bool falla) {
        Transaccion tx(w.conn());
        w.conn().exec_script(
            QStringLiteral("CREATE OR REPLACE FUNCTION lenta() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                           "PERFORM pg_sleep(4); %1 RETURN NULL; END $f$;\n"
                           "CREATE CONSTRAINT TRIGGER lenta AFTER INSERT ON ventas DEFERRABLE INITIALLY DEFERRED "
                           "FOR EACH ROW EXECUTE FUNCTION lenta();")
                .arg(falla ? QStringLiteral("RAISE EXCEPTION 'disco lleno';") : QString()));
        tx.commit();
    };
    w.conn().fijar_espera_del_servidor(3000);

    confirmacion_lenta(true);
    cargar();
    CobrarVentaDialog* d = cobrar();
    EXPECT_FALSE(d->run_confirm());
    ASSERT_NE(m.prompts.ultima(), nullptr);
    EXPECT_TRUE(m.prompts.ultima()->texto.contains("la venta no quedó guardada"))
        << m.prompts.ultima()->texto.toStdString();
    EXPECT_EQ(contar("ventas"), 0);
    EXPECT_EQ(w.venta().carrito.lineas().size(), 1u);

    escribir_sql(w.conn(), "DROP TRIGGER lenta ON ventas");
    confirmacion_lenta(false);
    m.prompts.limpiar();
    EXPECT_TRUE(d->run_confirm());
    EXPECT_FALSE(m.prompts.hubo("error", "Error crítico de DB"));
    EXPECT_FALSE(m.prompts.hubo("error", "Venta sin confirmar"));
    EXPECT_EQ(contar("ventas"), 1);
    EXPECT_DOUBLE_EQ(w.conn().scalar("SELECT stock FROM articulos").toDouble(), 1.0) << "the stock moved once";
    EXPECT_TRUE(w.venta().carrito.vacio());
}
