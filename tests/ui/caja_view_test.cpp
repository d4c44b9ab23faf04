/*
 * Drives the till's login, opening, closing and cashier windows over a temporary shop whose
 * prompts are answered by script. The fixtures build a fresh counter in SetUp with a supervisor
 * and the cashier Ana; one adds an open register with a cash sale, another a supervisor's session
 * with the cashier list open. A test queues answers, acts through keys or the window's own
 * methods, and then reads the last prompt, the status bar and the database. Answers are used in
 * the order they were queued, so they go in before the call that asks.
 */
#include "ui/caja/caja_view.h"
#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "mostrador.h"
#include "ui/arranque/arranque.h"
#include "ui/caja/conteo_efectivo_window.h"
#include "ui/mostrador/correr_mostrador.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

// The window of that class now on screen (closed ones wait for deletion).
template <typename T>
int cuantas_abiertas(QWidget* padre) {
    // Looks through the whole tree under padre, not just its direct children; each visible window
    // adds 1.
    int n = 0;
    for (T* w : padre->findChildren<T*>()) n += w->isVisible();
    return n;
}

// The shop has one supervisor and one cashier and no open register. Both ids are filled in while
// the counter is being built, so they are of use only after SetUp, and a derived fixture must run
// this SetUp first.
struct Caja : ::testing::Test {
    int supervisor_id = 0;
    int cajera_id = 0;
    std::unique_ptr<Mostrador> m;
    void SetUp() override {
        m = std::make_unique<Mostrador>([this](TiendaTemporal& t) {
            supervisor_id = t.agregar_cajero("Supervisor", "1234", ROL_SUPERVISOR);
            cajera_id = t.agregar_cajero("Ana", "5678", ROL_CAJERO);
        });
        // The counter has to be on screen: the login and opening tests look at which windows are
        // visible, and the dialogs hang from this one.
        m->w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
    }
    POSApplication& w() { return *m->w; }
    // Starts the login and returns its dialog, still open, since the call does not wait for an
    // answer. Null when no such dialog is on screen.
    LoginCajeroDialog* login() {
        w().iniciar_sesion_caja();
        return abierta<LoginCajeroDialog>(&w());
    }
    // Matches the start of the entry because the role follows the name, as in "Ana (cajero)". A
    // name not found gives index -1, which leaves nothing chosen.
    void elegir(LoginCajeroDialog* d, const QString& nombre) {
        d->cajero_combo->setCurrentIndex(d->cajero_combo->findText(nombre, Qt::MatchStartsWith));
    }
};

}  // namespace

TEST_F(Caja, LoginListsCashiersAndRefusesAWrongPin) {
    LoginCajeroDialog* d = login();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Ingreso al Sistema");
    // Ana comes first although the supervisor was added before her: the list does not follow the
    // order of creation.
    EXPECT_EQ(d->cajero_combo->itemText(0), "Ana (cajero)");
    EXPECT_EQ(d->cajero_combo->itemText(1), "Supervisor (supervisor)");
    EXPECT_EQ(d->teclado->tecla("."), nullptr);  // whole numbers only

    // With nothing typed the dialog asks for the PIN instead of reporting a wrong one.
    d->confirmar();
    EXPECT_EQ(m->prompts.ultima()->texto, "Ingrese el PIN.");
    elegir(d, "Supervisor");
    // The keys are sent to the combo, which has a keyboard search of its own; the digits must
    // still end up in the PIN, and Enter must confirm from there.
    QTest::keyClicks(d->cajero_combo, "5678");  // Ana's PIN, typed on the keyboard
    // One dot for each digit, so the screen shows how many were typed and not which.
    EXPECT_EQ(d->pin_display->text(), QString(4, QChar(0x25CF)));
    QTest::keyClick(d->cajero_combo, Qt::Key_Return);
    EXPECT_EQ(m->prompts.ultima()->titulo, "Acceso denegado");
    EXPECT_EQ(m->prompts.ultima()->texto, "PIN incorrecto.");
    // A wrong PIN is wiped and the dialog stays up, so that the next try starts from empty.
    EXPECT_EQ(d->texto.texto(), "");
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(w().current_cajero());
}

