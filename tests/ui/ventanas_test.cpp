// Windows that show what matters at their default size: whole columns, every report in sight,
// names in the order a Spanish reader expects, messages that say what happened, Qt's own boxes
// in Spanish.
#include "core/base/db.h"
#include "core/personas/cuentacorriente.h"
#include "mostrador.h"
#include "pantalla_configuracion.h"
#include "ui/catalogo/articulos_view.h"
#include "ui/catalogo/etiquetas_view.h"
#include "ui/compras/proveedores_view.h"
#include "ui/comun/estilos.h"
#include "ui/comun/idioma.h"
#include "ui/personas/clientes_view.h"
#include "ui/personas/cuentacorriente_view.h"
#include "ui/reportes/reportes_view.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace pos;
using namespace pos::test;

namespace {

// Fixed day handed to the report windows. It matches the date of the sale inserted for the day's
// sales test, so that tab has a row whatever the real date is.
const QDate HOY(2025, 5, 14);

// Every visible column is at least as wide as its heading and its widest cell, and the last one
// ends inside the list: nothing is cut and nothing needs a sideways scroll.
void columnas_enteras(QTreeView* vista, const std::string& donde, bool sin_desplazar = true) {
    QHeaderView* h = vista->header();
    // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, so it has to be
    // called through the base pointer.
    auto* base = static_cast<QAbstractItemView*>(vista);
    int fin = 0;
    for (int c = 0; c < h->count(); ++c) {
        if (vista->isColumnHidden(c)) continue;
        EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c)) << donde << " heading of column " << c;
        EXPECT_GE(h->sectionSize(c), base->sizeHintForColumn(c)) << donde << " cells of column " << c;
        // Keeps the furthest right edge rather than the last column's, because sections can be
        // moved and the highest index need not be rightmost. A section at 300 that is 80 wide ends
        // at 380.
        fin = std::max(fin, h->sectionPosition(c) + h->sectionSize(c));
    }
    // Callers pass false for lists that may scroll sideways; their columns must still fit heading
    // and cells.
    if (sin_desplazar) {
        EXPECT_LE(fin, vista->viewport()->width()) << donde;
    }
    // HasFailure covers the whole running test, not just this call. When several lists are checked
    // in one test, a failure in the first also prints the widths of those that follow.
    if (::testing::Test::HasFailure()) {
        std::string anchos;
        // One triple per column: actual width, heading hint, cell hint. Hidden columns are printed
        // too, so the position in the output is the column index.
        for (int c = 0; c < h->count(); ++c)
            anchos += std::to_string(h->sectionSize(c)) + "/" + std::to_string(h->sectionSizeHint(c)) + "/" +
                      std::to_string(base->sizeHintForColumn(c)) + " ";
        ADD_FAILURE() << donde << " widths " << anchos << " viewport " << vista->viewport()->width();
    }
}

// Each test gets its own shop with a main window already on screen. The seeded names are long or
// awkward on purpose, since the tests measure widths and ordering against them.
struct Ventanas : ::testing::Test {
    std::unique_ptr<Mostrador> m;
    void SetUp() override {
        m = std::make_unique<Mostrador>([](TiendaTemporal& t) {
            escribir_sql(t.db(),
                         "INSERT INTO departamentos (nombre) VALUES ('Limpieza'), ('Lácteos'), ('almacén'), "
                         "('Ñandú'), ('Nueces'), ('Bebidas')");
            escribir_sql(t.db(),
                         "INSERT INTO proveedores (nombre, cuit, condicion_iva) VALUES "
                         "('Distribuidora del Noroeste Argentino SRL', '30-71234567-9', 'Responsable Inscripto')");
            // The id is written out because the account statement test posts its movements to
            // customer 2 and opens that same account.
            escribir_sql(t.db(),
                         "INSERT INTO clientes (id, nombre, cuit, localidad, condicion_iva) VALUES "
                         "(2, 'Supermercado La Esquina de Villa Crespo', '20-12345678-6', 'San Miguel de Tucumán', "
                         "'Responsable Inscripto')");
            t.agregar_articulo("7790001", "F1", "Fideos tirabuzón", 150, 4);
        });
        m->iniciar_sesion("Ana", "supervisor");
        m->w->show();
        // Sizes are only meaningful once the window is laid out and exposed. A fatal failure here
        // keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
    }
    POSApplication& w() { return *m->w; }
    Db& db() { return w().conn(); }
};

}  // namespace

