// Scale stickers scanned at the counter, and the settings tab that describes them.
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "mostrador.h"
#include "pantalla_configuracion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

// One cart row as text, in column order: row number, internal code, name, quantity, unit price,
// line total.
QStringList fila(const QAbstractItemView* lista, int i) { return textos_fila(lista, i); }

// As the scanner does it: the digits typed into the barcode field, then Enter.
void escanear(POSApplication& w, const QString& codigo) {
    // Key events go straight to this field whatever has the focus, and add to the text already
    // there, so each scan counts on the one before having left the field empty.
    QTest::keyClicks(ui(w).barcode_entry, codigo);
    QTest::keyClick(ui(w).barcode_entry, Qt::Key_Return);
}

// A key already stored is overwritten, so the last write wins: a test can turn the scale off with
// "0" after the fixture wrote "1".
void guardar_en_base(TiendaTemporal& t, const QString& clave, const QString& valor) {
    escribir_sql(t.db(),
                 "INSERT INTO configuracion (clave, valor) VALUES (?, ?) "
                 "ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor",
                 {clave, valor});
}

// A delicatessen: cheese by its short internal code, ham by a zero-padded one, and a
// pan dulce whose own barcode happens to look like a scale sticker.
void fiambreria(TiendaTemporal& t) {
    // 20 is the stock and 9500 the "Lista 2" price; tests below count on both.
    t.agregar_articulo("7790000000017", "123", "Queso Cremoso", 8999.99, 20, 9500.0);
    // The code is stored with its zeros, as the sticker prints it, while the cheese's 123 has to
    // be found from 00123.
    t.agregar_articulo("7790000000024", "00777", "Jamón Cocido", 12000.0, 10);
    t.agregar_articulo("2000123012551", "PAN", "Pan Dulce", 3500.0, 10);  // 20 00123 01255 1
    t.agregar_cajero("Ana", "1111", "cajero");
}

// The counter is built by the first call to w(), not in SetUp, so a test can first choose the
// settings it starts with. Once m exists, a new ajustes has no effect until m.reset() and another
// w().
struct Balanza : ::testing::Test {
    std::unique_ptr<Mostrador> m;
    // Extra settings for the shop; left empty, the scale runs on its defaults.
    std::function<void(TiendaTemporal&)> ajustes;

    POSApplication& w() {
        if (!m) {
            m = std::make_unique<Mostrador>([this](TiendaTemporal& t) {
                fiambreria(t);
                guardar_en_base(t, "balanza_activa", "1");  // the shop has a scale
                // Runs last, so that a test's own value replaces the "1" just written.
                if (ajustes) ajustes(t);
            });
            m->w->show();
            // EXPECT rather than ASSERT, because ASSERT returns nothing and would not compile in a
            // function that returns a reference.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
        }
        return *m->w;
    }
    // Uses m unchecked: w() must have been called before.
    ScriptedPrompts& prompts() { return m->prompts; }
    // Call it before the first w(). decimales says how many of the printed digits are cents: with
    // 0, 04560 is $ 4560. It is captured by value because the hook runs after this method has
    // returned.
    void en_modo_precio(int decimales) {
        ajustes = [decimales](TiendaTemporal& t) {
            guardar_en_base(t, "balanza_modo", "precio");
            guardar_en_base(t, "balanza_decimales_precio", QString::number(decimales));
        };
    }
};

}  // namespace

TEST_F(Balanza, WeightStickerAddsTheWeighedLineAtTheActiveList) {
    ui(w()).price_list_combo->setCurrentText("Lista 2");
    ui(w()).qty_entry->setText("3");  // the sticker carries the quantity
    escanear(w(), "2100123012558");   // 21 00123 01255 8: 1.255 kg of the cheese
    // 01255 grams are 1.255 kg, and 1.255 × 9500.00 = 11922.50. The 3 typed as quantity is
    // ignored, and the field goes back to 1 for the next article.
    ASSERT_EQ(filas_de(ui(w()).cart_tree), 1);
    EXPECT_EQ(fila(ui(w()).cart_tree, 0),
              QStringList({"1", "123", "Queso Cremoso", "1.255", "$ 9500.00", "$ 11922.50"}));
    EXPECT_EQ(ui(w()).total_value->text(), "$ 11922.50");
    EXPECT_EQ(ui(w()).barcode_entry->text(), "");
    EXPECT_EQ(ui(w()).qty_entry->text(), "1");
    EXPECT_TRUE(prompts().llamadas.empty());

    escanear(w(), "2000777007507");  // zero-padded code as printed: 0.750 kg of ham
    // 00750 grams at 12000 make $ 9000. The ham was given no second price, so it goes at its first
    // one; the quantity cell drops the final zero.
    EXPECT_EQ(fila(ui(w()).cart_tree, 1),
              QStringList({"2", "00777", "Jamón Cocido", "0.75", "$ 12000.00", "$ 9000.00"}));
}