TEST_F(Caja, PhysicalKeyboardLoginThenOpeningWithNothingTyped) {
    LoginCajeroDialog* d = login();
    elegir(d, "Ana");
    // One digit too many, then Backspace: what gets confirmed is 5678.
    QTest::keyClicks(d, "56789");
    QTest::keyClick(d, Qt::Key_Backspace);
    QTest::keyClick(d, Qt::Key_Return);
    ASSERT_TRUE(w().current_cajero());
    EXPECT_EQ(w().current_cajero()->nombre, "Ana");
    EXPECT_FALSE(ui(w()).menus["Artículos"]->menuAction()->isEnabled());  // gated as a cashier
    EXPECT_EQ(ui(w()).status_cajero_label->text(), " Cajero: Ana ");

    auto* a = abierta<AperturaCajaDialog>(&w());
    ASSERT_NE(a, nullptr);
    // An empty amount reads as zero, and confirming it opens the register with 0.00 instead of
    // asking for a figure.
    EXPECT_EQ(a->monto_display->text(), "$ 0.00");
    a->confirmar();
    ASSERT_TRUE(w().current_caja_id());
    const auto caja = w().conn().query_one("SELECT monto_apertura, cajero_id, estado FROM cajas WHERE id = ?",
                                           {*w().current_caja_id()});
    EXPECT_DOUBLE_EQ((*caja)[0].toDouble(), 0.0);
    // The register is recorded under the cashier who has just logged in.
    EXPECT_EQ((*caja)[1].toInt(), cajera_id);
    EXPECT_EQ(ui(w()).status_caja_label->text(), QStringLiteral(" CAJA ABIERTA #%1 ").arg(*w().current_caja_id()));
}

TEST_F(Caja, RegisterLeftOpenIsReusedWithoutTheOpeningDialog) {
    // Opened by Ana, while the supervisor is the one who logs in: an open register is taken up
    // whoever opened it.
    const int caja = abrir_caja(w().conn(), cajera_id, 10.0);
    LoginCajeroDialog* d = login();
    elegir(d, "Supervisor");
    d->texto.set("1234");
    d->confirmar();
    EXPECT_EQ(abierta<AperturaCajaDialog>(&w()), nullptr);
    EXPECT_EQ(w().current_caja_id(), caja);
    EXPECT_EQ(ui(w()).status_caja_label->text(), QStringLiteral(" CAJA ABIERTA #%1 ").arg(caja));
    EXPECT_TRUE(ui(w()).menus["Artículos"]->menuAction()->isEnabled());
}

TEST_F(Caja, CancellingTheOpeningLeavesTheCounterWithoutRegister) {
    LoginCajeroDialog* d = login();
    elegir(d, "Ana");
    d->texto.set("5678");
    d->confirmar();
    // Closing the dialog is how the cashier cancels; the register is created only on confirming,
    // so the table stays empty.
    abierta<AperturaCajaDialog>(&w())->close();
    EXPECT_EQ(m->prompts.ultima()->titulo, "Caja cerrada");
    // The dialog is off the screen before its notice comes up, never behind it.
    EXPECT_FALSE(m->prompts.ultima()->visibles.contains("pos::AperturaCajaDialog"));
    EXPECT_EQ(m->prompts.ultima()->texto, "No se realizó la apertura de caja. No podrá cobrar hasta abrirla.");
    EXPECT_FALSE(w().current_caja_id());
    EXPECT_EQ(ui(w()).status_caja_label->text(), " CAJA CERRADA ");
    EXPECT_EQ(w().conn().scalar("SELECT COUNT(*) FROM cajas").toInt(), 0);
}

TEST_F(Caja, CancellingTheLoginEndsTheProgram) {
    LoginCajeroDialog* d = login();
    // SetUp left the counter visible, so finding it hidden afterwards is the work of the cancelled
    // login.
    d->close();
    EXPECT_FALSE(w().isVisible());
}

// At start-up the login waits for the counter to be on screen, then opens at once, and only once.
TEST(LoginAlArrancar, OpensOnceAsSoonAsTheCounterIsOnScreen) {
    // Built without the fixture, whose SetUp would already have shown the counter.
    Mostrador m([](TiendaTemporal& t) { t.agregar_cajero("Ana", "5678", ROL_CAJERO); });
    // The longest wait, in milliseconds, is set far beyond the limits checked below, so that only
    // the exposure can explain a login that opens in time.
    programar_login(*m.w, 10000);
    // Lets the event loop run, giving a login that opens too early the chance to show itself.
    QTest::qWait(50);
    EXPECT_EQ(cuantas_abiertas<LoginCajeroDialog>(m.w.get()), 0) << "the login opened over a counter not yet shown";

    QElapsedTimer reloj;
    reloj.start();
    m.w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.w.get()));
    QTRY_COMPARE_WITH_TIMEOUT(cuantas_abiertas<LoginCajeroDialog>(m.w.get()), 1, 2000);
    // Half of the longest wait: a login that ignored the exposure would take 10000 ms and go over
    // it.
    EXPECT_LT(reloj.elapsed(), 5000) << "the login waited for the longest wait instead of the exposure";
    // Leaves time for a second login to turn up before counting again.
    QTest::qWait(100);
    EXPECT_EQ(cuantas_abiertas<LoginCajeroDialog>(m.w.get()), 1);
}

