/*
 * Checks the counter window around the sale itself: its texts and sizes, the department buttons,
 * the menus and what each role may open, the function keys, full screen, the focus timer, the
 * fallback settings and the end on a stop signal. Each test builds its own Mostrador, and the
 * table-driven ones build one per case, so no window or login carries over to the next. The
 * helpers turn buttons, labels and menus into string lists that can be compared in one step. Tests
 * that send keys or watch the focus first show the window and wait until it is up.
 */
#include "core/base/db.h"
#include "mostrador.h"
#include "ui/arranque/arranque.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <csignal>

using namespace pos;
using namespace pos::test;

namespace {

// Searches all nested children and lists the labels first, then the buttons. The order is not the
// one on screen, so the result suits contains() and not a comparison by position.
QStringList textos_de(const QWidget* w) {
    QStringList t;
    for (auto* l : w->findChildren<QLabel*>()) t << l->text();
    for (auto* b : w->findChildren<QPushButton*>()) t << b->text();
    return t;
}

// Marks disabled buttons with " [off]", so that one string comparison covers both the text and
// whether the button can be pressed.
QStringList botones_departamento(POSApplication& w) {
    QStringList t;
    for (auto* b : ui(w).department_buttons) t << b->text() + (b->isEnabled() ? "" : " [off]");
    return t;
}

// Separators become "---", so their place in the menu is checked too. The '&' that marks the
// keyboard mnemonic is removed from the texts.
QStringList entradas(QMenu* m) {
    QStringList t;
    for (QAction* a : m->actions()) t << (a->isSeparator() ? QStringLiteral("---") : QString(a->text()).remove('&'));
    return t;
}

}  // namespace

TEST(Mostrador, CounterScreenTextsAndSizes) {
    Mostrador m;
    POSApplication& w = *m.w;
    EXPECT_EQ(w.windowTitle(), "Ru Zovaz av Odivo POS - Sistema de Escritorio");
    EXPECT_EQ(w.size(), QSize(1100, 700));
    EXPECT_EQ(w.minimumSize(), QSize(1024, 700));
    const QStringList t = textos_de(&w);
    for (const char* texto : {"Cód. Barras / Código:",
                              "Cant:",
                              "Agregar [Enter]",
                              "Buscar artículo [F3]",
                              "Lista:",
                              "Quitar Item [F9]",
                              "Descuento [F7]",
                              "Recargo [F8]",
                              "Cambiar Cant.",
                              "Cambiar Precio",
                              "SUBTOTAL:",
                              "DESCUENTO/RECARGO:",
                              "TOTAL A PAGAR:",
                              "[F2]  C O B R A R",
                              "[F4] Nueva Venta",
                              "[F5] Ver Precio",
                              "[F6] Artículos",
                              "Fecha emisión:",
                              "Tipo Comprobante:",
                              "Nro Comprobante:",
                              "Cliente:",
                              "CUIT:",
                              "Domicilio:",
                              "Teléfono:",
                              "Localidad:",
                              "Cond. IVA:",
                              "Cambiar Cliente",
                              "Cliente Ocasional",
                              "Historial",
                              " CAJA: -- ",
                              " Cajero: -- ",
                              "Tolvane POS v1.0.0 (WinXP Compatible)"}) {
        // Checked one at a time, so a failure names the text that is absent.
        EXPECT_TRUE(t.contains(QString::fromUtf8(texto))) << texto;
    }
    // The same tests run against either engine, and the status text names the one in use.
    EXPECT_TRUE(t.contains(pos::test::en_servidor_de_prueba() ? " Base de Datos: Conectada (PostgreSQL) "
                                                              : " Base de Datos: Conectada (SQLite) "));
    EXPECT_EQ(ui(w).qty_entry->text(), "1");
    EXPECT_EQ(ui(w).price_list_combo->currentText(), "Lista 1");
    EXPECT_EQ(ui(w).subtotal_value->text(), "$ 0.00");
    EXPECT_EQ(ui(w).adjust_value->text(), "$ 0.00 (0%)");
    EXPECT_EQ(ui(w).total_value->text(), "$ 0.00");
    EXPECT_EQ(ui(w).voucher_type_combo->currentText(), "TICKET FISCAL");
    // The database has no sales, so the ticket series begins at 1. The label and the sale must
    // hold the same number.
    EXPECT_EQ(ui(w).voucher_number_label->text(), "TF-00000001");
    EXPECT_EQ(w.venta().nro_comprobante, "TF-00000001");
    // Only the shape, day/month/year hour:minute, is checked, since the value depends on the
    // clock.
    EXPECT_TRUE(QRegularExpression("^\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}$").match(ui(w).date_label->text()).hasMatch())
        << ui(w).date_label->text().toStdString();
    EXPECT_EQ(ui(w).client_name_label->text(), "Consumidor Final");
    EXPECT_EQ(ui(w).client_cuit_label->text(), "-");
    EXPECT_EQ(ui(w).department_group->title(), " Departamentos de Artículos ");
    QStringList encabezados;
    const QAbstractItemModel* carrito = ui(w).cart_tree->model();
    for (int i = 0; i < carrito->columnCount(); ++i) encabezados << carrito->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(encabezados, QStringList({"#", "Código", "Descripción", "Cant.", "P. Unitario", "Importe"}));
}