TEST_F(Balanza, ExactBarcodeWinsThenBadCheckDigitAndUnknownPluSaySo) {
    escanear(w(), "2000123012551");  // a real article's barcode
    ASSERT_EQ(filas_de(ui(w()).cart_tree), 1);
    EXPECT_EQ(fila(ui(w()).cart_tree, 0)[2], "Pan Dulce");
    EXPECT_EQ(fila(ui(w()).cart_tree, 0)[3], "1");

    // Same digits as the pan dulce but for the last. The first twelve, weighted 1 and 3 in turn,
    // add up to 39, so the check digit has to be 1; with 2 the code is no sticker and gets the
    // ordinary message.
    escanear(w(), "2000123012552");
    ASSERT_NE(prompts().ultima(), nullptr);
    EXPECT_EQ(prompts().ultima()->titulo, "No Encontrado");
    EXPECT_EQ(prompts().ultima()->texto, "No se encontró ningún artículo con el código: '2000123012552'");

    escanear(w(), "2099999010006");  // 20 99999 01000 6
    EXPECT_EQ(prompts().ultima()->tipo, "warning");
    EXPECT_EQ(prompts().ultima()->titulo, "Artículo de Balanza");
    EXPECT_EQ(prompts().ultima()->texto,
              "La etiqueta de balanza es del PLU '99999', pero ningún artículo tiene ese código interno.\n"
              "Cargalo en Artículos con código 99999.");
    // A refused sticker still empties the field, ready for the next scan, and adds no line.
    EXPECT_EQ(ui(w()).barcode_entry->text(), "");
    EXPECT_EQ(filas_de(ui(w()).cart_tree), 1);

    // Turned off, a sticker is just an unknown code.
    ajustes = [](TiendaTemporal& t) { guardar_en_base(t, "balanza_activa", "0"); };
    // Drops the counter with its cart and prompts; the next w() builds a new shop with the scale
    // off.
    m.reset();
    escanear(w(), "2100123012558");
    EXPECT_EQ(prompts().ultima()->titulo, "No Encontrado");
    EXPECT_EQ(filas_de(ui(w()).cart_tree), 0);
}