// A counter the window system never exposes (started minimised) still gets its login.
TEST(LoginAlArrancar, OpensAfterTheLongestWaitWhenTheCounterIsNeverExposed) {
    Mostrador m([](TiendaTemporal& t) { t.agregar_cajero("Ana", "5678", ROL_CAJERO); });
    // The counter is never shown here, so the 100 ms limit is the only thing that can open the
    // login.
    programar_login(*m.w, 100);
    QTRY_COMPARE_WITH_TIMEOUT(cuantas_abiertas<LoginCajeroDialog>(m.w.get()), 1, 2000);
    // Longer than the limit itself, so a timer that repeated would open a second dialog by now.
    QTest::qWait(150);
    EXPECT_EQ(cuantas_abiertas<LoginCajeroDialog>(m.w.get()), 1);
}

TEST_F(Caja, EmptyCashierTableAsksToChooseOne) {
    escribir_sql(w().conn(), "DELETE FROM cajeros");
    LoginCajeroDialog* d = login();
    EXPECT_EQ(d->cajero_combo->count(), 0);
    // The PIN is filled in so that the missing cashier is the one thing left to complain about.
    d->texto.set("1234");
    d->confirmar();
    EXPECT_EQ(m->prompts.ultima()->texto, "Seleccione un cajero.");
}

TEST_F(Caja, KeypadRules) {
    // Declared before the keypad, which holds a pointer to it: locals are destroyed in reverse
    // order, so the text outlives the keypad.
    TextoObservable t;
    TecladoNumerico k(nullptr, &t, w().colors(), false);
    // Deleting from an empty text is harmless and leaves it empty.
    k.pulsar("<");
    EXPECT_EQ(t.texto(), "");
    // A point typed first gets a zero in front, so the text can be read as a number.
    k.pulsar(".");
    EXPECT_EQ(t.texto(), "0.");
    k.pulsar("5");
    // A second point is ignored, which keeps the text a single number.
    k.pulsar(".");
    EXPECT_EQ(t.texto(), "0.5");
    // Clicking the button goes by the same rules as pulsar: the digit is added at the end.
    QTest::mouseClick(k.tecla("7"), Qt::LeftButton);
    EXPECT_EQ(t.texto(), "0.57");
    k.pulsar("<");
    EXPECT_EQ(t.texto(), "0.5");
}

TEST_F(Caja, OpeningAmountTakesOneDecimalSeparatorCommaOrPoint) {
    // Built directly, with no login before it, so the test is only about what the amount accepts.
    AperturaCajaDialog a(&w(), w().conn(), w().colors(), m->prompts, Cajero{cajera_id, "Ana", "cajero"}, {});
    QTest::keyClicks(&a, "150,5");  // the comma an Argentine types is the decimal point
    EXPECT_EQ(a.monto_display->text(), "$ 150.50");
    QTest::keyClicks(&a, ".,");  // a second separator is not added
    EXPECT_EQ(a.monto_display->text(), "$ 150.50");
    QTest::keyClicks(&a, "2");
    // The 2 goes in as the second decimal, which shows that the two refused separators left
    // nothing behind.
    EXPECT_EQ(a.monto_display->text(), "$ 150.52");
    a.confirmar();
    EXPECT_DOUBLE_EQ(w().conn().scalar("SELECT monto_apertura FROM cajas").toDouble(), 150.52);
}

namespace {
// The register opens with 100 and takes one cash sale of 250.50, so the cash expected at closing
// is 350.50. The differences in the tests below are counted from that figure unless a test adds
// sales.
struct Cierre : Caja {
    int caja = 0;
    void SetUp() override {
        // Goes first: the lines after it need the counter and Ana's id.
        Caja::SetUp();
        caja = abrir_caja(w().conn(), cajera_id, 100.0);
        // Written straight into the table; caja_id is what makes the closing count the sale.
        escribir_sql(w().conn(),
                     "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, total, pago_efectivo, "
                     "caja_id) VALUES ('TICKET FISCAL', 'TF-1', 1, 250.5, 250.5, ?)",
                     {caja});
        // Sets cashier and register without going through the login, so the closing window finds a
        // register to close.
        w().fijar_sesion(Cajero{cajera_id, "Ana", "cajero"}, caja);
    }
};
}  // namespace