// The panel has eight places whatever the number of departments: fewer are filled up with disabled
// buttons, more are cut off after the eighth.
TEST(Mostrador, DepartmentButtonsArePaddedToEight) {
    // deptos seeds the database before the window is built, esperado lists the eight buttons in
    // order, and nombre identifies the case when it fails.
    struct Caso {
        const char* nombre;
        std::function<void(TiendaTemporal&)> deptos;
        QStringList esperado;
    };
    const Caso casos[] = {
        {"sin departamentos",
         {},
         {"Dep. 1 (Vacío) [off]", "Dep. 2 (Vacío) [off]", "Dep. 3 (Vacío) [off]", "Dep. 4 (Vacío) [off]",
          "Dep. 5 (Vacío) [off]", "Dep. 6 (Vacío) [off]", "Dep. 7 (Vacío) [off]", "Dep. 8 (Vacío) [off]"}},
        {"cinco",
         [](TiendaTemporal& t) {
             // No orden is given here, so the five tie and stay in the order they were inserted.
             for (const char* n : {"A", "B", "C", "D", "E"})
                 escribir_sql(t.db(), "INSERT INTO departamentos (nombre) VALUES (?)", {n});
         },
         {"A", "B", "C", "D", "E", "Dep. 6 (Vacío) [off]", "Dep. 7 (Vacío) [off]", "Dep. 8 (Vacío) [off]"}},
        {"doce, por orden y luego id",
         [](TiendaTemporal& t) {
             // D1 and D2 get orden 50 and the others 13 - i, so D12 has 1, D5 has 8 and D3 has 10.
             // The first eight are D12 down to D5; D4, D3, D1 and D2 find no place.
             for (int i = 1; i <= 12; ++i)
                 escribir_sql(t.db(), "INSERT INTO departamentos (nombre, orden) VALUES (?, ?)",
                              {QStringLiteral("D%1").arg(i), i <= 2 ? 50 : 13 - i});
         },
         {"D12", "D11", "D10", "D9", "D8", "D7", "D6", "D5"}},
        {"empate de orden",
         [](TiendaTemporal& t) {
             // Id 7 goes in first with the same orden as id 3, so only the tie-break by id can put
             // Tres ahead. The filler buttons are numbered by position: after two departments
             // comes "Dep. 3", whatever the ids.
             escribir_sql(t.db(), "INSERT INTO departamentos (id, nombre, orden) VALUES (7, 'Siete', 1)");
             escribir_sql(t.db(), "INSERT INTO departamentos (id, nombre, orden) VALUES (3, 'Tres', 1)");
         },
         {"Tres", "Siete", "Dep. 3 (Vacío) [off]", "Dep. 4 (Vacío) [off]", "Dep. 5 (Vacío) [off]",
          "Dep. 6 (Vacío) [off]", "Dep. 7 (Vacío) [off]", "Dep. 8 (Vacío) [off]"}},
    };
    for (const auto& c : casos) {
        // The first case passes an empty function, which seeds nothing.
        Mostrador m(c.deptos);
        EXPECT_EQ(botones_departamento(*m.w), c.esperado) << c.nombre;
    }
}

TEST(Mostrador, DepartmentButtonsFollowRenamesWithoutRestart) {
    Mostrador m(
        [](TiendaTemporal& t) { escribir_sql(t.db(), "INSERT INTO departamentos (nombre) VALUES ('Almacén')"); });
    // Changed directly in the database, so the buttons show the old state until
    // refresh_department_buttons() reads it again.
    escribir_sql(m.w->conn(), "UPDATE departamentos SET nombre = 'Bebidas'");
    // orden 0 puts the new department ahead of the older one, which was created without an
    // explicit orden.
    escribir_sql(m.w->conn(), "INSERT INTO departamentos (nombre, orden) VALUES ('Limpieza', 0)");
    m.w->refresh_department_buttons();
    EXPECT_EQ(botones_departamento(*m.w).mid(0, 3), QStringList({"Limpieza", "Bebidas", "Dep. 3 (Vacío) [off]"}));
    // Still eight after the refresh: the previous buttons were replaced or reused, not left in the
    // group beside the new ones.
    EXPECT_EQ(ui(*m.w).department_group->findChildren<QPushButton*>().size(), 8);
}