TEST_F(Balanza, TwoPriceStickersChargeThePrintedPricesAndTheTicketShowsTheWeight) {
    // Must come before the first w(), which reads the hook.
    en_modo_precio(0);
    escanear(w(), "2000123045603");  // $ 4560 of cheese at 8999.99/kg: 0.507 kg
    escanear(w(), "2000123032108");  // $ 3210
    ASSERT_EQ(filas_de(ui(w()).cart_tree), 1);
    // 4560 / 8999.99 gives 0.507 kg and 3210 / 8999.99 gives 0.357 kg, 0.864 kg together.
    // Multiplying that back would charge $ 7775.99, so the line has to keep the sum of the printed
    // prices, 4560 + 3210 = 7770.
    EXPECT_EQ(fila(ui(w()).cart_tree, 0),
              QStringList({"1", "123", "Queso Cremoso", "0.864", "$ 8999.99", "$ 7770.00"}));
    EXPECT_EQ(ui(w()).total_value->text(), "$ 7770.00");

    w().fijar_sesion(Cajero{1, "Ana", "cajero"}, abrir_caja(w().conn(), 1, 0.0));
    const auto venta = w().save_sale_to_db(Pago{7770, 0, 0, 0, "Efectivo"});
    ASSERT_TRUE(venta);
    EXPECT_DOUBLE_EQ(w().conn().scalar("SELECT total FROM ventas").toDouble(), 7770.0);
    EXPECT_DOUBLE_EQ(w().conn().scalar("SELECT cantidad FROM detalle_ventas").toDouble(), 0.864);
    // Stock goes down by the weight worked out from the prices, not by one unit per sticker.
    EXPECT_DOUBLE_EQ(w().conn().scalar("SELECT stock FROM articulos WHERE codigo = '123'").toDouble(), 20 - 0.864);

    const auto txt = w().generar_ticket_txt(*venta);
    ASSERT_TRUE(txt);
    QFile f(*txt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString ticket = QString::fromUtf8(f.readAll());
    // A ticket line is 42 characters wide: 13 for the name, 22 for the figures, and the 7 left
    // over are spaces between them.
    EXPECT_TRUE(
        ticket.contains(QStringLiteral("Queso Cremoso") + QString(42 - 22 - 13, ' ') + "0.864 8999.99  7770.00"))
        << ticket.toStdString();
}

TEST_F(Balanza, ChangedLayoutInSettingsIsReadAtTheCounter) {
    ajustes = [](TiendaTemporal& t) {
        guardar_en_base(t, "balanza_prefijos", "98");
        guardar_en_base(t, "balanza_largo_plu", "4");
    };
    escanear(w(), "2100123012558");  // the default layout no longer applies
    EXPECT_EQ(prompts().ultima()->titulo, "No Encontrado");
    // Prefix 2, PLU 4, value 5 and check digit 1 make 12 of the 13 digits. The one left over, the
    // 3 after the PLU, belongs to neither PLU nor weight.
    escanear(w(), "9800123012550");  // 98 0012 3 01255 0: PLU 0012, 1.255 kg
    EXPECT_EQ(prompts().ultima()->titulo, "Artículo de Balanza");
    // A PLU with leading zeros is offered in both forms, since an article may be stored either
    // way.
    EXPECT_EQ(prompts().ultima()->texto,
              "La etiqueta de balanza es del PLU '0012', pero ningún artículo tiene ese código interno.\n"
              "Cargalo en Artículos con código 0012 o 12.");
}

TEST_F(Balanza, SettingsTabDecodesASampleLiveAndSavesForTheCounter) {
    // Called only to build the counter: m is null until then.
    w();
    m->iniciar_sesion("Sofía", "supervisor");
    auto* v = qobject_cast<ConfiguracionWindow*>(w().ventanas().open_configuracion(TAB_BALANZA));
    ASSERT_NE(v, nullptr);
    const auto c = ui(*v);
    EXPECT_EQ(v->notebook->tabText(TAB_BALANZA), "  Balanza  ");
    EXPECT_EQ(v->notebook->currentIndex(), TAB_BALANZA);
    EXPECT_TRUE(c.balanza_activa_check->isChecked());
    EXPECT_EQ(c.balanza_prefijos_entry->text(), "20-29");
    EXPECT_EQ(c.balanza_largo_plu_entry->text(), "5");
    EXPECT_EQ(c.balanza_modo_combo->currentText(), "Peso en gramos");
    EXPECT_EQ(c.balanza_digitos_valor_entry->text(), "5");
    EXPECT_TRUE(c.balanza_verificar_check->isChecked());

    QTest::keyClicks(c.balanza_prueba_entry, "2000123012551");
    EXPECT_EQ(c.balanza_prueba_label->text(), "PLU 00123 · Peso 1,255 kg");
    c.balanza_modo_combo->setCurrentIndex(1);  // the owner tries price mode on the same sticker
    // The same 01255 is now read with two decimals, as no other number of them was stored.
    EXPECT_EQ(c.balanza_prueba_label->text(), "PLU 00123 · Precio 12.55");
    c.balanza_largo_plu_entry->setText("9");
    EXPECT_EQ(c.balanza_prueba_label->text(), "El largo del PLU debe ser un número entero de 1 a 6.");

    // A refused value stores nothing and puts the focus back on its field.
    QTest::keyClick(c.balanza_largo_plu_entry, Qt::Key_Return);
    EXPECT_EQ(prompts().ultima()->titulo, "Balanza");
    EXPECT_EQ(v->focusWidget(), c.balanza_largo_plu_entry);
    // Price mode was valid, yet it is not stored either: one bad field holds back the whole tab.
    EXPECT_TRUE(w().conn().scalar("SELECT valor FROM configuracion WHERE clave = 'balanza_modo'").isNull());

    c.balanza_largo_plu_entry->setText("5");
    c.balanza_prefijos_entry->setText("21");
    QTest::keyClick(c.balanza_prefijos_entry, Qt::Key_Return);
    EXPECT_EQ(prompts().ultima()->texto, "Configuración de balanza actualizada.");
    // Enter in the prefix field saves the other fields too, the mode among them.
    EXPECT_EQ(w().conn().scalar("SELECT valor FROM configuracion WHERE clave = 'balanza_modo'").toString(), "precio");
    v->close();

    // The counter follows at once: prefix 20 is no longer a sticker, 21 is, in price mode.
    escanear(w(), "2000777012556");
    EXPECT_EQ(prompts().ultima()->titulo, "No Encontrado");
    escanear(w(), "2100777012553");  // 21 00777 01255 3: $ 12.55 of ham
    ASSERT_EQ(filas_de(ui(w()).cart_tree), 1);
    // At three decimals $ 12.55 of ham is 0.001 kg, which would come to $ 12.00; the printed price
    // is what counts.
    EXPECT_EQ(fila(ui(w()).cart_tree, 0)[5], "$ 12.55");
}
