// Figures as an Argentine owner types and reads them: the decimal comma in every amount and
// quantity field, and chart scales that keep their first digits.
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/caja/caja.h"
#include "core/caja/sesion_caja.h"
#include "core/personas/cuentacorriente.h"
#include "mostrador.h"
#include "ui/caja/caja_view.h"
#include "ui/catalogo/articulos_view.h"
#include "ui/compras/compras_view.h"
#include "ui/comun/campo_numero.h"
#include "ui/mostrador/cobrar_venta_dialog.h"
#include "ui/personas/cuentacorriente_view.h"
#include "ui/reportes/reportes_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

using namespace pos;
using namespace pos::test;

namespace {

struct ComaDecimal : ::testing::Test {
    std::unique_ptr<Mostrador> m;
    int cien = 0;
    void SetUp() override {
        m = std::make_unique<Mostrador>([this](TiendaTemporal& t) {
            cien = t.agregar_articulo("7790100", "CIEN", "Artículo de cien", 100.0, 5.0, 0, 0, 60.0);
            escribir_sql(t.db(),
                         "INSERT INTO clientes (id, nombre, condicion_iva) VALUES (2, 'Vecino', 'Consumidor Final')");
            t.agregar_cajero("Ana", "1111", "supervisor");
        });
        m->w->fijar_sesion(Cajero{1, "Ana", "supervisor"}, abrir_caja(db(), 1, 0.0));
        m->w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m->w.get()));
    }
    Db& db() { return m->w->conn(); }
    double leer(const char* sql) { return db().scalar(QString::fromUtf8(sql)).toDouble(); }
    // What a user does in a field: empties it and types.
    static void tipear(QLineEdit* campo, const char* texto) {
        campo->setFocus();
        campo->selectAll();
        QTest::keyClick(campo, Qt::Key_Backspace);
        QTest::keyClicks(campo, QString::fromUtf8(texto));
    }
};

}  // namespace

// Each case types an amount with a decimal comma into a window's field, lets the window act
// on it as a user would (Enter or its button) and reads what was stored or shown.
TEST_F(ComaDecimal, EveryAmountAndQuantityFieldReadsTheCommaAsTheDecimalPoint) {
    struct Caso {
        const char* campo;
        const char* tecleado;
        std::function<QString(ComaDecimal&, const char*)> usar;  // the figure the window kept
        const char* esperado;
    };
    const Caso casos[] = {
        {"Porcentaje del cambio masivo", "10,5",
         [](ComaDecimal& t, const char* x) {
             auto* g = qobject_cast<ArticulosManagerWindow*>(t.m->w->ventanas().open_articulos_manager());
             g->precios_button->click();
             auto* v = abierta<ActualizarPrecioMasivoWindow>(g);
             tipear(v->porcentaje_entry, x);
             t.m->prompts.responder(true);
             QTest::keyClick(v->porcentaje_entry, Qt::Key_Return);
             g->close();
             return QString::number(t.leer("SELECT precio_unitario FROM articulos WHERE codigo = 'CIEN'"), 'f', 2);
         },
         "110.50"},
        {"Precio Venta del artículo", "2500,50",
         [](ComaDecimal& t, const char* x) {
             auto* g = qobject_cast<ArticulosManagerWindow*>(t.m->w->ventanas().open_articulos_manager());
             g->seleccionar_fila(0);
             auto* f = qobject_cast<ArticuloFormWindow*>(g->open_edit_form());
             tipear(f->precio_entry, x);
             f->guardar_button->click();
             g->close();
             return QString::number(t.leer("SELECT precio_unitario FROM articulos WHERE codigo = 'CIEN'"), 'f', 2);
         },
         "2500.50"},
        {"Cantidad y costo de una compra", "1,5",
         [](ComaDecimal& t, const char* x) {
             auto* c = qobject_cast<NuevaCompraWindow*>(t.m->w->ventanas().open_nueva_compra());
             QTest::keyClicks(c->buscar_entry, "7790100");
             tipear(c->cantidad_entry, x);
             tipear(c->costo_entry, "62,75");
             c->agregar_button->click();
             const QString r = c->lineas().empty() ? QStringLiteral("sin línea")
                                                   : fmt_cantidad(c->lineas()[0].cantidad) + " x " +
                                                         fmt_2dec(c->lineas()[0].precio_costo);
             t.m->prompts.responder(true);  // discard the purchase on closing
             c->close();
             return r;
         },
         "1.5 x 62.75"},
        {"Efectivo declarado al cerrar la caja", "0,25",
         [](ComaDecimal& t, const char* x) {
             auto* c = qobject_cast<CierreCajaWindow*>(t.m->w->open_cierre_caja());
             tipear(c->declarado_entry, x);
             const QString r = c->diferencia_label->text();
             c->close();
             return r;
         },
         "Diferencia: +$ 0.25  (Sobrante)"},
        {"Cantidad a vender en el mostrador", "0,5",
         [](ComaDecimal& t, const char* x) {
             tipear(ui(*t.m->w).qty_entry, x);
             tipear(ui(*t.m->w).barcode_entry, "7790100");
             QTest::keyClick(ui(*t.m->w).barcode_entry, Qt::Key_Return);
             return fmt_2dec(t.m->w->venta().totales().total);
         },
         "1250.25"},
        {"Efectivo recibido al cobrar", "3800,50",
         [](ComaDecimal& t, const char* x) {
             ui(*t.m->w).qty_entry->setText("1");
             ui(*t.m->w).barcode_entry->setText("7790100");
             t.m->w->search_and_add_item();
             auto* d = qobject_cast<CobrarVentaDialog*>(t.m->w->process_payment());
             tipear(d->efectivo_entry, x);
             const QString vuelto = d->vuelto_label->text();
             d->close();
             return vuelto;
         },
         "$ 49.75"},
    };
    for (const Caso& c : casos) {
        m->prompts.limpiar();
        EXPECT_EQ(c.usar(*this, c.tecleado), QString::fromUtf8(c.esperado)) << c.campo;
        for (const auto& llamada : m->prompts.llamadas)
            EXPECT_NE(llamada.tipo, "error") << c.campo << ": " << llamada.texto.toStdString();
    }
}

