// The back office from the keyboard: menus with Alt and F10, Enter on a focused button, a
// visible focus ring, Tab into a list, Escape that asks before losing a purchase, a scanned
// barcode in the purchase entry.
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "mostrador.h"
#include "ui/arranque/first_run.h"
#include "ui/catalogo/articulos_view.h"
#include "ui/compras/compras_view.h"
#include "ui/comun/estilos.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace pos;
using namespace pos::test;

namespace {

struct Teclado : ::testing::Test {
    std::unique_ptr<Mostrador> m;
    void SetUp() override {
        m = std::make_unique<Mostrador>([](TiendaTemporal& t) {
            t.agregar_articulo("7790001", "F1", "Fideos tirabuzón", 150, 4, 0, 0, 100);
            t.agregar_articulo("7790002", "A1", "Arroz largo fino", 90, 0, 0, 0, 0);
        });
        m->iniciar_sesion("Ana", "supervisor");
        m->w->show();
        QApplication::setActiveWindow(m->w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m->w.get()));
        ui(*m->w).barcode_entry->setFocus();
    }
    POSApplication& w() { return *m->w; }
    QLineEdit* codigo() { return ui(w()).barcode_entry; }
    static void cerrar_menus() {
        while (QWidget* p = QApplication::activePopupWidget()) p->close();
    }
};

}  // namespace

TEST_F(Teclado, AltAndTheUnderlinedLetterOpenEachMenuAndF10OpensTheBar) {
    struct Caso {
        Qt::Key tecla;
        const char* menu;
    };
    const Caso casos[] = {{Qt::Key_A, "Archivo"},      {Qt::Key_T, "Artículos"}, {Qt::Key_V, "Ventas"},
                          {Qt::Key_C, "Compras"},      {Qt::Key_L, "Clientes"},  {Qt::Key_R, "Reportes"},
                          {Qt::Key_O, "Configuración"}};
    for (const Caso& c : casos) {
        QTest::keyClick(codigo(), c.tecla, Qt::AltModifier);
        QWidget* abierto = QApplication::activePopupWidget();
        EXPECT_EQ(abierto, ui(w()).menus[QString::fromUtf8(c.menu)]) << c.menu;
        cerrar_menus();
        EXPECT_EQ(codigo()->text(), "") << c.menu;  // the letter never reached the barcode field
    }
    QTest::keyClick(codigo(), Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), ui(w()).menus["Archivo"]);
    cerrar_menus();
}

TEST_F(Teclado, MnemonicsAreUniqueOnTheBarAndInEachMenu) {
    auto letra = [](const QString& texto) {
        const int i = texto.indexOf('&');
        return i >= 0 && i + 1 < texto.size() ? texto.at(i + 1).toLower() : QChar();
    };
    std::set<QChar> barra;
    for (QAction* a : ui(w())._menubar->actions()) {
        const QChar l = letra(a->text());
        EXPECT_FALSE(l.isNull()) << a->text().toStdString();
        EXPECT_TRUE(barra.insert(l).second) << a->text().toStdString();
        std::set<QChar> entradas;
        for (QAction* e : a->menu()->actions()) {
            if (e->isSeparator()) continue;
            const QChar le = letra(e->text());
            EXPECT_FALSE(le.isNull()) << e->text().toStdString();
            EXPECT_TRUE(entradas.insert(le).second) << e->text().toStdString();
        }
    }
}