TEST_F(Cierre, LiveDifferenceForms) {
    auto* c = qobject_cast<CierreCajaWindow*>(w().open_cierre_caja());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->windowTitle(), "Cierre de Caja - Resumen Z");
    EXPECT_EQ(c->size(), QSize(520, 640));
    // With nothing typed there is no difference to show, which is not the same as a difference of
    // zero.
    EXPECT_EQ(c->diferencia_label->text(), "Diferencia: —");
    struct Caso {
        const char* declarado;
        const char* texto;
        const char* color;
    };
    // Against 350.50 expected, 340 is 10.50 short and 360 is 9.50 over. 350.504 is still exact
    // once rounded to cents. An amount with both a point and a comma is refused rather than
    // guessed at.
    const Caso casos[] = {
        {"350.50", "Diferencia: $ 0.00  (OK)", "#38A169"},      {"350.504", "Diferencia: $ 0.00  (OK)", "#38A169"},
        {"340", "Diferencia: -$ 10.50  (Faltante)", "#e53e3e"}, {"360", "Diferencia: +$ 9.50  (Sobrante)", "#D69E2E"},
        {"350,50", "Diferencia: $ 0.00  (OK)", "#38A169"},  // the decimal comma an Argentine types
        {"1.234,50", "Diferencia: monto inválido", "#e53e3e"},
    };
    for (const auto& k : casos) {
        // Setting the text is enough: the label and its colour follow without confirming.
        c->declarado_entry->setText(k.declarado);
        EXPECT_EQ(c->diferencia_label->text(), QString::fromUtf8(k.texto)) << k.declarado;
        EXPECT_TRUE(c->diferencia_label->styleSheet().contains(k.color, Qt::CaseInsensitive)) << k.declarado;
    }
    // The field still holds "1.234,50", the last case. An unreadable amount stops the closing just
    // as an empty one does, and the register stays open.
    c->cerrar();
    EXPECT_EQ(m->prompts.ultima()->texto, "Ingrese el efectivo declarado.");
    EXPECT_EQ(w().conn().scalar("SELECT estado FROM cajas WHERE id = ?", {caja}).toString(), "ABIERTA");
    c->close();
}

// A register where cards were used lists each way of payment and the cards' total; one paid
// only in cash shows the window it always had.
TEST_F(Cierre, CardsUsedListEachWayAndTheirTotal) {
    auto* sin_tarjetas = qobject_cast<CierreCajaWindow*>(w().open_cierre_caja());
    ASSERT_NE(sin_tarjetas, nullptr);
    // Figures are looked up by object name, "valor_" plus the row's label; null means the row was
    // not made at all.
    EXPECT_EQ(sin_tarjetas->findChild<QLabel*>("valor_Total tarjetas"), nullptr);
    sin_tarjetas->close();

    // 200 of goods plus 10 of card surcharge make the 210 charged.
    escribir_sql(w().conn(),
                 "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, subtotal, total, pago_tarjeta, "
                 "caja_id) VALUES ('TICKET FISCAL', 'TF-2', 1, 200, 210, 210, ?)",
                 {caja});
    // Splits the sale above, found as the highest id, so it must run right after that insert: 100
    // by debit without instalments, and 100 by credit in 3 with 10 of surcharge.
    escribir_sql(w().conn(),
                 "INSERT INTO pagos_venta (venta_id, medio_id, cuotas, importe, recargo, recargo_pct) "
                 "SELECT (SELECT MAX(id) FROM ventas), id, NULL, 100, 0, 0 FROM medios_pago WHERE tipo = 'debito' "
                 "UNION ALL SELECT (SELECT MAX(id) FROM ventas), id, 3, 100, 10, 10 FROM medios_pago "
                 "WHERE tipo = 'credito'");
    // A new window, because the first one was opened and closed before the card sale existed.
    auto* c = qobject_cast<CierreCajaWindow*>(w().open_cierre_caja());
    ASSERT_NE(c, nullptr);
    // The credit row includes its surcharge, 100 + 10 = 110, and with the debit's 100 the cards
    // come to 210. The number in brackets counts the payments.
    for (const auto& [rotulo, valor] : std::vector<std::pair<QString, QString>>{
             {"Débito (1)", "$ 100.00"}, {"Crédito 3 cuotas (1)", "$ 110.00"}, {"Total tarjetas", "$ 210.00"}}) {
        auto* l = c->findChild<QLabel*>("valor_" + rotulo);
        ASSERT_NE(l, nullptr) << qPrintable(rotulo);
        EXPECT_EQ(l->text(), valor);
    }
    c->close();
}

// F3 in the counted cash opens the count by bill and coin; its total, typed with Tab between
// the rows and confirmed with Enter, becomes the declared cash.
TEST_F(Cierre, CountingTheBillsFillsTheDeclaredCash) {
    auto* c = qobject_cast<CierreCajaWindow*>(w().open_cierre_caja());
    ASSERT_NE(c, nullptr);
    QTest::keyClick(c->declarado_entry, Qt::Key_F3);
    auto* conteo = abierta<ConteoEfectivoWindow>(c);
    ASSERT_NE(conteo, nullptr);
    ASSERT_EQ(conteo->cantidades.size(), 13u);     // 20000 down to 1
    QTest::keyClicks(conteo->cantidades[0], "2");  // 2 × 20000
    // Rows are by falling value, so index 3 is the 1000 bill and index 11 the 2.
    conteo->cantidades[3]->setFocus();
    QTest::keyClicks(conteo->cantidades[3], "3");   // 3 × 1000
    QTest::keyClicks(conteo->cantidades[11], "7");  // 7 × 2
    // 40000 + 3000 + 14; rows left empty count as zero.
    EXPECT_EQ(conteo->total_label->text(), "Total contado: $ 43014.00");
    // Enter confirms from whichever row has it, not only from the last.
    QTest::keyClick(conteo->cantidades[11], Qt::Key_Return);
    EXPECT_FALSE(conteo->isVisible());
    // The total arrives with a decimal point and no thousands separator, a form the declared cash
    // can read.
    EXPECT_EQ(c->declarado_entry->text(), "43014.00");
    c->close();
}