// The lists are compared whole, so adding, moving or renaming an entry means changing them here
// too. The keys in brackets are part of the entry's text.
TEST(Mostrador, MenuBarCascadesAndEntries) {
    Mostrador m;
    QStringList cascadas;
    for (QAction* a : ui(*m.w)._menubar->actions()) cascadas << QString(a->text()).remove('&');
    EXPECT_EQ(cascadas,
              QStringList({"Archivo", "Artículos", "Ventas", "Compras", "Clientes", "Reportes", "Configuración"}));
    EXPECT_EQ(entradas(ui(*m.w).menus["Archivo"]),
              QStringList({"Nueva venta (F4)", "Abrir caja", "Cerrar caja (Resumen Z)", "Informe X (lectura parcial)",
                           "Movimiento de caja…", "---", "Poner en espera (F12)", "Ventas en espera (Mayús+F12)", "---",
                           "Reimprimir último ticket (Ctrl+R)", "Devolución…", "Abrir cajón", "---", "Salir"}));
    EXPECT_EQ(entradas(ui(*m.w).menus["Artículos"]),
              QStringList({"Lista de artículos (F6)", "Nuevo artículo", "---", "Importar CSV…", "Imprimir etiquetas…",
                           "Ajuste de stock…", "Recuento de inventario…", "---", "Promociones"}));
    EXPECT_EQ(entradas(ui(*m.w).menus["Ventas"]),
              QStringList({"Historial de ventas", "Anular última venta", "Devolución…", "---",
                           "Comprobantes electrónicos pendientes"}));
    EXPECT_EQ(entradas(ui(*m.w).menus["Compras"]),
              QStringList({"Nueva compra", "Historial de compras", "---", "Proveedores"}));
    EXPECT_EQ(entradas(ui(*m.w).menus["Clientes"]), QStringList({"Lista de clientes", "Nuevo cliente"}));
    EXPECT_EQ(entradas(ui(*m.w).menus["Reportes"]),
              QStringList({"Panel de reportes", "Vencimientos", "Ventas por medio de pago", "Ventas por promoción",
                           "Movimientos de stock", "Diferencias de inventario", "Auditoría"}));
    EXPECT_EQ(entradas(ui(*m.w).menus["Configuración"]),
              QStringList({"General", "Cajeros", "Departamentos", "Facturación electrónica", "Medios de pago"}));
}

// Before anyone logs in all the menus are enabled, as for a supervisor; a cashier is left with
// Archivo and Reportes.
TEST(Mostrador, RoleGatingOfTheMenus) {
    struct Caso {
        std::optional<QString> rol;  // nullopt: nobody logged in yet
        QStringList habilitadas;
    };
    const QStringList todas = {"Archivo", "Artículos", "Ventas", "Compras", "Clientes", "Reportes", "Configuración"};
    const Caso casos[] = {
        {std::nullopt, todas},
        {QStringLiteral("supervisor"), todas},
        {QStringLiteral("cajero"), {"Archivo", "Reportes"}},
    };
    for (const auto& c : casos) {
        // A new window for each case, so that the role of the previous one cannot linger.
        Mostrador m;
        if (c.rol) m.iniciar_sesion("Ana", *c.rol);
        QStringList habilitadas;
        for (QAction* a : ui(*m.w)._menubar->actions())
            if (a->isEnabled()) habilitadas << QString(a->text()).remove('&');
        EXPECT_EQ(habilitadas, c.habilitadas) << c.rol.value_or("-").toStdString();
    }
}

// The role restricts the menu bar, not the keys: Artículos is disabled for a cashier, yet F6 opens
// the same window.
TEST(Mostrador, FunctionKeysWorkForEveryRole) {
    Mostrador m;
    m.iniciar_sesion("Ana", "cajero");
    m.w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.w.get()));
    QTest::keyClick(ui(*m.w).barcode_entry, Qt::Key_F6);
    // keyClick returns while the window is still up, so it is modal without holding the caller in
    // a loop of its own. That is what allows the test to look at it here.
    QWidget* abierta = QApplication::activeModalWidget();
    ASSERT_NE(abierta, nullptr);  // the article manager, even for a plain cashier
    EXPECT_EQ(abierta->windowTitle(), "Gestión de Artículos - Administración de Inventario");
    // No prompt was recorded: the cashier is neither warned nor asked for permission.
    EXPECT_EQ(m.prompts.ultima(), nullptr);
}