// A scan types digits and Enter; Alt with a letter that opens no menu types nothing, and after
// a menu is closed the next scan still lands in the barcode field and adds the article.
TEST_F(Teclado, AScanStillLandsInTheBarcodeFieldAroundTheMenus) {
    QTest::keyClick(codigo(), Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(codigo(), Qt::Key_Z, Qt::AltModifier);
    EXPECT_EQ(codigo()->text(), "");
    QTest::keyClick(codigo(), Qt::Key_F10);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    cerrar_menus();
    // The counter's own focus (what gets the keys when it is the active window) is back on the
    // barcode field, not on the menu bar.
    (void)QTest::qWaitFor([this] { return w().focusWidget() == codigo(); }, 1000);
    EXPECT_EQ(w().focusWidget(), codigo())
        << (w().focusWidget() ? w().focusWidget()->metaObject()->className() : "nada");
    QApplication::setActiveWindow(m->w.get());
    QTest::keyClicks(w().focusWidget(), "7790001");
    QTest::keyClick(w().focusWidget(), Qt::Key_Return);
    ASSERT_EQ(w().venta().carrito.lineas().size(), 1u);
    EXPECT_EQ(w().venta().carrito.lineas()[0].descripcion, "Fideos tirabuzón");
}

// Enter on a focused button presses it; it did in Configuración, not in the wizard or the
// article manager.
TEST_F(Teclado, EnterOnAFocusedButtonPressesItInEveryWindow) {
    struct Caso {
        const char* ventana;
        std::function<QPushButton*(Teclado&)> boton;
    };
    // The wizard runs on a file of its own, whichever engine the shop is on.
    const QString db_asistente = QDir(m->tienda.dir()).filePath(QStringLiteral("asistente.db"));
    std::unique_ptr<Db> conexion_asistente;
    const Caso casos[] = {
        {"gestión de artículos",
         [](Teclado& t) {
             auto* g = t.w().ventanas().open_articulos_manager();
             for (QPushButton* b : g->findChildren<QPushButton*>())
                 if (b->text() == "Nuevo Artículo") return b;
             return static_cast<QPushButton*>(nullptr);
         }},
        {"asistente del primer arranque",
         [&db_asistente, &conexion_asistente](Teclado& t) {
             _crear_bd_vacia(db_asistente);
             conexion_asistente = std::make_unique<Db>(db_asistente);
             auto* a = new AsistenteInicial(*conexion_asistente, t.m->prompts);
             a->setAttribute(Qt::WA_DeleteOnClose);
             a->show();
             return a->cancelar_button;
         }},
        {"nueva compra",
         [](Teclado& t) {
             auto* c = qobject_cast<NuevaCompraWindow*>(t.w().ventanas().open_nueva_compra());
             return c->nuevo_proveedor_button;
         }},
    };
    for (const Caso& c : casos) {
        QPushButton* b = c.boton(*this);
        ASSERT_NE(b, nullptr) << c.ventana;
        QApplication::setActiveWindow(b->window());
        b->setFocus();
        QSignalSpy pulsado(b, &QPushButton::clicked);
        QTest::keyClick(b, Qt::Key_Return);
        EXPECT_EQ(pulsado.count(), 1) << c.ventana;
        // A window that asks before closing (the wizard) and is told No stays: it goes here,
        // or it would outlive the prompts and the connection it borrows.
        for (QWidget* v : QApplication::topLevelWidgets())
            if (v != m->w.get() && v->isVisible() && !v->close()) delete v;
        m->prompts.limpiar();
    }
}

// Dark, red and blue buttons all show which one has the keyboard.
TEST(FocoVisible, TheFocusedButtonHasARingOnEveryButtonStyle) {
    const QColor anillo(QString::fromLatin1(COLOR_FOCO));
    for (const char* estilo : {"", "danger", "control", "accent"}) {
        QWidget ventana;
        ventana.setStyleSheet(hoja_de_estilos(paleta_por_defecto()));
        auto* b = boton(QStringLiteral("Guardar"), QString::fromLatin1(estilo), &ventana);
        auto* otro = boton(QStringLiteral("Otro"), {}, &ventana);
        otro->move(0, 60);
        ventana.resize(300, 120);
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
        auto borde = [b] {
            const QImage img = b->grab().toImage();
            return img.pixelColor(0, img.height() / 2);
        };
        otro->setFocus();
        EXPECT_NE(borde(), anillo) << estilo;
        const QSize antes = b->sizeHint();
        b->setFocus();
        ASSERT_TRUE(b->hasFocus());
        EXPECT_EQ(borde(), anillo) << estilo;
        EXPECT_EQ(b->sizeHint(), antes) << estilo;  // the ring does not make the button jump
    }
}

TEST_F(Teclado, TabbingIntoAListSelectsItsCurrentRowSoEnterEditsIt) {
    auto* g = qobject_cast<ArticulosManagerWindow*>(w().ventanas().open_articulos_manager());
    QApplication::setActiveWindow(g);
    g->busqueda->setFocus();
    QTest::keyClick(g->busqueda, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), g->lista);
    EXPECT_EQ(g->fila_actual(), 0);
    QTest::keyClick(g->lista, Qt::Key_Down);
    EXPECT_EQ(g->fila_actual(), 1);  // Down moves on from the first row, not onto it
    QTest::keyClick(g->lista, Qt::Key_Return);
    EXPECT_NE(abierta<ArticuloFormWindow>(g), nullptr);
    EXPECT_EQ(m->prompts.ultima(), nullptr);  // no "Selección requerida"
}

namespace {
struct CompraConTeclado : Teclado {
    NuevaCompraWindow* c = nullptr;
    void abrir() {
        c = qobject_cast<NuevaCompraWindow*>(w().ventanas().open_nueva_compra());
        QApplication::setActiveWindow(c);
        c->buscar_entry->setFocus();
    }
};
}  // namespace

// A barcode typed or scanned into "Código / Descripción" adds its article, as at the counter.
TEST_F(CompraConTeclado, AScannedBarcodeAddsItsArticle) {
    abrir();
    QTest::keyClicks(c->buscar_entry, "7790002");
    c->costo_entry->setText("80");
    c->agregar_button->click();
    EXPECT_EQ(m->prompts.ultima(), nullptr);
    ASSERT_EQ(c->lineas().size(), 1u);
    EXPECT_EQ(c->lineas()[0].descripcion, "Arroz largo fino");
}

TEST_F(CompraConTeclado, EscapeWithLinesAsksBeforeThrowingThemAway) {
    abrir();
    QTest::keyClick(c->buscar_entry, Qt::Key_Escape);  // nothing typed: closes at once
    EXPECT_FALSE(c->isVisible());
    EXPECT_EQ(m->prompts.ultima(), nullptr);

    abrir();
    QTest::keyClicks(c->buscar_entry, "7790001");
    c->costo_entry->setText("100");
    c->agregar_button->click();
    ASSERT_EQ(c->lineas().size(), 1u);
    m->prompts.responder(false);
    QTest::keyClick(c->buscar_entry, Qt::Key_Escape);
    ASSERT_NE(m->prompts.ultima(), nullptr);
    EXPECT_EQ(m->prompts.ultima()->titulo, "Descartar compra");
    EXPECT_TRUE(m->prompts.ultima()->defecto_no);  // a stray Enter keeps the purchase
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->lineas().size(), 1u);
    m->prompts.responder(true);
    QTest::keyClick(c->buscar_entry, Qt::Key_Escape);
    EXPECT_FALSE(c->isVisible());
}