// The account payment box took "3000,50" for a typing slip; it is three thousand pesos and fifty cents.
TEST(PagoDeCuenta, TheBoxTakesADecimalCommaTypedAndConfirmedWithEnter) {
    TiendaTemporal tienda;
    ScriptedPrompts prompts;
    en_una_unidad(tienda.db(), [&] { registrar_movimiento(tienda.db(), TIPO_CLIENTE, 1, "Venta TF-1", 5000.0); });
    SesionCaja sesion;
    const int ana = tienda.agregar_cajero("Ana", "1111", ROL_CAJERO);
    sesion.iniciar(*obtener_cajero(tienda.db(), ana));
    sesion.usar_caja(abrir_caja(tienda.db(), ana, 0.0));
    CuentaCorrienteWindow w(nullptr, tienda.db(), prompts, TIPO_CLIENTE, 1, "Vecino", Paleta{}, QStringLiteral("$"),
                            &sesion);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    auto* d = qobject_cast<RegistrarPagoDialog*>(w.registrar_pago());
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->importe_entry, "3000,50");  // replaces the selected balance
    EXPECT_EQ(d->importe_entry->text(), "3000.50");
    QTest::keyClick(d->importe_entry, Qt::Key_Return);
    EXPECT_TRUE(prompts.llamadas.empty()) << prompts.ultima()->texto.toStdString();
    EXPECT_EQ(w.saldo_label->text(), "Saldo: $ 1999.50");
}

// A character that cannot go into a number is refused and the field says why; nothing is
// dropped without a word. A comma where a point already is counts as a second separator.
TEST(CampoNumerico, RefusesWhatIsNoNumberAndSaysSo) {
    struct Caso {
        const char* tecleado;
        const char* queda;
        bool aviso;
    };
    const Caso casos[] = {
        {"2500,50", "2500.50", false}, {"12.5", "12.5", false}, {",5", ".5", false}, {"1,2,3", "1.23", true},
        {"12a", "12", true},           {"1.5,", "1.5", true},   {"-3", "3", true},   {"1 000", "1000", true},
    };
    for (const Caso& c : casos) {
        QWidget ventana;
        auto* campo = new QLineEdit(&ventana);
        filtrar_decimal(campo);
        ventana.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
        QToolTip::hideText();
        QTest::keyClicks(campo, QString::fromUtf8(c.tecleado));
        EXPECT_EQ(campo->text(), QString::fromUtf8(c.queda)) << c.tecleado;
        EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == QString::fromUtf8(AVISO_SOLO_NUMEROS), c.aviso)
            << c.tecleado;
    }
}

// Peso amounts are wider than the chart's usual margin: the scale moved right until every label
// fits whole, where "117.764,70" once read "17.764,70".
TEST(GraficoVentasUi, ScaleLabelsAreWholeAtAnyAmount) {
    const QFontMetrics fm(GraficoVentas::fuente_escala());
    for (double mejor_dia : {250.0, 9720.80, 117764.70, 640110.46, 12345678.90}) {
        GraficoVentas g(QColor("#1A365D"));
        g.resize(700, 300);
        g.set_dias({{"01/05", mejor_dia / 3}, {"02/05", mejor_dia}});
        const GraficoBarras geo = g.geometria();
        ASSERT_EQ(geo.escalas.size(), 3u);
        EXPECT_EQ(geo.escalas[2].texto, fmt_money_ar(mejor_dia));
        for (const auto& e : geo.escalas) {
            // The label is drawn right-aligned in [0, margen - 5): it must fit that box.
            EXPECT_LE(fm.horizontalAdvance(e.texto), geo.margen - 5) << e.texto.toStdString();
        }
        for (const auto& b : geo.barras) EXPECT_GT(b.x0, geo.margen) << mejor_dia;
        // Small amounts keep the usual margin.
        if (mejor_dia < 1000) {
            EXPECT_EQ(geo.margen, 45);
        }
    }
}