TEST(Mostrador, FullScreenAndEscape) {
    Mostrador m;
    POSApplication& w = *m.w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::keyClicks(ui(w).barcode_entry, "7790");
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_Escape);
    EXPECT_EQ(ui(w).barcode_entry->text(), "");  // outside full screen Escape clears a half-typed code

    // From here Escape has another job: it leaves full screen, and the window must return to its
    // normal 1100 x 700.
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_F11);
    // The window's own flag and Qt's window state are checked separately, as they could drift
    // apart.
    EXPECT_TRUE(w.en_pantalla_completa());
    EXPECT_TRUE(w.isFullScreen());
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_Escape);
    EXPECT_FALSE(w.en_pantalla_completa());
    EXPECT_EQ(w.size(), QSize(1100, 700));

    // F11 works as a toggle: the second press has the same effect as Escape.
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_F11);
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_F11);
    EXPECT_FALSE(w.en_pantalla_completa());
    EXPECT_EQ(w.size(), QSize(1100, 700));
}

TEST(Mostrador, FocusTimerNeverStealsTheQuantityField) {
    Mostrador m;
    POSApplication& w = *m.w;
    w.show();
    // hasFocus() is true only inside the active window, so without this the checks below would
    // fail whatever the timer did.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.iniciar_autofoco();
    ui(w).qty_entry->setFocus();
    // Long enough for the timer to act: the same wait further down is enough for the focus to
    // reach the code field.
    QTest::qWait(450);
    EXPECT_TRUE(ui(w).qty_entry->hasFocus());

    w.setFocus();  // focus on the window itself, not on a field
    QTest::qWait(450);
    EXPECT_TRUE(ui(w).barcode_entry->hasFocus());

    // With a modal window up, the tick leaves the focus alone.
    QWidget modal(&w, Qt::Window);
    // campo belongs to the modal window, which is itself a local declared after m. It is therefore
    // destroyed first and detaches from its parent before the counter goes away.
    modal.setWindowModality(Qt::ApplicationModal);
    auto* campo = new QLineEdit(&modal);
    modal.show();
    QApplication::setActiveWindow(&modal);
    campo->setFocus();
    QTest::qWait(450);
    EXPECT_FALSE(ui(w).barcode_entry->hasFocus());
}

TEST(Mostrador, SettingsFallBackWhenTheyCannotBeRead) {
    Mostrador m;
    // Removes the table under a running window, so the read fails in the database and not for lack
    // of a row.
    m.w->conn().exec_script("DROP TABLE configuracion");
    testing::internal::CaptureStdout();
    const ConfigMap c = m.w->load_configurations();
    const std::string log = testing::internal::GetCapturedStdout();
    // The failure is logged and built-in values are returned, so callers still get a business name
    // and a currency sign.
    EXPECT_EQ(c.value("nombre_negocio"), "Supermercado El Quendral");
    EXPECT_EQ(c.value("moneda"), "$");
    // The engine's own words follow, on the file or the server.
    EXPECT_NE(log.find("Error al cargar configuración: "), std::string::npos) << log;
    EXPECT_NE(log.find("configuracion"), std::string::npos) << log;
}

// A shutdown (SIGTERM) with a sale being typed ends the program: nobody is there to answer
// "¿Salir igual?", so the counter is not asked to close, the event loop just ends.
TEST(Mostrador, AStopSignalEndsTheProgramWithoutAskingEvenWithASaleInTheCart) {
    Mostrador m([](TiendaTemporal& t) { t.agregar_articulo("7790001", "ARR", "Arroz", 100.0, 10.0); });
    m.w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.w.get()));
    ui(*m.w).barcode_entry->setText("7790001");
    QTest::keyClick(ui(*m.w).barcode_entry, Qt::Key_Return);
    ASSERT_FALSE(m.w->venta().carrito.vacio());
    // Clears what the scan may have recorded, so the final check is about the stop alone.
    m.prompts.limpiar();

    detener_con_senales(*qApp);
    // A zero timer fires only once the event loop is running, so the signal is raised inside
    // exec() and not before it.
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    // The stop never came. A timer of this test's own: a loose one would end, seconds later,
    // whatever event loop another test is running.
    QTimer tope;
    tope.setSingleShot(true);
    // Exit code 1 tells the time limit apart from the stop: exec() returns 0 only if the signal
    // ended the loop within the 5000 ms.
    QObject::connect(&tope, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    tope.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(detencion_pedida());
    // front() is evaluated only when the check fails, that is, when the list has at least one
    // entry, because Google Test builds the streamed message on failure alone.
    EXPECT_TRUE(m.prompts.llamadas.empty()) << m.prompts.llamadas.front().titulo.toStdString();
}