TEST_F(Cierre, ConfirmedClosingRecordsSavesTheZAndClosesTheRegister) {
    auto* c = qobject_cast<CierreCajaWindow*>(w().open_cierre_caja());
    c->declarado_entry->setText("340");
    m->prompts.responder(false);
    EXPECT_FALSE(c->cerrar());  // "No" leaves everything as it was
    ASSERT_TRUE(m->prompts.hubo("yes_no", "Confirmar cierre"));
    EXPECT_TRUE(m->prompts.ultima()->defecto_no);  // a stray Enter never closes the register
    EXPECT_EQ(w().conn().scalar("SELECT COUNT(*) FROM cierres_caja").toInt(), 0);

    // Only the first question gets an answer. The offer of a new register, which comes later in
    // the same call, finds none queued and takes its default.
    m->prompts.responder(true);
    EXPECT_TRUE(c->cerrar());
    EXPECT_EQ(w().conn().scalar("SELECT estado FROM cajas WHERE id = ?", {caja}).toString(), "CERRADA");
    // Declared minus expected, 340 − 350.50: a shortage is stored as negative.
    EXPECT_DOUBLE_EQ(w().conn().scalar("SELECT diferencia FROM cierres_caja").toDouble(), -10.5);
    const QStringList z = QDir(QDir(m->tienda.dir()).filePath("cierres")).entryList(QDir::Files);
    ASSERT_EQ(z.size(), 1);
    EXPECT_TRUE(z[0].startsWith(QStringLiteral("ResumenZ_Caja%1_").arg(caja)));
    // The session lets go of the register but keeps the cashier, who could open another without
    // logging in again.
    EXPECT_FALSE(w().current_caja_id());
    EXPECT_EQ(ui(w()).status_caja_label->text(), " CAJA CERRADA ");
    EXPECT_TRUE(w().current_cajero());  // still logged in
    ASSERT_TRUE(m->prompts.hubo("info", "Cierre realizado"));
    // Then a new register is offered (answered No here: the default).
    EXPECT_EQ(m->prompts.ultima()->titulo, "Abrir caja");
    EXPECT_EQ(m->prompts.ultima()->texto,
              QStringLiteral("La caja #%1 quedó cerrada.\n\n¿Abrir una caja nueva para otro turno?").arg(caja));

    // Asked again with no register open, it offers the last closing's Z (answered No here).
    w().open_cierre_caja();
    EXPECT_TRUE(m->prompts.ultima()->texto.startsWith("No hay una caja abierta para cerrar."));
    // Still one file: answering No to the offer writes nothing.
    EXPECT_EQ(QDir(QDir(m->tienda.dir()).filePath("cierres")).entryList(QDir::Files).size(), 1);
}