// "Saldo" read "Sa", balances "7776" and dates "15:49…" in a 640-pixel window.
TEST_F(Ventanas, TheAccountStatementShowsEveryColumnWholeAndTheDescriptionStretches) {
    // Even turns post a sale of 123456.78 and odd ones a payment of 100000.5, six of each, so both
    // amount columns hold wide figures and the descriptions are long. Each movement is written in
    // its own unit.
    for (int i = 0; i < 12; ++i)
        en_una_unidad(db(), [&] {
            registrar_movimiento(
                db(), TIPO_CLIENTE, 2,
                i % 2 ? QStringLiteral("Pago recibido") : QStringLiteral("Venta TICKET FISCAL TF-0000012%1").arg(i),
                i % 2 ? 0.0 : 123456.78, i % 2 ? 100000.5 : 0.0);
        });
    CuentaCorrienteWindow c(w().window(), db(), m->prompts, TIPO_CLIENTE, 2, "Supermercado La Esquina",
                            paleta_por_defecto());
    // The window lives on the stack, so Qt must not delete it when it closes.
    c.setAttribute(Qt::WA_DeleteOnClose, false);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    columnas_enteras(c.lista, "cuenta corriente");
    EXPECT_EQ(c.lista->header()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_GT(c.lista->columnWidth(1), c.lista->columnWidth(4));
}

TEST_F(Ventanas, ListsFitTheirContentAndHeadings) {
    // Pairs a name for failure messages with a way to open the list. The fixture comes in as a
    // parameter, so the lambdas need no captures.
    struct Caso {
        const char* lista;
        std::function<QTreeView*(Ventanas&)> abrir;
    };
    const Caso casos[] = {
        {"proveedores",
         [](Ventanas& t) { return qobject_cast<ManagerWindow*>(t.w().ventanas().open_proveedores_manager())->lista; }},
        {"clientes",
         [](Ventanas& t) { return qobject_cast<ManagerWindow*>(t.w().ventanas().open_clientes_manager())->lista; }},
        {"artículos",
         [](Ventanas& t) { return qobject_cast<ManagerWindow*>(t.w().ventanas().open_articulos_manager())->lista; }},
        {"elegir cliente",
         [](Ventanas& t) {
             // Shown with show() and not exec(), which would block here before the columns could
             // be measured.
             auto* d = new BuscarClienteDialog(t.w().window(), t.db(), paleta_por_defecto(), t.m->prompts, {});
             d->show();
             return static_cast<QTreeView*>(d->lista);
         }},
    };
    for (const Caso& c : casos) {
        QTreeView* v = c.abrir(*this);
        ASSERT_NE(v, nullptr) << c.lista;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(v->window()));
        // Sideways scrolling is allowed for these lists; only the width of each column is checked.
        columnas_enteras(v, c.lista, false);
        v->window()->close();
    }
}

TEST_F(Ventanas, TheDaysSalesShowTheWholeVoucherNumber) {
    escribir_sql(
        db(),
        "INSERT INTO ventas (fecha, tipo_comprobante, nro_comprobante, cliente_id, subtotal, total, pago_efectivo) "
        "VALUES ('2025-05-14 10:00:00', 'TICKET FISCAL', 'TK-0000001234', 1, 9720.8, 9720.8, 9720.8)");
    auto* r = new ReportesWindow(m->w.get(), w().contexto(), std::nullopt, HOY);
    r->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r));
    // The search starts at the tab's own page, so a list belonging to another report cannot be
    // picked up.
    auto* vista = r->notebook->widget(TAB_VENTAS_DIA)->findChild<QTreeView*>();
    ASSERT_NE(vista, nullptr);
    columnas_enteras(vista, "ventas del día");
    r->close();
}

// Nine tabs overflowed a 1000-pixel window behind arrow buttons; the reports are now listed
// down the side, every one in sight, and choosing one from the keyboard shows it.
TEST_F(Ventanas, EveryReportIsInSightAtTheDefaultSize) {
    auto* r = new ReportesWindow(m->w.get(), w().contexto(), std::nullopt, HOY);
    r->resize(1000, 640);
    r->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r));
    // Fatal because the loop uses one index for both the side list and the tabs.
    ASSERT_EQ(r->selector->count(), r->notebook->count());
    const QRect visible = r->selector->viewport()->rect();
    for (int i = 0; i < r->selector->count(); ++i) {
        QListWidgetItem* item = r->selector->item(i);
        EXPECT_EQ(item->text(), r->notebook->tabText(i));
        const QRect caja = r->selector->visualItemRect(item);
        // Both rectangles are in viewport coordinates, and contains needs the whole row inside, so
        // a half-visible last report fails.
        EXPECT_TRUE(visible.contains(caja)) << item->text().toStdString();
        EXPECT_GE(caja.width(), r->selector->fontMetrics().horizontalAdvance(item->text()))
            << item->text().toStdString();
    }
    r->selector->setFocus();
    // One step down from the first report must land on index 1, which shows that the list drives
    // the pages. The lines after it check the opposite direction.
    QTest::keyClick(r->selector, Qt::Key_Down);
    EXPECT_EQ(r->notebook->currentIndex(), 1);
    r->notebook->setCurrentIndex(TAB_VENCIMIENTOS);  // a window opened on a report marks it
    EXPECT_EQ(r->selector->currentRow(), TAB_VENCIMIENTOS);
    r->close();
}

