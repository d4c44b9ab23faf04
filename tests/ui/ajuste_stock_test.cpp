// Artículos → "Ajuste de stock" with the keyboard alone: scan, quantity, reason, F10; a
// cashier's adjustment waits for a supervisor.
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "mostrador.h"
#include "ui/catalogo/ajuste_stock_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

struct AjusteStock : ::testing::Test {
    int beto = 0, ana = 0;
    Mostrador m{[this](TiendaTemporal& t) {
        t.agregar_articulo("7790001", "YER", "Yerba", 100.0, 10.0);
        beto = t.agregar_cajero("Beto", "2222", ROL_SUPERVISOR);
        ana = t.agregar_cajero("Ana", "1111", ROL_CAJERO);
    }};
    double stock() { return m.w->conn().scalar("SELECT stock FROM articulos WHERE codigo = 'YER'").toDouble(); }
    AjusteStockWindow* abrir() { return qobject_cast<AjusteStockWindow*>(m.w->ventanas().open_ajuste_stock()); }
};

}  // namespace

TEST_F(AjusteStock, ScanQuantityReasonAndF10) {
    m.w->fijar_sesion(Cajero{beto, "Beto", ROL_SUPERVISOR}, std::nullopt);
    m.w->show();
    AjusteStockWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    auto* codigo = hijo<QLineEdit>(*v, "codigo");
    QTest::keyClicks(codigo, "7790001");
    QTest::keyClick(codigo, Qt::Key_Return);
    EXPECT_EQ(hijo<QLabel>(*v, "articulo")->text(), "Yerba — stock: 10");
    auto* cantidad = hijo<QLineEdit>(*v, "cantidad");
    QTest::keyClicks(cantidad, "2,5");
    QTest::keyClick(cantidad, Qt::Key_F10);  // "Quitar" and "Rotura" are the first choices
    EXPECT_DOUBLE_EQ(stock(), 7.5);
    EXPECT_EQ(m.prompts.ultima()->texto, "Stock de Yerba: queda 7.5.");
    EXPECT_EQ(m.w->conn().scalar("SELECT motivo FROM movimientos_stock WHERE causa = 'ajuste'").toString(), "Rotura");
    EXPECT_TRUE(codigo->text().isEmpty()) << "ready for the next article";

    // "Otro" needs its own words.
    codigo->setText("YER");
    hijo<QComboBox>(*v, "motivo")->setCurrentText("Otro");
    hijo<QComboBox>(*v, "sentido")->setCurrentIndex(1);  // Agregar
    cantidad->setText("1");
    EXPECT_FALSE(v->registrar());
    EXPECT_EQ(m.prompts.ultima()->texto, "Contá qué pasó en el detalle.");
    hijo<QLineEdit>(*v, "detalle")->setText("apareció en el depósito");
    EXPECT_TRUE(v->registrar());
    EXPECT_DOUBLE_EQ(stock(), 8.5);
    EXPECT_EQ(m.w->conn().scalar("SELECT motivo FROM movimientos_stock ORDER BY id DESC LIMIT 1").toString(),
              "Otro: apareció en el depósito");
}

TEST_F(AjusteStock, ACashiersAdjustmentWaitsForASupervisor) {
    m.w->fijar_sesion(Cajero{ana, "Ana", ROL_CAJERO}, std::nullopt);
    AjusteStockWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    hijo<QLineEdit>(*v, "codigo")->setText("YER");
    hijo<QLineEdit>(*v, "cantidad")->setText("1");
    m.prompts.cancelar();
    EXPECT_FALSE(v->registrar());
    EXPECT_DOUBLE_EQ(stock(), 10.0);
    m.prompts.responder(QVariantList{beto, "2222"});
    EXPECT_TRUE(v->registrar());
    EXPECT_DOUBLE_EQ(stock(), 9.0);
    const auto evento = m.w->conn().registro("SELECT cajero, aprobo FROM auditoria WHERE accion = 'ajuste_stock'");
    ASSERT_TRUE(evento);
    EXPECT_EQ(evento->texto("cajero"), "Ana");
    EXPECT_EQ(evento->texto("aprobo"), "Beto");
}
