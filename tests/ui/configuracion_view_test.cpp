/*
 * Works through the settings window tab by tab, by its widgets and by calling the save and edit
 * methods of its pages, and checks the prompts, the stored values and the effect on the counter. A
 * test that needs its own data assigns `antes` first, because the shop is built once, on the first
 * opening. Stored settings can be read back at once, but the counter's currency, voucher number
 * and department buttons are compared after the window has closed, which is when they are brought
 * up to date.
 */
#include "core/base/db.h"
#include "mostrador.h"
#include "pantalla_configuracion.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

// Disabled buttons are left out, so the result is the departments that can be pressed, in the
// order of the buttons.
QStringList botones_departamento(POSApplication& w) {
    QStringList t;
    for (auto* b : ui(w).department_buttons)
        if (b->isEnabled()) t << b->text();
    return t;
}

// The text is kept as displayed, with its indent and the ● marker, so the tests can tell which
// departments are marked.
QStringList lista(const PantallaConfiguracion& c) {
    QStringList t;
    for (int r = 0; r < c.departamentos_modelo->rowCount(); ++r)
        t << c.departamentos_modelo->index(r, 0).data().toString();
    return t;
}

// Trimming removes the indent but not the marker, hence "●  Dep9" for a marked row. With nothing
// selected the result is an empty string.
QString seleccion(const PantallaConfiguracion& c) {
    const auto sel = c.departamentos_list->selectionModel()->selectedIndexes();
    return sel.isEmpty() ? QString() : sel.front().data().toString().trimmed();
}

void elegir(const PantallaConfiguracion& c, int fila) {
    c.departamentos_list->setCurrentIndex(c.departamentos_modelo->index(fila, 0));
}

// Reads the table directly instead of the window or the loaded configuration, so a match shows
// that the value was really written, and an empty string that it was not.
QString en_base(Db& db, const QString& clave) {
    return db.scalar("SELECT valor FROM configuracion WHERE clave = ?", {clave}).toString();
}

// There is no SetUp: the counter is opened on demand, which leaves the test time to choose its
// seed data. `antes` may stay empty when the standard shop is enough.
struct Configuracion : ::testing::Test {
    std::unique_ptr<Mostrador> m;
    std::function<void(TiendaTemporal&)> antes;

    // Starts the counter with a supervisor's session. Call it directly when something has to be
    // done on the counter before the settings open, such as changing the printers of the system.
    void abrir_mostrador() {
        m = std::make_unique<Mostrador>(antes);
        m->iniciar_sesion("Sofía", "supervisor");
        m->w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
    }
    POSApplication& w() { return *m->w; }
    ScriptedPrompts& prompts() { return m->prompts; }
    // Opens the counter first if the test has not done so, and keeps the existing one otherwise,
    // so `antes` has no effect after the first call. The result is null if what opened is not a
    // ConfiguracionWindow.
    ConfiguracionWindow* abrir(int tab = TAB_NEGOCIO) {
        if (!m) abrir_mostrador();
        return qobject_cast<ConfiguracionWindow*>(w().ventanas().open_configuracion(tab));
    }
    // Eight departments in order plus a ninth, so the counter's limit shows.
    static void nueve_departamentos(TiendaTemporal& t) {
        for (int i = 1; i <= 9; ++i)
            escribir_sql(t.db(), "INSERT INTO departamentos (nombre, orden) VALUES (?, ?)",
                         {QStringLiteral("Dep%1").arg(i), i});
    }
};

}  // namespace

