// The counter as a cashier uses it, scanner in one hand and mouse in the other: every scan
// lands in the barcode field, and the keyboard alone reaches everything.
#include "mostrador.h"
#include "ui/arranque/first_run.h"
#include "ui/caja/caja_view.h"
#include "ui/personas/clientes_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

struct Foco : ::testing::Test {
    Mostrador m{[](TiendaTemporal& t) {
        t.agregar_articulo("7790001112223", "ARR", "Arroz largo fino", 1000.0, 50.0);
        escribir_sql(
            t.db(),
            "INSERT INTO clientes (id, nombre, cuit) VALUES (2, 'Ana Pérez', '20-1'), (3, 'Beto Gómez', '20-2')");
    }};
    POSApplication& w = *m.w;
    void SetUp() override {
        w.resize(1100, 700);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QApplication::setActiveWindow(&w);
        ui(w).barcode_entry->setFocus();
    }
    QPushButton* boton(const QString& texto) {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == texto) return b;
        ADD_FAILURE() << "no button " << texto.toStdString();
        return nullptr;
    }
};

}  // namespace

// After a click on any of the counter's buttons or lists, the next scan still reaches the
// barcode field: they take the mouse, not the keyboard.
TEST_F(Foco, AClickOnTheCountersButtonsNeverTakesTheScan) {
    for (const char* texto : {"Cliente Ocasional", "Historial", "[F5] Ver Precio"}) {
        QPushButton* b = boton(QString::fromUtf8(texto));
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->focusPolicy() & Qt::ClickFocus) << texto;
        EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus) << texto << ": the keyboard still reaches it";
    }
    for (QPushButton* b : ui(w).department_buttons) EXPECT_FALSE(b->focusPolicy() & Qt::ClickFocus);
    EXPECT_FALSE(ui(w).price_list_combo->focusPolicy() & Qt::ClickFocus);
    EXPECT_FALSE(ui(w).voucher_type_combo->focusPolicy() & Qt::ClickFocus);
    EXPECT_TRUE(ui(w).qty_entry->focusPolicy() & Qt::ClickFocus);  // typed into on purpose

    QTest::mouseClick(boton("Cliente Ocasional"), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), ui(w).barcode_entry);
    QTest::keyClicks(QApplication::focusWidget(), "7790001112223");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.venta().carrito.lineas().size(), 1u);
}

// A whole EAN-13 is readable in the barcode field at the counter's default size, and the
// entry row still fits in it.
TEST_F(Foco, TheBarcodeFieldShowsAWholeEan13AtTheDefaultSize) {
    QLineEdit* campo = ui(w).barcode_entry;
    const int texto = QFontMetrics(campo->font()).horizontalAdvance(QStringLiteral("7790001112223"));
    EXPECT_GE(campo->width(), texto + 12) << "field " << campo->width() << " px, code " << texto << " px";
    EXPECT_LE(w.minimumSizeHint().width(), 1100);
    EXPECT_EQ(w.width(), 1100);
}

TEST_F(Foco, CustomerPickerTakesTheFirstMatchWithEnterAndMovesWithTheArrows) {
    auto* d = qobject_cast<BuscarClienteDialog*>(w.open_buscar_cliente());
    ASSERT_NE(d, nullptr);
    QApplication::setActiveWindow(d);
    QTest::keyClicks(d->buscar_entry, "20-");
    ASSERT_EQ(filas_de(d->lista), 2);
    EXPECT_EQ(d->lista->currentIndex().row(), 0);
    QTest::keyClick(d->buscar_entry, Qt::Key_Down);  // into the list, still on the first
    QTest::keyClick(d->lista, Qt::Key_Down);         // then the second
    QTest::keyClick(d->lista, Qt::Key_Return);
    EXPECT_EQ(w.venta().cliente().nombre, "Beto Gómez");

    d = qobject_cast<BuscarClienteDialog*>(w.open_buscar_cliente());
    QTest::keyClicks(d->buscar_entry, "Ana");
    QTest::keyClick(d->buscar_entry, Qt::Key_Return);
    EXPECT_EQ(w.venta().cliente().nombre, "Ana Pérez");
    EXPECT_FALSE(m.prompts.hubo("warning", "Selección"));
}

// The PIN fields of the wizard and the cashier form show "*"; the login's display keeps its dots.
TEST_F(Foco, PinFieldsShowAsterisks) {
    CajeroFormWindow form(&w, w.contexto(), std::nullopt);
    for (QLineEdit* e : {form.pin_entry, form.pin2_entry}) {
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        EXPECT_EQ(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), '*');
    }
    AsistenteInicial asistente(m.tienda.db(), m.prompts);
    for (QLineEdit* e : {asistente.pin_entry, asistente.pin2_entry})
        EXPECT_EQ(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), '*');
}

// 1.255 kg at 12 000.00 is charged 15 060.00: the cart shows the grams so the line adds up.
TEST_F(Foco, AWeighedQuantityIsShownWithItsGrams) {
    ui(w).qty_entry->setText("1.255");
    ui(w).barcode_entry->setText("ARR");
    w.search_and_add_item();
    ASSERT_EQ(filas_de(ui(w).cart_tree), 1);
    EXPECT_EQ(textos_fila(ui(w).cart_tree, 0)[3], "1.255");
    EXPECT_EQ(textos_fila(ui(w).cart_tree, 0)[5], "$ 1255.00");
}