// "Lácteos" came after "Limpieza" and lower-case names after every capital.
TEST_F(Ventanas, DepartmentsAreListedAsASpanishReaderExpects) {
    auto* g = qobject_cast<ArticulosManagerWindow*>(w().ventanas().open_articulos_manager());
    auto* f = qobject_cast<ArticuloFormWindow*>(g->open_new_form());
    QStringList nombres;
    // Starts at 1, leaving the combo's first entry out of the comparison.
    for (int i = 1; i < f->departamento_combo->count(); ++i) nombres << f->departamento_combo->itemText(i);
    // Plain code-point order would give Bebidas, Limpieza, Lácteos, Nueces, almacén, Ñandú. Here
    // case and accents do not separate words, yet ñ is a letter of its own after n, so Ñandú
    // follows Nueces.
    EXPECT_EQ(nombres, QStringList({"almacén", "Bebidas", "Lácteos", "Limpieza", "Nueces", "Ñandú"}));
}

TEST_F(Ventanas, TheCustomerFormShowsAWholeCuitAndTownName) {
    auto* g = qobject_cast<ManagerWindow*>(w().ventanas().open_clientes_manager());
    // The edit form is opened for the selected row, so the selection comes first.
    g->seleccionar_fila(0);
    auto* f = qobject_cast<ClienteFormWindow*>(g->open_edit_form());
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    for (QLineEdit* e : {f->cuit_entry, f->localidad_entry}) {
        const int texto = e->fontMetrics().horizontalAdvance(e->text());
        // Asks for more than 8 pixels to spare: a text 200 pixels wide needs a contents area of at
        // least 209.
        EXPECT_GT(e->contentsRect().width() - 8, texto) << e->text().toStdString();
    }
}

// With no browser the owner was told the sheet had opened; now the message says where it is.
TEST_F(Ventanas, TheShelfLabelMessageSaysWhereTheSheetIsWhenNoBrowserStarted) {
    // Opening now fails, but the attempted path is still recorded in abiertos, which lets the test
    // look for it in the message.
    m->os.abrir_falla = true;
    auto* e = qobject_cast<EtiquetasWindow*>(w().ventanas().open_etiquetas());
    ASSERT_NE(e, nullptr);
    e->marcar_todos();
    // Drops earlier messages so that ultima() can only be one raised by the print button.
    m->prompts.limpiar();
    e->imprimir_button->click();
    ASSERT_EQ(m->os.abiertos.size(), 1);
    ASSERT_NE(m->prompts.ultima(), nullptr);
    const QString texto = m->prompts.ultima()->texto;
    EXPECT_FALSE(texto.contains("se abrió en el navegador")) << texto.toStdString();
    // The path is compared in the platform's own form, with backslashes on Windows.
    EXPECT_TRUE(texto.contains(QDir::toNativeSeparators(m->os.abiertos[0]))) << texto.toStdString();
    EXPECT_TRUE(texto.startsWith("No se pudo abrir el navegador.")) << texto.toStdString();
}

TEST_F(Ventanas, AnEmptyCurrencySavedAsDollarShowsTheDollar) {
    auto* v = qobject_cast<ConfiguracionWindow*>(w().ventanas().open_configuracion(TAB_NEGOCIO));
    ASSERT_NE(v, nullptr);
    const auto c = ui(*v);
    c.moneda_entry->clear();
    c.guardar_negocio_button->click();
    // The stored value and the field are checked separately: saving the default without refreshing
    // the field would pass the first check and fail the second.
    EXPECT_EQ(db().scalar("SELECT valor FROM configuracion WHERE clave = 'moneda'").toString(), "$");
    EXPECT_EQ(c.moneda_entry->text(), "$");
}

// Qt's input box said "OK" and "Cancel"; with the Spanish catalogue loaded it says what the
// rest of the program says.
TEST(Idioma, QtsOwnBoxesSpeakSpanishWithArgentineDates) {
    ASSERT_TRUE(hablar_castellano(*qApp)) << "falta el paquete qt6-translations-l10n";
    QStringList botones;
    // getText blocks in its own event loop, so the timer is queued beforehand and fires once the
    // box is open. Without the reject the test would wait forever.
    QTimer::singleShot(0, [&botones] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QInputDialog*>(w)) {
                // Button texts carry an ampersand marking the shortcut letter; it is removed from
                // a copy, leaving the button untouched.
                for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) botones << b->text().remove('&');
                d->reject();
            }
        }
    });
    // Starts as true so that false afterwards proves the rejection was reported.
    bool ok = true;
    QInputDialog::getText(nullptr, "Título", "Texto", QLineEdit::Normal, {}, &ok);
    EXPECT_FALSE(ok);
    // Button order varies by platform, so the texts are sorted before comparing.
    botones.sort();
    EXPECT_EQ(botones, QStringList({"Aceptar", "Cancelar"}));
    // Day 16 cannot be read as a month, so a month-first format would show up at once.
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 16), QLocale::ShortFormat), "16/12/26");
    EXPECT_EQ(QLocale().monthName(12), "diciembre");
}