TEST_F(Configuracion, MenuEntriesOpenTheWindowOnTheirTab) {
    abrir_mostrador();
    const struct {
        const char* entrada;
        int tab;
    } casos[] = {
        {"General", TAB_NEGOCIO}, {"Departamentos", TAB_DEPARTAMENTOS}, {"Facturación electrónica", TAB_FISCAL}};
    for (const auto& c : casos) {
        // Menu texts may carry an & that marks the shortcut letter; it is removed before comparing
        // with the plain name.
        for (QAction* a : ui(w()).menus["Configuración"]->actions())
            if (QString(a->text()).remove('&') == c.entrada) a->trigger();
        auto* v = w().findChild<ConfiguracionWindow*>();
        ASSERT_NE(v, nullptr) << c.entrada;
        EXPECT_TRUE(v->isVisible());
        // The window is modal, yet triggering the entry returns here, so the test can go on to
        // inspect it while it is open.
        EXPECT_TRUE(v->isModal());
        EXPECT_EQ(v->windowTitle(), "Configuración del Sistema");
        EXPECT_EQ(v->notebook->currentIndex(), c.tab) << c.entrada;
        // The TAB_ constants are used as positions in this notebook, so the order of the tabs
        // matters as much as their names.
        QStringList tabs;
        for (int i = 0; i < v->notebook->count(); ++i) tabs << v->notebook->tabText(i);
        EXPECT_EQ(tabs, QStringList({"  Negocio  ", "  Impresora  ", "  Numeración  ", "  Departamentos  ",
                                     "  Teclas  ", "  Backup  ", "  Balanza  ", "  Facturación electrónica  "}));
        // Deleted at once so that findChild in the next round cannot return this window instead of
        // the new one.
        delete v;
    }
    auto* v = abrir(42);  // an index that does not exist is ignored
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->notebook->currentIndex(), TAB_NEGOCIO);
    EXPECT_TRUE(prompts().llamadas.empty());
}

// On a 1366 × 768 screen every tab is in sight: no scroll arrows, the window as wide as its bar.
TEST_F(Configuracion, EveryTabIsInSightOnALaptopScreen) {
    auto* v = abrir(TAB_FISCAL);
    ASSERT_NE(v, nullptr);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    EXPECT_FALSE(v->notebook->usesScrollButtons());
    // The minimum hint covers what the contents demand and the width what the window really took;
    // either one could push it past the screen.
    EXPECT_LE(v->minimumSizeHint().width(), 1366);
    EXPECT_LE(v->width(), 1366);
    const QTabBar* barra = v->notebook->tabBar();
    // A tab counts as visible when its whole rectangle lies inside the bar, so one that is cut off
    // at the edge fails too.
    for (int i = 0; i < v->notebook->count(); ++i)
        EXPECT_TRUE(barra->rect().contains(barra->tabRect(i))) << v->notebook->tabText(i).toStdString();
}

TEST_F(Configuracion, BusinessDataFollowsOnTheCounterAndTicketsWithoutRestart) {
    antes = [](TiendaTemporal& t) {
        escribir_sql(
            t.db(), "INSERT INTO configuracion (clave, valor) VALUES ('ticket_pie_pagina', '¡Gracias por su compra!')");
    };
    auto* v = abrir();
    const auto c = ui(*v);
    EXPECT_EQ(c.nombre_entry->text(), "Almacén de prueba");
    EXPECT_EQ(c.moneda_entry->text(), "$");
    EXPECT_EQ(c.pie_text->toPlainText(), "¡Gracias por su compra!");
    EXPECT_EQ(v->focusWidget(), c.nombre_entry);

    // The field already holds the old name; selecting it makes the typed text replace it.
    c.nombre_entry->selectAll();
    QTest::keyClicks(c.nombre_entry, "Kiosco La Esquina");
    c.moneda_entry->setText("US$");
    // The last line break is there to be dropped: the footer is stored as "Gracias\nVuelva
    // pronto", with the break between its lines kept.
    c.pie_text->setPlainText("Gracias\nVuelva pronto\n");
    QTest::keyClick(c.nombre_entry, Qt::Key_Return);  // Return saves, as the button does
    EXPECT_TRUE(prompts().hubo("info", "Guardado"));
    EXPECT_EQ(prompts().ultima()->texto, "Datos del negocio actualizados.");
    // Tickets use the new values at once; the counter's amounts change when the window closes.
    EXPECT_EQ(w().armar_datos_ticket(VentaRegistrada{}).negocio.nombre, "Kiosco La Esquina");
    EXPECT_EQ(w().config().value("ticket_pie_pagina"), "Gracias\nVuelva pronto");

    v->close();
    // A deferred delete waits as a posted event, and no event loop runs between these lines, so it
    // is delivered by hand before looking at the counter.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ui(w()).subtotal_value->text(), "US$ 0.00");
    EXPECT_EQ(w().simbolo(), "US$");
}