// A second shift without restarting: after the Z the program offers a new register (and
// Archivo → "Abrir caja" does the same), with the opening dialog of the login; the status bar
// follows. With a register open, the menu says so and opens nothing.
TEST_F(Cierre, ASecondShiftOpensAfterTheZWithoutRestarting) {
    // Asked while the fixture's register is still open.
    w().open_apertura_caja();
    EXPECT_EQ(m->prompts.ultima()->titulo, "Abrir caja");
    EXPECT_TRUE(m->prompts.ultima()->texto.startsWith(QStringLiteral("Ya hay una caja abierta (#%1).").arg(caja)));
    EXPECT_EQ(cuantas_abiertas<AperturaCajaDialog>(&w()), 0);

    auto* c = qobject_cast<CierreCajaWindow*>(w().open_cierre_caja());
    c->declarado_entry->setText("350.50");
    m->prompts.responder(true);  // close the register
    m->prompts.responder(true);  // and open a new one
    EXPECT_TRUE(c->cerrar());
    EXPECT_TRUE(m->prompts.ultima()->texto.endsWith("¿Abrir una caja nueva para otro turno?"));
    EXPECT_TRUE(m->prompts.ultima()->defecto_no);
    auto* a = abierta<AperturaCajaDialog>(&w());
    ASSERT_NE(a, nullptr);
    // Confirmed with no amount typed, so the second register starts from 0.00.
    a->confirmar();
    ASSERT_TRUE(w().current_caja_id());
    // A new row with its own id, not the closed register opened again; the count below shows that
    // just one is open.
    EXPECT_NE(*w().current_caja_id(), caja);
    EXPECT_EQ(w().conn().scalar("SELECT COUNT(*) FROM cajas WHERE estado = 'ABIERTA'").toInt(), 1);
    EXPECT_EQ(ui(w()).status_caja_label->text(), QStringLiteral(" CAJA ABIERTA #%1 ").arg(*w().current_caja_id()));

    // Closed again and "No" to the offer: the menu entry opens it later.
    auto* otra = qobject_cast<CierreCajaWindow*>(w().open_cierre_caja());
    // A typed zero is a valid count, unlike an empty field. It is also exact here, as this
    // register opened with nothing and sold nothing.
    otra->declarado_entry->setText("0");
    m->prompts.responder(true);
    m->prompts.responder(false);
    EXPECT_TRUE(otra->cerrar());
    EXPECT_FALSE(w().current_caja_id());
    EXPECT_EQ(cuantas_abiertas<AperturaCajaDialog>(&w()), 0);
    QAction* entrada = nullptr;
    // Searched by its text without the "&" that marks the shortcut letter, so moving that letter
    // does not break the test.
    for (QAction* accion : ui(w()).menus["Archivo"]->actions())
        if (QString(accion->text()).remove('&') == "Abrir caja") entrada = accion;
    ASSERT_NE(entrada, nullptr);
    // Runs the entry as choosing it in the menu would.
    entrada->trigger();
    ASSERT_NE(abierta<AperturaCajaDialog>(&w()), nullptr);
}

// A keyboard-only cashier types the counted cash and presses Enter: the closing asks first,
// as the button does, and "No" (the default) leaves the register open.
TEST_F(Cierre, EnterInTheCountedCashGoesOnToTheClosingQuestion) {
    auto* c = qobject_cast<CierreCajaWindow*>(w().open_cierre_caja());
    QTest::keyClicks(c->declarado_entry, "340");
    m->prompts.responder(false);
    // Enter in the field has to lead to the same question as the button; the answer queued above
    // is No, so nothing is closed.
    QTest::keyClick(c->declarado_entry, Qt::Key_Return);
    EXPECT_TRUE(m->prompts.hubo("yes_no", "Confirmar cierre"));
    EXPECT_EQ(w().conn().scalar("SELECT estado FROM cajas WHERE id = ?", {caja}).toString(), "ABIERTA");
}

