/*
 * Exercises the expiry alert from the counter's login to the full report, with real windows over a
 * temporary shop. The tests reach the alert in three ways: through the login dialogs, through a
 * direct call that answers whether it was shown, or by building the dialog from rows made by hand.
 * What the cashier's choice leaves behind is then read back from the configuration table, which
 * decides whether the alert is due again. Work that the counter leaves for the event loop has to
 * be run with procesar() before a test looks for a window that should have appeared or gone.
 */
#include "ui/reportes/vencimientos_view.h"
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/reportes/vencimientos.h"
#include "mostrador.h"
#include "ui/caja/caja_view.h"
#include "ui/reportes/reportes_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;
using vencimientos::FilaVencimiento;

namespace {

// Lets the counter finish what it left for the event loop (the alert waits for it).
void procesar() {
    QCoreApplication::processEvents();
    // processEvents() does not deliver deferred deletions, so they are sent explicitly; without
    // this a window closed with deleteLater() would still exist for the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds a row whose date and state both follow from dias, so they cannot disagree. A negative
// value is expired; zero, expiring today, still counts as about to expire. The fixed default day
// keeps formatted dates predictable: dias = 3 gives 1 March 2027 plus three days, shown as
// 04/03/2027.
FilaVencimiento fila(const char* descripcion, double stock, int dias, const QDate& hoy = QDate(2027, 3, 1)) {
    FilaVencimiento f;
    f.codigo = QStringLiteral("C-") + QString::fromUtf8(descripcion).left(3);
    f.descripcion = QString::fromUtf8(descripcion);
    f.stock = stock;
    f.fecha = hoy.addDays(dias);
    f.dias = dias;
    f.estado = QLatin1String(dias < 0 ? vencimientos::ESTADO_VENCIDO : vencimientos::ESTADO_POR_VENCER);
    f.proveedor = QStringLiteral("Sin proveedor");
    return f;
}

// Records whether a login or opening dialog was on screen when the alert appeared.
struct TestigoAlerta : QObject {
    bool visto = false;
    bool con_dialogo_de_caja = false;
    // Must be set before the filter is installed, because the first alert shown makes the filter
    // search this window's children.
    QWidget* principal = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override {
        // Installed on the application, the filter sees the events of all its objects, so it has
        // to pick out the alert's own Show event.
        if (e->type() == QEvent::Show && qobject_cast<QWidget*>(o) && dynamic_cast<AlertaVencimientosDialog*>(o)) {
            visto = true;
            // Checked at the very moment the alert shows, and the flag is never reset, so a brief
            // overlap is caught even if the dialog has gone by the time the test asserts.
            for (auto* d : principal->findChildren<DialogoCaja*>())
                if (d->isVisible()) con_dialogo_de_caja = true;
        }
        // False lets the event continue to its receiver; the filter only watches.
        return false;
    }
};

struct Alerta : ::testing::Test {
    // Held by pointer so that SetUp() can replace the whole counter in the middle of a test.
    std::unique_ptr<Mostrador> m;
    int cajera = 0;
    const QDate hoy = QDate::currentDate();

    void SetUp() override {
        m = std::make_unique<Mostrador>([this](TiendaTemporal& t) {
            cajera = t.agregar_cajero("Ana", "5678", ROL_CAJERO);
            t.agregar_cajero("Supervisor", "1234", ROL_SUPERVISOR);
        });
        m->w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
    }
    void TearDown() override {
        // The alert, reports or login dialogs a test left open are closed here, sparing the main
        // window, which belongs to the fixture.
        for (auto* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != m->w.get()) w->close();
        procesar();
    }
    Db& db() { return m->w->conn(); }
    void articulo(const QString& codigo, const QString& descripcion, double stock, const QDate& vence) {
        escribir_sql(
            db(),
            "INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, stock, fecha_vencimiento) "
            "VALUES (?, ?, ?, 100, ?, ?)",
            {codigo, codigo, descripcion, stock, vence.toString("yyyy-MM-dd")});
    }
    // Two articles that must be reported and one that must not: half a unit still counts as stock,
    // while the cheese is long expired but has none left.
    void con_vencimientos() {
        articulo("Y1", "Yogur", 3, hoy.addDays(-1));
        articulo("L1", "Leche", 0.5, hoy);
        articulo("Q0", "Queso sin stock", 0, hoy.addDays(-5));
    }
    // The tests compare the result with an empty string to state that nothing has been recorded
    // under the key.
    QString config(const char* clave) {
        return db().scalar("SELECT valor FROM configuracion WHERE clave = ?", {QString::fromLatin1(clave)}).toString();
    }
    AlertaVencimientosDialog* alerta() { return abierta<AlertaVencimientosDialog>(m->w.get()); }
    // Logs in with the on-screen dialog, as the program does at start.
    void ingresar(const QString& nombre, const QString& pin) {
        m->w->iniciar_sesion_caja();
        auto* d = abierta<LoginCajeroDialog>(m->w.get());
        // A failed ASSERT returns from this helper only; the calling test goes on, so its own
        // checks must still hold it to account.
        ASSERT_NE(d, nullptr);
        d->cajero_combo->setCurrentIndex(d->cajero_combo->findText(nombre, Qt::MatchStartsWith));
        d->texto.set(pin);
        d->confirmar();
    }
};

}  // namespace

TEST_F(Alerta, NeverBeforeTheLoginNorWhileTheOpeningDialogIsOpen) {
    con_vencimientos();
    TestigoAlerta testigo;
    testigo.principal = m->w.get();
    qApp->installEventFilter(&testigo);

    // Articles are already due at this point, so only the missing login can keep the alert away.
    m->w->ventanas().verificar_vencimientos();  // nobody logged in yet
    procesar();
    EXPECT_EQ(alerta(), nullptr);

    ingresar("Ana", "5678");
    procesar();
    auto* apertura = abierta<AperturaCajaDialog>(m->w.get());
    ASSERT_NE(apertura, nullptr);
    EXPECT_EQ(alerta(), nullptr);  // the register question comes first

    // Cancelling leaves the cashier logged in without an open register, and the alert must still
    // come.
    apertura->close();  // cancelled: the notice, then the alert once the dialog is gone
    EXPECT_EQ(m->prompts.ultima()->titulo, "Caja cerrada");
    procesar();
    ASSERT_NE(alerta(), nullptr);
    EXPECT_TRUE(testigo.visto);
    EXPECT_FALSE(testigo.con_dialogo_de_caja);
    qApp->removeEventFilter(&testigo);
}

TEST_F(Alerta, ShownAtTheEndOfEveryLoginPath) {
    struct Caso {
        const char* nombre;
        std::function<void(Alerta&)> camino;
    };
    const Caso casos[] = {
        {"apertura confirmada",
         [](Alerta& t) {
             t.ingresar("Ana", "5678");
             abierta<AperturaCajaDialog>(t.m->w.get())->confirmar();
         }},
        {"caja ya abierta",
         [](Alerta& t) {
             // With a register already open the login asks for no opening amount, so this path
             // ends at the PIN.
             abrir_caja(t.db(), t.cajera, 0.0);
             t.ingresar("Supervisor", "1234");
         }},
    };
    for (const Caso& c : casos) {
        // The framework has already run SetUp() once; running it again discards that counter, so
        // that the register and records of one path cannot affect the next.
        SetUp();  // a fresh counter for each path
        con_vencimientos();
        c.camino(*this);
        procesar();
        EXPECT_EQ(abierta<AperturaCajaDialog>(m->w.get()), nullptr) << c.nombre;
        EXPECT_NE(alerta(), nullptr) << c.nombre;
        TearDown();
    }
}

TEST_F(Alerta, ListsOnlyArticlesInStockWithTheirWording) {
    con_vencimientos();
    ASSERT_TRUE(mostrar_alerta_si_corresponde(m->w.get(), m->w->contexto(), {}));
    AlertaVencimientosDialog* d = alerta();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Control de vencimientos");
    ASSERT_EQ(d->modelo->rowCount(), 2);  // the one without stock is left out
    auto texto = [d](int r, int c) { return d->modelo->data(d->modelo->index(r, c), Qt::DisplayRole).toString(); };
    EXPECT_EQ(texto(0, 0), "Yogur");
    EXPECT_EQ(texto(0, 1), "3.00");
    EXPECT_EQ(texto(0, 2), hoy.addDays(-1).toString("dd/MM/yyyy"));
    EXPECT_EQ(texto(0, 3), "Vencido hace 1 día");
    EXPECT_EQ(texto(1, 1), "0.50");
    EXPECT_EQ(texto(1, 3), "Vence hoy");
    EXPECT_EQ(d->resumen_label->text(), "1 artículo VENCIDO  |  1 por vencer");
    EXPECT_FALSE(d->no_volver_a_mostrar->isChecked());
    EXPECT_EQ(d->no_volver_a_mostrar->text(), "No volver a mostrar esta alerta al abrir el sistema");
    EXPECT_EQ(d->cerrar_button->text(), "Cerrar");
    EXPECT_EQ(d->ver_reporte_button->text(), "Ver reporte completo");
    EXPECT_LT(d->ver_reporte_button->x(), d->cerrar_button->x());
    EXPECT_EQ(d->minimumSize(), d->maximumSize());  // fixed size
    EXPECT_EQ(d->focusWidget(), d->cerrar_button);
}

TEST_F(Alerta, HeaderColourSummaryAndRowColours) {
    struct Caso {
        std::vector<FilaVencimiento> filas;
        const char* banda;
        const char* resumen;
    };
    // One expired row is enough to turn the whole band red. In the second case -2, -1 and -1 make
    // three expired, while 0 and 4 make two about to expire.
    const Caso casos[] = {
        {{fila("Yogur", 1, -2)}, "#b00020", "1 artículo VENCIDO"},
        {{fila("A", 1, -2), fila("B", 1, -1), fila("C", 1, -1), fila("D", 1, 0), fila("E", 1, 4)},
         "#b00020",
         "3 artículos VENCIDOS  |  2 por vencer"},
        {{fila("Manteca", 2.5, 3)}, "#a06000", "1 por vencer"},
    };
    for (const Caso& c : casos) {
        // The rows are handed in directly, so no articles are stored; the dialog is never shown
        // and is deleted by hand.
        auto* d = new AlertaVencimientosDialog(m->w.get(), m->w->contexto(), c.filas, {});
        EXPECT_TRUE(d->encabezado->styleSheet().contains(QString::fromLatin1(c.banda))) << c.resumen;
        EXPECT_EQ(d->encabezado->text(), "CONTROL DE VENCIMIENTOS");
        EXPECT_EQ(d->encabezado->height(), 54);
        EXPECT_EQ(d->resumen_label->text(), QString::fromUtf8(c.resumen));
        for (int r = 0; r < d->modelo->rowCount(); ++r) {
            // Row colour follows each row's own sign, unlike the band, so a red header can stand
            // over amber rows.
            const QColor esperado(c.filas[r].dias < 0 ? "#b00020" : "#a06000");
            EXPECT_EQ(d->modelo->data(d->modelo->index(r, 0), Qt::ForegroundRole).value<QColor>(), esperado);
        }
        delete d;
    }
    auto* d = new AlertaVencimientosDialog(m->w.get(), m->w->contexto(), {fila("Manteca", 2.5, 3)}, {});
    EXPECT_EQ(d->modelo->data(d->modelo->index(0, 2), Qt::DisplayRole).toString(), "04/03/2027");
    EXPECT_EQ(d->modelo->data(d->modelo->index(0, 1), Qt::DisplayRole).toString(), "2.50");
    delete d;
}

// Tries both sides of the limit: 3 and 12 rows fit exactly without a scroll bar, while 20 show 12
// and need one.
TEST_F(Alerta, ListIsAtMostTwelveRowsHighWithAScrollBarForTheRest) {
    for (int n : {3, 12, 20}) {
        std::vector<FilaVencimiento> filas;
        for (int i = 0; i < n; ++i) filas.push_back(fila("Artículo", 1, i));
        auto* d = new AlertaVencimientosDialog(m->w.get(), m->w->contexto(), filas, {});
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        const int alto_fila = d->lista->sizeHintForRow(0);
        // Whole rows are counted by integer division, so a few spare pixels under the last row do
        // not matter.
        EXPECT_EQ(d->lista->viewport()->height() / alto_fila, std::min(n, 12)) << n;
        EXPECT_EQ(d->lista->verticalScrollBar()->isVisible(), n > 12) << n;
        EXPECT_FALSE(d->lista->horizontalScrollBar()->isVisible()) << n;
        EXPECT_EQ(d->lista->header()->sectionSize(0), 280);
        EXPECT_EQ(d->lista->header()->sectionSize(3), 150);
        d->close();
        procesar();
    }
}

TEST_F(Alerta, EscapeLeavesItDueTheSameDayCerrarDoesNot) {
    con_vencimientos();
    ASSERT_TRUE(mostrar_alerta_si_corresponde(m->w.get(), m->w->contexto(), {}));
    QTest::keyClick(alerta(), Qt::Key_Escape);
    procesar();
    EXPECT_EQ(alerta(), nullptr);
    // Escape only postpones: no day is recorded, so the same call below shows the alert again.
    EXPECT_EQ(config(vencimientos::CLAVE_ULTIMO_AVISO), "");
    EXPECT_TRUE(vencimientos::debe_avisar_hoy(db()));

    ASSERT_TRUE(mostrar_alerta_si_corresponde(m->w.get(), m->w->contexto(), {}));  // shown again
    QTest::keyClick(alerta()->cerrar_button, Qt::Key_Return);
    procesar();
    EXPECT_EQ(alerta(), nullptr);
    EXPECT_EQ(config(vencimientos::CLAVE_ULTIMO_AVISO), hoy.toString("yyyy-MM-dd"));
    EXPECT_EQ(config(vencimientos::CLAVE_ALERTA_ACTIVA), "");  // still on
    EXPECT_FALSE(mostrar_alerta_si_corresponde(m->w.get(), m->w->contexto(), {}));
    // The next day it is due again.
    EXPECT_TRUE(mostrar_alerta_si_corresponde(m->w.get(), m->w->contexto(), {}, hoy.addDays(1)));
}

TEST_F(Alerta, OptOutWithTheFullReportSwitchesItOffAndOpensTheExpiryTab) {
    con_vencimientos();
    // No register is passed: being logged in is enough for the check.
    m->w->fijar_sesion(Cajero{cajera, "Ana", ROL_CAJERO}, std::nullopt);
    m->w->ventanas().verificar_vencimientos();
    procesar();
    AlertaVencimientosDialog* d = alerta();
    ASSERT_NE(d, nullptr);
    d->no_volver_a_mostrar->setChecked(true);
    d->ver_reporte_button->click();
    procesar();
    EXPECT_EQ(alerta(), nullptr);
    EXPECT_EQ(config(vencimientos::CLAVE_ALERTA_ACTIVA), "0");
    auto* r = abierta<ReportesWindow>(m->w.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->notebook->currentIndex(), TAB_VENCIMIENTOS);
    // The report leaves out the article without stock too, matching the alert's two rows.
    EXPECT_EQ(r->modelo(TAB_VENCIMIENTOS)->rowCount(), 2);
    // Off for good, whatever the day.
    EXPECT_FALSE(mostrar_alerta_si_corresponde(m->w.get(), m->w->contexto(), {}, hoy.addDays(3)));
}

// Neither article qualifies: one is expired without stock, the other has stock but expires 90 days
// ahead. The day must stay unrecorded, so that an article falling due later today can still raise
// the alert.
TEST_F(Alerta, NothingToReportRecordsNothingAndFailuresStayQuiet) {
    articulo("S0", "Sin stock vencido", 0, hoy.addDays(-3));
    articulo("LE", "Lejano", 5, hoy.addDays(90));
    EXPECT_FALSE(mostrar_alerta_si_corresponde(m->w.get(), m->w->contexto(), {}));
    EXPECT_EQ(config(vencimientos::CLAVE_ULTIMO_AVISO), "");
    EXPECT_EQ(alerta(), nullptr);

    // Renaming the table makes the query fail; the cashier must see neither an alert nor an error
    // message.
    db().exec_script("ALTER TABLE articulos RENAME TO articulos_viejos");
    EXPECT_FALSE(mostrar_alerta_si_corresponde(m->w.get(), m->w->contexto(), {}));
    EXPECT_EQ(alerta(), nullptr);
    EXPECT_TRUE(m->prompts.llamadas.empty());
}

TEST_F(Alerta, AFailedRecordingLeavesTheDialogOpen) {
    con_vencimientos();
    ASSERT_TRUE(mostrar_alerta_si_corresponde(m->w.get(), m->w->contexto(), {}));
    // From here on, inserts into the configuration fail, so the day cannot be recorded when Cerrar
    // is pressed.
    pos::test::hacer_fallar(db(), "sin_lugar", "configuracion", "INSERT");
    alerta()->cerrar_button->click();
    procesar();
    ASSERT_NE(alerta(), nullptr);
    // The failed write must not leave a transaction open on the connection the counter goes on
    // using.
    EXPECT_FALSE(db().en_transaccion());
    EXPECT_TRUE(vencimientos::debe_avisar_hoy(db()));
}