TEST_F(Configuracion, BlankNameIsRefusedWithFocusOnItAndBlankCurrencyBecomesDollar) {
    auto* v = abrir();
    const auto c = ui(*v);
    c.nombre_entry->setText("   ");
    // The CUIT is filled in along with a blank name to show that the page is stored whole or not
    // at all: refusing the name must leave the CUIT unsaved as well.
    c.cuit_entry->setText("20-11111111-2");
    EXPECT_FALSE(c.negocio->_guardar_negocio());
    EXPECT_EQ(prompts().ultima()->tipo, "warning");
    EXPECT_EQ(prompts().ultima()->titulo, "Dato requerido");
    EXPECT_EQ(prompts().ultima()->texto, "El nombre del comercio no puede estar vacío.");
    EXPECT_EQ(v->focusWidget(), c.nombre_entry);
    EXPECT_EQ(en_base(w().conn(), "nombre_negocio"), "Almacén de prueba");
    EXPECT_EQ(en_base(w().conn(), "cuit_negocio"), "");

    c.nombre_entry->setText("Almacén");
    // A currency of blanks is not refused like the name; it is stored as "$".
    c.moneda_entry->setText("  ");
    EXPECT_TRUE(c.negocio->_guardar_negocio());
    EXPECT_EQ(en_base(w().conn(), "moneda"), "$");
}

TEST_F(Configuracion, PrinterListFromTheSystemAndWidthStored) {
    // Both stored values are out of step with the choices offered: 40 is not one of the widths,
    // and "Vieja" is not among the printers of the system.
    antes = [](TiendaTemporal& t) {
        escribir_sql(t.db(),
                     "INSERT INTO configuracion (clave, valor) VALUES ('ticket_ancho_chars', '40'), "
                     "('impresora_nombre', 'Vieja')");
    };
    abrir_mostrador();
    // Set before the settings open, since the list is filled on opening. The repeated name and the
    // order are deliberate: the combo must show each printer once, sorted.
    m->os.impresoras = {"Zebra", "Epson TM-T20", "Zebra"};
    auto* v = abrir(TAB_IMPRESORA);
    const auto c = ui(*v);
    QStringList opciones;
    for (int i = 0; i < c.impresora_combo->count(); ++i) opciones << c.impresora_combo->itemText(i);
    EXPECT_EQ(opciones, QStringList({"Epson TM-T20", "Zebra"}));
    // The stored printer stays as the text of the combo although it is not among the options, so
    // opening the tab does not silently change it.
    EXPECT_EQ(c.impresora_combo->currentText(), "Vieja");
    EXPECT_EQ(c.ancho_combo->currentText(), "80mm (42 caracteres)");  // "40" is not a width of ours

    // The print service changes; refreshing keeps what the supervisor typed.
    m->os.impresoras.clear();
    c.impresora_combo->setCurrentText("Térmica del fondo");
    QTest::mouseClick(c.actualizar_impresoras_button, Qt::LeftButton);
    // An empty list is a valid state: the name typed by hand survives the refresh and can still be
    // saved.
    EXPECT_EQ(c.impresora_combo->count(), 0);
    EXPECT_EQ(c.impresora_combo->currentText(), "Térmica del fondo");

    EXPECT_TRUE(c.impresora->_guardar_impresora());
    // Saving writes the width on show, so the stored 40 becomes 42 even though nobody touched that
    // combo.
    EXPECT_EQ(en_base(w().conn(), "ticket_ancho_chars"), "42");
    EXPECT_EQ(en_base(w().conn(), "impresora_nombre"), "Térmica del fondo");
    EXPECT_EQ(prompts().ultima()->texto, "Configuración de impresora actualizada.");

    c.ancho_combo->setCurrentIndex(c.ancho_combo->findText("58mm (32 caracteres)"));
    EXPECT_TRUE(c.impresora->_guardar_impresora());
    EXPECT_EQ(w().config().value("ticket_ancho_chars"), "32");
}

TEST_F(Configuracion, InvalidNumberingStopsWithItsMessageAndFocus) {
    auto* v = abrir(TAB_NUMERACION);
    const auto c = ui(*v);
    ASSERT_EQ(c.proximo_entries.size(), 4u);  // tickets, invoices A and B, credit notes
    // "TF" and "1" are what the fields show before any numbering has been saved.
    EXPECT_EQ(c.prefijo_entries[0]->text(), "TF");
    EXPECT_EQ(c.proximo_entries[2]->text(), "1");
    // The first row is changed to something that could be stored and the second to something that
    // could not. All rows are checked before any is written, so the new ticket prefix must not
    // reach the database.
    c.prefijo_entries[0]->setText("tk");
    c.proximo_entries[1]->setText("abc");
    EXPECT_FALSE(c.numeracion->_guardar_numeracion());
    EXPECT_EQ(prompts().ultima()->titulo, "Dato inválido");
    EXPECT_EQ(prompts().ultima()->texto, "El próximo número de «FACTURA A» debe ser un entero positivo.");
    EXPECT_EQ(v->focusWidget(), c.proximo_entries[1]);
    EXPECT_EQ(en_base(w().conn(), "num_prefijo_ticket"), "");  // nothing stored
}