// A closing cut off between its commit and its file (the program killed, a power cut)
// leaves a closed register without a Z file: "Cerrar caja" writes it again from what was
// stored, with the closing's own time and figures.
TEST_F(Cierre, TheZOfAClosingWithoutItsFileIsWrittenAgainFromTheStoredClosing) {
    escribir_sql(w().conn(),
                 "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, subtotal, total, pago_efectivo, "
                 "caja_id) VALUES ('TICKET FISCAL', 'TF-00000009', 1, 80, 80, 80, ?)",
                 {caja});
    // Called directly, without the window: it stores the closing and returns its figures but
    // writes no file, which is the state a cut would leave. Expected cash is 100 + 250.50 + 80 =
    // 430.50, so 300 is 130.50 short.
    const CierreCaja cerrado = cerrar_caja(w().conn(), caja, 300.0);  // the file was never written
    // A fixed past time makes the file name predictable, and shows that the rewritten Z uses the
    // stored time and not the present one. No WHERE is needed, as there is a single closing.
    escribir_sql(w().conn(), "UPDATE cierres_caja SET fecha_cierre = '2026-03-02 21:15:07'");
    // Keeps the cashier but drops the register, as the window does after a closing.
    w().fijar_sesion(w().current_cajero(), std::nullopt);
    const QString cierres = QDir(m->tienda.dir()).filePath("cierres");
    ASSERT_TRUE(QDir(cierres).entryList(QDir::Files).isEmpty());

    // Yes to the offer of writing the last Z; by default it would be No.
    m->prompts.responder(true);
    w().open_cierre_caja();
    const QStringList z = QDir(cierres).entryList(QDir::Files);
    ASSERT_EQ(z.size(), 1);
    EXPECT_EQ(z[0], QStringLiteral("ResumenZ_Caja%1_20260302_211507.txt").arg(caja));
    EXPECT_TRUE(m->prompts.ultima()->texto.startsWith("Resumen Z guardado en:\n"));
    QFile f(QDir(cierres).filePath(z[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The expected text is built from what cerrar_caja returned, while the program has only the
    // stored rows, so each figure printed must survive being saved and read back.
    const QString esperado = construir_resumen_z_txt(
        cerrado, cargar_config(w().conn()), QDateTime::fromString("2026-03-02 21:15:07", "yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), esperado);
}

TEST_F(Cierre, AFailedClosingKeepsTheRegisterOpenAndTheWindowUp) {
    auto* c = qobject_cast<CierreCajaWindow*>(w().open_cierre_caja());
    // From here on, an INSERT into cierres_caja fails, so the closing breaks only after the
    // cashier has said Yes.
    pos::test::hacer_fallar(w().conn(), "no_cerrar", "cierres_caja", "INSERT", "disco lleno");
    c->declarado_entry->setText("350.50");
    m->prompts.responder(true);
    EXPECT_FALSE(c->cerrar());
    EXPECT_EQ(m->prompts.ultima()->titulo, "Error al cerrar caja");
    // The engine's words go to the log; the box says it in Spanish, with what to do.
    EXPECT_EQ(m->prompts.ultima()->texto,
              "No se pudo cerrar la caja.\n\nLa base de datos informó un error y no se guardó nada. Volvé a intentar; "
              "si se repite, avisá a quien administra el sistema (el detalle quedó en pos.log).");
    EXPECT_TRUE(c->isVisible());
    // Both tables are checked because closing touches both: a register marked closed with no
    // closing record would have lost its figures.
    EXPECT_EQ(w().conn().scalar("SELECT COUNT(*) FROM cierres_caja").toInt(), 0);
    EXPECT_EQ(w().conn().scalar("SELECT estado FROM cajas WHERE id = ?", {caja}).toString(), "ABIERTA");
    // The session still points at the register, so the cashier can try again from the same window.
    EXPECT_EQ(w().current_caja_id(), caja);
    c->close();
}

// ---------------------------------------------------------------- cashier management

namespace {
// Starts with a supervisor logged in and the cashier list open. The session has no register:
// managing cashiers does not need one.
struct Cajeros : Caja {
    CajerosManagerWindow* lista = nullptr;
    void SetUp() override {
        Caja::SetUp();
        w().fijar_sesion(Cajero{supervisor_id, "Supervisor", "supervisor"}, std::nullopt);
        w().ventanas().open_cajeros_manager();
        lista = abierta<CajerosManagerWindow>(&w());
        ASSERT_NE(lista, nullptr);
    }
    // Selects the row by name, so tests do not depend on the order of the list. If the name is
    // missing, ASSERT_NE leaves only this helper: the test goes on with the old selection, though
    // already marked as failed.
    void seleccionar(const QString& nombre) {
        const auto& filas = lista->modelo->filas();
        const auto it = std::find_if(filas.begin(), filas.end(), [&](const Cajero& c) { return c.nombre == nombre; });
        ASSERT_NE(it, filas.end()) << nombre.toStdString();
        lista->seleccionar_fila(static_cast<int>(it - filas.begin()));
    }
    QString celda(int fila, int columna) {
        return lista->modelo->data(lista->modelo->index(fila, columna), Qt::DisplayRole).toString();
    }
    // Edits whichever row is selected, so it selects first. Null if what opened is not the cashier
    // form.
    CajeroFormWindow* editar(const QString& nombre) {
        seleccionar(nombre);
        return qobject_cast<CajeroFormWindow*>(lista->open_edit_form());
    }
};
}  // namespace

TEST_F(Cajeros, ListShowsRolesCapitalised) {
    EXPECT_EQ(lista->windowTitle(), "Gestión de Cajeros");
    ASSERT_EQ(lista->modelo->rowCount(), 2);
    EXPECT_EQ(celda(0, 0), "Ana");
    // The role is stored in lower case; the capital is added only for display.
    EXPECT_EQ(celda(0, 1), "Cajero");
    EXPECT_EQ(celda(1, 1), "Supervisor");
}

TEST_F(Cajeros, TheOnlySupervisorCanBeNeitherDeletedNorDemoted) {
    // Ana takes the session because nobody can delete the cashier who is logged in; with the
    // supervisor in it, that other rule could answer first.
    w().fijar_sesion(Cajero{cajera_id, "Ana", "cajero"}, std::nullopt);
    seleccionar("Supervisor");
    lista->delete_item();
    EXPECT_EQ(m->prompts.ultima()->texto, "No puede eliminar el único supervisor del sistema.");
    CajeroFormWindow* f = editar("Supervisor");
    f->rol_combo->setCurrentText("cajero");
    EXPECT_FALSE(f->save_item());
    EXPECT_EQ(m->prompts.ultima()->texto, "No puede quitar el rol supervisor al único supervisor del sistema.");
    f->close();

    // With a second supervisor both are allowed.
    escribir_sql(w().conn(), "UPDATE cajeros SET rol = 'supervisor' WHERE id = ?", {cajera_id});
    f = editar("Supervisor");
    f->rol_combo->setCurrentText("cajero");
    EXPECT_TRUE(f->save_item());
    // The form has just demoted this cashier; the role is put back so that there are two
    // supervisors again and the deletion can go through.
    escribir_sql(w().conn(), "UPDATE cajeros SET rol = 'supervisor' WHERE id = ?", {supervisor_id});
    // Changes made by SQL do not reach the list by themselves, and the deletion works on what the
    // list holds.
    lista->load_data();
    seleccionar("Supervisor");
    m->prompts.responder(true);
    lista->delete_item();
    EXPECT_TRUE(m->prompts.hubo("yes_no", "Confirmar Eliminación"));
    // The yes/no box is no longer the last prompt, so all the recorded ones are searched.
    for (const Llamada& l : m->prompts.llamadas)
        if (l.tipo == "yes_no") {
            EXPECT_TRUE(l.defecto_no) << "a deletion defaults to No";
        }
    EXPECT_EQ(m->prompts.ultima()->texto, "Cajero eliminado correctamente.");
    EXPECT_EQ(lista->modelo->rowCount(), 1);
}

TEST_F(Cajeros, TheLoggedInCashierCannotBeDeleted) {
    // With a second supervisor, the rule about the only one no longer applies and the refusal can
    // come only from the open session.
    escribir_sql(w().conn(), "UPDATE cajeros SET rol = 'supervisor' WHERE id = ?", {cajera_id});
    seleccionar("Supervisor");
    lista->delete_item();
    EXPECT_EQ(m->prompts.ultima()->titulo, "Operación no permitida");
    EXPECT_EQ(m->prompts.ultima()->texto, "No puede eliminar el cajero que tiene la sesión abierta.");
    EXPECT_EQ(w().conn().scalar("SELECT COUNT(*) FROM cajeros").toInt(), 2);
}

TEST_F(Cajeros, FormPinRulesAndDuplicates) {
    auto* nuevo = qobject_cast<CajeroFormWindow*>(lista->open_new_form());
    QTest::keyClicks(nuevo->pin_entry, "12a345678901");
    EXPECT_EQ(nuevo->pin_entry->text(), "12345678");  // letters and a ninth digit are ignored
    // A new cashier must have a PIN, so an empty one is refused as too short.
    nuevo->pin_entry->clear();
    nuevo->nombre_entry->setText("Carla");
    EXPECT_FALSE(nuevo->save_item());
    EXPECT_EQ(m->prompts.ultima()->titulo, "Error de Validación");
    EXPECT_EQ(m->prompts.ultima()->texto, "El PIN debe tener al menos 4 dígitos.");
    nuevo->pin_entry->setText("4321");
    nuevo->pin2_entry->setText("4322");
    EXPECT_FALSE(nuevo->save_item());
    EXPECT_EQ(m->prompts.ultima()->texto, "Los PIN no coinciden.");
    // The PINs are made to match as well, leaving the repeated name as the only thing wrong.
    nuevo->nombre_entry->setText("Ana");
    nuevo->pin2_entry->setText("4321");
    EXPECT_FALSE(nuevo->save_item());
    EXPECT_EQ(m->prompts.ultima()->titulo, "Nombre duplicado");
    EXPECT_EQ(m->prompts.ultima()->texto, "Ya existe un cajero con ese nombre.");
    nuevo->nombre_entry->setText("Carla");
    EXPECT_TRUE(nuevo->save_item());
    // Two from the fixture plus Carla: saving refreshes the list without a call to load_data.
    EXPECT_EQ(lista->modelo->rowCount(), 3);

    CajeroFormWindow* f = editar("Ana");
    // When editing, a PIN may be left empty, but one that is typed must still have four digits.
    f->pin_entry->setText("12");
    EXPECT_FALSE(f->save_item());
    EXPECT_EQ(m->prompts.ultima()->texto, "El PIN debe tener al menos 4 dígitos.");
    f->pin_entry->clear();
    f->nombre_entry->setText("Ana María");
    EXPECT_TRUE(f->save_item());  // empty PIN keeps the old digest
    EXPECT_TRUE(verificar_cajero(w().conn(), cajera_id, "5678"));
    EXPECT_EQ(verificar_cajero(w().conn(), cajera_id, "5678")->nombre, "Ana María");
}

TEST_F(Cajeros, UnknownStoredRoleLoadsAsCashier) {
    // A role the program does not know, put in by SQL since the test wants a value the form would
    // not give. It must open as the lesser of the two roles, not as supervisor.
    escribir_sql(w().conn(), "UPDATE cajeros SET rol = 'gerente' WHERE id = ?", {cajera_id});
    // Needed so the list holds the changed role before the form is opened from it.
    lista->load_data();
    CajeroFormWindow* f = editar("Ana");
    EXPECT_EQ(f->rol_combo->currentText(), "cajero");
    EXPECT_EQ(f->windowTitle(), "Editar Cajero");
    f->close();
}