TEST_F(Configuracion, NumberingStartingPointOnlyMovesTheCounterForward) {
    // One ticket with number 42 is already on record, so the counter offers 43 before any setting
    // is touched.
    antes = [](TiendaTemporal& t) {
        escribir_sql(t.db(),
                     "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, subtotal, total) "
                     "VALUES ('TICKET FISCAL', 'TF-00000042', 1, 0, 0)");
    };
    abrir_mostrador();
    EXPECT_EQ(ui(w()).voucher_number_label->text(), "TF-00000043");
    // The next number is the larger of the starting point and the last number used plus one. With
    // 42 used, "0500" gives 500, while "10" falls behind and gives 43. The 500 of the first case
    // leaves no trace in the second, as no sale used it. The prefix is put in capitals, and
    // changing it does not restart the count.
    const struct {
        const char* prefijo;
        const char* proximo;
        const char* en_mostrador;
    } casos[] = {{"tk", "0500", "TK-00000500"}, {"TK", "10", "TK-00000043"}};
    for (const auto& c : casos) {
        auto* v = abrir(TAB_NUMERACION);
        const auto p = ui(*v);
        p.prefijo_entries[0]->setText(c.prefijo);
        p.proximo_entries[0]->setText(c.proximo);
        QTest::mouseClick(p.guardar_numeracion_button, Qt::LeftButton);
        EXPECT_EQ(prompts().ultima()->texto, "Numeración de comprobantes actualizada.");
        // After saving, the field shows the number as it was read, so "0500" becomes "500".
        EXPECT_EQ(p.proximo_entries[0]->text(), QString::number(QString(c.proximo).toInt()));
        v->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(ui(w()).voucher_number_label->text(), c.en_mostrador) << c.proximo;
    }
}

TEST_F(Configuracion, NinthDepartmentHasNoMarkerUntilItMovesUp) {
    antes = nueve_departamentos;
    auto* v = abrir(TAB_DEPARTAMENTOS);
    const auto c = ui(*v);
    QStringList l = lista(c);
    ASSERT_EQ(l.size(), 9);
    // The marker goes to the first eight positions, the ones that get a button on the counter. It
    // belongs to the place in the list and not to the department, so Dep8 loses it when Dep9 moves
    // above it.
    EXPECT_EQ(l[0], "  ●  Dep1");
    EXPECT_EQ(l[7], "  ●  Dep8");
    EXPECT_EQ(l[8], "     Dep9");

    elegir(c, 8);
    // Ctrl+Up moves the selected department one place, and the selection goes with it, so the keys
    // can be pressed again to keep moving the same one.
    QTest::keyClick(c.departamentos_list, Qt::Key_Up, Qt::ControlModifier);
    l = lista(c);
    EXPECT_EQ(l[7], "  ●  Dep9");
    EXPECT_EQ(l[8], "     Dep8");
    EXPECT_EQ(seleccion(c), "●  Dep9");

    // At the ends nothing moves.
    elegir(c, 0);
    EXPECT_FALSE(c.departamentos->_mover_departamento(-1));
    elegir(c, 8);
    EXPECT_FALSE(c.departamentos->_mover_departamento(+1));
    EXPECT_EQ(lista(c), l);
    // Trying to move past either end is simply ignored, with no warning to close.
    EXPECT_TRUE(prompts().llamadas.empty());

    // The counter shows the new order once the window closes.
    EXPECT_EQ(botones_departamento(w()).last(), "Dep8");
    v->close();
    EXPECT_EQ(botones_departamento(w()), QStringList({"Dep1", "Dep2", "Dep3", "Dep4", "Dep5", "Dep6", "Dep7", "Dep9"}));
}

TEST_F(Configuracion, DepartmentActionsWithoutSelectionWarnAndDoNothing) {
    antes = nueve_departamentos;
    auto* v = abrir(TAB_DEPARTAMENTOS);
    const auto c = ui(*v);
    // Nothing is selected when the tab opens. The log is cleared for each button, so a size of 1
    // means that this click gave the warning and asked nothing more.
    for (QPushButton* b : {c.renombrar_button, c.eliminar_button, c.subir_button, c.bajar_button}) {
        prompts().limpiar();
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_EQ(prompts().llamadas.size(), 1u) << b->text().toStdString();
        EXPECT_EQ(prompts().ultima()->tipo, "warning");
        EXPECT_EQ(prompts().ultima()->titulo, "Atención");
        EXPECT_EQ(prompts().ultima()->texto, "Seleccione un departamento de la lista.");
    }
    EXPECT_EQ(lista(c).size(), 9);
}

TEST_F(Configuracion, AddRenameAndDuplicateNames) {
    antes = [](TiendaTemporal& t) {
        escribir_sql(t.db(), "INSERT INTO departamentos (nombre, orden) VALUES ('Almacén', 1), ('Bebidas', 2)");
    };
    auto* v = abrir(TAB_DEPARTAMENTOS);
    const auto c = ui(*v);

    // The blanks around the name are removed before storing. The new department goes to the end of
    // the list and is left selected.
    prompts().responder("  Limpieza ");
    QTest::mouseClick(c.agregar_button, Qt::LeftButton);
    EXPECT_EQ(prompts().ultima()->titulo, "Nuevo departamento");
    EXPECT_EQ(prompts().ultima()->texto, "Nombre del departamento:");
    EXPECT_EQ(lista(c), QStringList({"  ●  Almacén", "  ●  Bebidas", "  ●  Limpieza"}));
    EXPECT_EQ(seleccion(c), "●  Limpieza");

    // The duplicate is detected by the UNIQUE rule of the table, so the message carries the
    // database's own text, and the failed insert must not leave a transaction open.
    prompts().responder("Bebidas");
    EXPECT_FALSE(c.departamentos->_agregar_departamento());
    EXPECT_EQ(prompts().ultima()->tipo, "error");
    EXPECT_EQ(prompts().ultima()->texto,
              "No se pudo agregar. ¿Nombre duplicado?\nUNIQUE constraint failed: departamentos.nombre");
    EXPECT_FALSE(w().conn().en_transaccion());

    for (const QVariant& respuesta : {QVariant(), QVariant("   ")}) {  // cancelled, blank
        // An invalid QVariant stands for a cancelled prompt and blanks for an empty name; both
        // leave the list as it was.
        prompts().respuestas.push_back(respuesta);
        EXPECT_FALSE(c.departamentos->_agregar_departamento());
    }
    EXPECT_EQ(lista(c).size(), 3);

    // Row 2 is "Limpieza". The first rename collides with "Almacén" and fails, and the row stays
    // selected, so the second attempt works on the same department.
    elegir(c, 2);
    prompts().responder("Almacén");
    QTest::keyClick(c.departamentos_list, Qt::Key_F2);
    EXPECT_EQ(prompts().ultima()->texto,
              "No se pudo renombrar. ¿Nombre duplicado?\n"
              "UNIQUE constraint failed: departamentos.nombre");
    prompts().responder("Perfumería");
    EXPECT_TRUE(c.departamentos->_renombrar_departamento());
    EXPECT_EQ(lista(c).last(), "  ●  Perfumería");

    // Added without closing: the counter still shows the old buttons.
    EXPECT_EQ(botones_departamento(w()), QStringList({"Almacén", "Bebidas"}));
    v->close();
    EXPECT_EQ(botones_departamento(w()), QStringList({"Almacén", "Bebidas", "Perfumería"}));
}

TEST_F(Configuracion, DeletingADepartmentKeepsItsArticles) {
    // Declared outside the callback because it is captured by reference and the callback runs
    // later, when abrir builds the shop.
    int dep = 0;
    antes = [&dep](TiendaTemporal& t) {
        escribir_sql(t.db(), "INSERT INTO departamentos (nombre, orden) VALUES ('Lácteos', 1)");
        // The id has to be read right after this insert; adding the article below would replace it
        // with the id of a later row.
        dep = static_cast<int>(t.db().last_insert_id());
        const int leche = t.agregar_articulo("779001", "L1", "Leche", 900, 10);
        escribir_sql(t.db(), "UPDATE articulos SET departamento_id = ? WHERE id = ?", {dep, leche});
    };
    auto* v = abrir(TAB_DEPARTAMENTOS);
    const auto c = ui(*v);
    elegir(c, 0);
    // The first answer is no, so Delete asks and the department stays. The second round answers
    // yes through the method itself.
    prompts().responder(false);
    QTest::keyClick(c.departamentos_list, Qt::Key_Delete);
    EXPECT_EQ(prompts().ultima()->titulo, "Confirmar");
    EXPECT_EQ(prompts().ultima()->texto,
              "¿Eliminar el departamento «Lácteos»?\n\nLos artículos asociados quedarán "
              "sin departamento (no se borran).");
    EXPECT_EQ(lista(c).size(), 1);

    prompts().responder(true);
    EXPECT_TRUE(c.departamentos->_eliminar_departamento());
    EXPECT_TRUE(lista(c).isEmpty());
    // The article outlives its department: the milk is still there, with its departamento_id set
    // to NULL.
    EXPECT_EQ(w().conn().scalar("SELECT COUNT(*) FROM articulos WHERE departamento_id IS NULL").toInt(), 1);
    v->close();
    EXPECT_TRUE(botones_departamento(w()).isEmpty());
}

TEST_F(Configuracion, KeyReferenceCard) {
    auto* v = abrir(TAB_TECLAS);
    QStringList textos;
    // Child widgets are listed in the order they were added, so the heading comes first and then
    // each key is followed by what it does.
    for (auto* l : v->notebook->widget(TAB_TECLAS)->findChildren<QLabel*>()) textos << l->text();
    EXPECT_EQ(textos,
              QStringList({"Referencia de teclas rápidas del POS", "F2", "Cobrar", "F3", "Buscar artículo", "F4",
                           "Nueva venta", "F5", "Ver precio", "F6", "Gestión de artículos", "F7", "Descuento", "F8",
                           "Recargo", "F9", "Quitar ítem", "Esc", "Volver al código de barras"}));
}

// The file's copy (a server's is pg_dump's, tested with the backups).
TEST_F(Configuracion, BackupIntoTheChosenFolder) {
    SOLO_EN_ARCHIVO();
    auto* v = abrir(TAB_BACKUP);
    const auto c = ui(*v);
    EXPECT_EQ(c.db_path_label->text(), m->tienda.db_path());
    EXPECT_EQ(c.carpeta_tienda_label->text(), m->tienda.dir());

    prompts().cancelar();  // chooser cancelled: nothing happens
    EXPECT_FALSE(c.backup->_hacer_backup());
    EXPECT_EQ(prompts().ultima()->tipo, "folder");
    EXPECT_EQ(prompts().ultima()->titulo, "Elegir carpeta para el backup");

    QTemporaryDir carpeta;
    // Two answers, one for each backup, since the folder is asked for every time.
    prompts().responder(carpeta.path());
    prompts().responder(carpeta.path());
    const auto primera = c.backup->_hacer_backup();
    const auto segunda = c.backup->_hacer_backup();
    ASSERT_TRUE(primera && segunda);
    // Two copies made one right after the other into the same folder need different names, or the
    // second would replace the first; the folder must end up with two files.
    EXPECT_NE(*primera, *segunda);
    EXPECT_EQ(prompts().ultima()->titulo, "Backup realizado");
    EXPECT_EQ(prompts().ultima()->texto, "Copia guardada en:\n" + *segunda);
    EXPECT_EQ(QDir(carpeta.path()).entryList(QDir::Files).size(), 2);

    // A folder that does not exist is not created; the copy fails and the reason follows the fixed
    // first line of the message.
    prompts().responder(carpeta.path() + "/no/existe");
    EXPECT_FALSE(c.backup->_hacer_backup());
    EXPECT_EQ(prompts().ultima()->tipo, "error");
    EXPECT_TRUE(prompts().ultima()->texto.startsWith("No se pudo crear el backup:\n"))
        << prompts().ultima()->texto.toStdString();

    QFile::remove(m->tienda.db_path());  // the shop's file went away under the program
    prompts().limpiar();
    EXPECT_FALSE(c.backup->_hacer_backup());
    // A single call in the log means that the missing database is noticed before any folder is
    // asked for.
    ASSERT_EQ(prompts().llamadas.size(), 1u);
    EXPECT_EQ(prompts().ultima()->texto, "No se encontró el archivo de base de datos.");
}
