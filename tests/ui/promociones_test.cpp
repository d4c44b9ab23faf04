// Promotions on the counter (each saving under its line, the totals, a promoted way of payment),
// Artículos → "Promociones" with its trial cart, and Reportes → "Ventas por promoción".
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/caja/sesion_caja.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/promociones_datos.h"
#include "mostrador.h"
#include "ui/catalogo/promocion_form_window.h"
#include "ui/catalogo/promociones_window.h"
#include "ui/mostrador/cobrar_venta_dialog.h"
#include "ui/reportes/ventas_por_promocion_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

struct PromocionesMostrador : ::testing::Test {
    Mostrador m{[](TiendaTemporal& t) {
        t.agregar_articulo("100", "GAS", "Gaseosa", 100.0, 50.0, 0, 0, 60.0);
        t.agregar_articulo("200", "PAN", "Pan lactal", 250.0, 50.0, 0, 0, 150.0);
        t.agregar_cajero("Ana", "1111", "cajero");
    }};
    POSApplication& w = *m.w;

    void SetUp() override { w.fijar_sesion(Cajero{1, "Ana", "cajero"}, abrir_caja(w.conn(), 1, 0.0)); }
    int promocion(const char* nombre, TipoPromocion tipo, std::vector<int> articulos, int n, int paga, double pct = 0,
                  std::optional<int> medio = std::nullopt) {
        Promocion p;
        p.nombre = QString::fromUtf8(nombre);
        p.tipo = tipo;
        p.alcance = articulos.empty() ? AlcancePromocion::todos : AlcancePromocion::articulos;
        p.articulos = std::move(articulos);
        p.cantidad = n;
        p.paga = paga;
        p.porcentaje = pct;
        p.medio_id = medio;
        return guardar_promocion(w.conn(), p);
    }
    int articulo(const char* codigo) {
        return w.conn().scalar("SELECT id FROM articulos WHERE codigo = ?", {QString::fromUtf8(codigo)}).toInt();
    }
    int medio(TipoMedioPago tipo) {
        for (const MedioPago& x : listar_medios_pago(w.conn()))
            if (x.tipo == tipo) return x.id;
        return 0;
    }
    void escanear(const char* codigo, int unidades = 1) {
        ui(w).qty_entry->setText(QString::number(unidades));
        ui(w).barcode_entry->setText(QString::fromUtf8(codigo));
        w.search_and_add_item();
    }
    QString descripcion(int fila) { return textos_fila(ui(w).cart_tree, fila).value(2); }
    QLabel* ahorro_en_totales() { return w.findChild<QLabel*>("promociones_value"); }
};

// The saving shows under the line it falls on, and moves to whichever line it falls on as the
// cart changes; the totals say what the promotions take off.
TEST_F(PromocionesMostrador, EachSavingShowsUnderItsLineAndInTheTotals) {
    promocion("2x1 Gaseosas", TipoPromocion::lleva_paga, {articulo("GAS")}, 2, 1);
    w.show();
    escanear("100");
    EXPECT_EQ(descripcion(0), "Gaseosa");
    EXPECT_FALSE(ahorro_en_totales()->isVisible());
    escanear("200");
    escanear("100");  // the second unit: the line above changes
    EXPECT_EQ(descripcion(0), "Gaseosa\n    2x1 Gaseosas  − $ 100.00");
    EXPECT_EQ(descripcion(1), "Pan lactal");
    EXPECT_TRUE(ahorro_en_totales()->isVisible());
    EXPECT_EQ(ahorro_en_totales()->text(), "- $ 100.00");
    EXPECT_EQ(ui(w).subtotal_value->text(), "$ 450.00");
    EXPECT_EQ(ui(w).total_value->text(), "$ 350.00");

    // A 10 % discount applies after the promotions.
    m.prompts.responder(10.0);
    w.apply_discount();
    EXPECT_EQ(ui(w).adjust_value->text(), "- $ 35.00");
    EXPECT_EQ(ui(w).total_value->text(), "$ 315.00");
}

// A 2x1 over two articles: the second one's scan changes the first line too, and each line shows
// its share of what goes free.
TEST_F(PromocionesMostrador, AMixedTwoForOneShowsItsShareUnderEachLine) {
    promocion("2x1 Panificados", TipoPromocion::lleva_paga, {articulo("GAS"), articulo("PAN")}, 2, 1);
    escanear("200");
    EXPECT_EQ(descripcion(0), "Pan lactal");
    escanear("100");  // 100 goes free, shared 250:100
    EXPECT_EQ(descripcion(0), "Pan lactal\n    2x1 Panificados  − $ 71.43");
    EXPECT_EQ(descripcion(1), "Gaseosa\n    2x1 Panificados  − $ 28.57");
    EXPECT_EQ(ui(w).total_value->text(), "$ 250.00");
    // A row with a saving under it is taller than one without.
    EXPECT_GT(ui(w).cart_tree->sizeHintForIndex(ui(w).cart_tree->model()->index(0, 2)).height(),
              ui(w).cart_tree->sizeHintForIndex(ui(w).cart_tree->model()->index(0, 1)).height());
}

// A sale put aside and taken back gets the promotions as a scanned one does.
TEST_F(PromocionesMostrador, ASaleTakenBackFromWaitingGetsThePromotions) {
    escanear("100", 2);
    m.prompts.responder(QStringLiteral("Señora"));
    w.poner_en_espera();
    ASSERT_TRUE(w.venta().carrito.vacio());
    promocion("2x1 Gaseosas", TipoPromocion::lleva_paga, {articulo("GAS")}, 2, 1);
    const int id = w.conn().scalar("SELECT MAX(id) FROM ventas_en_espera").toInt();
    ASSERT_TRUE(w.retomar_venta_en_espera(id));
    EXPECT_EQ(descripcion(0), "Gaseosa\n    2x1 Gaseosas  − $ 100.00");
    EXPECT_EQ(ui(w).total_value->text(), "$ 100.00");
}

// A promotion saved while the counter waits runs from the next sale's first scan.
TEST_F(PromocionesMostrador, APromotionSavedMeanwhileRunsFromTheNextSale) {
    escanear("100", 2);
    EXPECT_EQ(ui(w).total_value->text(), "$ 200.00");
    promocion("2x1 Gaseosas", TipoPromocion::lleva_paga, {articulo("GAS")}, 2, 1);
    w.new_sale();
    escanear("100", 2);
    EXPECT_EQ(ui(w).total_value->text(), "$ 100.00");
}

// Paying part with the promoted way: its percentage comes off that part, the chooser says so,
// and the sale keeps what each promotion saved.
TEST_F(PromocionesMostrador, PayingPartWithThePromotedWayTakesItsPercentageOffThatPart) {
    promocion("2x1 Gaseosas", TipoPromocion::lleva_paga, {articulo("GAS")}, 2, 1);
    promocion("10 % con débito", TipoPromocion::porcentaje, {}, 0, 0, 10, medio(TipoMedioPago::debito));
    escanear("100", 2);
    escanear("200");  // 350.00 after the 2x1
    w.show();
    auto* d = qobject_cast<CobrarVentaDialog*>(w.process_payment());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    d->activateWindow();
    QTest::keyClicks(d->efectivo_entry, "150");
    QTest::keyClick(d->efectivo_entry, Qt::Key_F3);
    ASSERT_EQ(d->lineas().size(), 1u);
    const auto& linea = *d->lineas()[0];
    EXPECT_EQ(linea.medio->currentText(), "Débito (promoción −10 %)");
    EXPECT_EQ(linea.importe->text(), "200.00");
    EXPECT_EQ(d->total_label->text(), "$ 330.00");  // 20 off the 200 paid by debit
    QTest::keyClicks(linea.referencia, "4411");
    ASSERT_TRUE(d->run_confirm()) << m.prompts.ultima()->texto.toStdString();
    const int venta = w.conn().scalar("SELECT MAX(id) FROM ventas").toInt();
    EXPECT_DOUBLE_EQ(w.conn().scalar("SELECT total FROM ventas WHERE id = ?", {venta}).toDouble(), 330.0);
    std::vector<double> ahorros;
    for (const AhorroGuardado& a : ahorros_de_venta(w.conn(), venta)) ahorros.push_back(a.ahorro);
    EXPECT_EQ(ahorros, (std::vector<double>{100.0, 20.0}));
}

// ---------------------------------------------------------------- Artículos → "Promociones"

struct VentanaPromociones : PromocionesMostrador {
    PromocionesWindow* abrir() { return qobject_cast<PromocionesWindow*>(w.ventanas().open_promociones()); }
};

// From the keyboard: a 2x1 with its article scanned in, tried in the trial cart before saving;
// the list shows it running today.
TEST_F(VentanaPromociones, ANewTwoForOneTriedBeforeItIsSaved) {
    PromocionesWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    auto* f = qobject_cast<PromocionFormWindow*>(v->open_new_form());
    ASSERT_NE(f, nullptr);
    QTest::keyClicks(f->nombre_entry, "2x1 Gaseosas");
    f->tipo_combo->setCurrentIndex(0);  // Lleva N, paga M
    EXPECT_FALSE(f->precio_entry->isEnabled());
    EXPECT_TRUE(f->paga_spin->isEnabled());
    f->cantidad_spin->setValue(2);
    f->paga_spin->setValue(1);
    QTest::keyClicks(f->articulo_entry, "100");
    QTest::keyClick(f->articulo_entry, Qt::Key_Return);
    ASSERT_EQ(f->articulos_lista->count(), 1);
    EXPECT_EQ(f->articulos_lista->item(0)->text(), "GAS — Gaseosa");

    f->prueba_cantidad->setText("3");
    QTest::keyClicks(f->prueba_codigo, "100");
    QTest::keyClick(f->prueba_codigo, Qt::Key_Return);
    QTest::keyClicks(f->prueba_codigo, "200");
    QTest::keyClick(f->prueba_codigo, Qt::Key_Return);
    ASSERT_EQ(f->prueba_tabla->rowCount(), 2);
    EXPECT_EQ(f->prueba_tabla->item(0, 3)->text(), "- $ 100.00");  // 3 units: one free
    EXPECT_EQ(f->prueba_tabla->item(1, 3)->text(), "");
    EXPECT_EQ(f->prueba_total->text(), "Ahorro: $ 100.00");
    f->paga_spin->setValue(1);
    f->cantidad_spin->setValue(3);  // 3x1 as typed: the trial follows the form
    EXPECT_EQ(f->prueba_total->text(), "Ahorro: $ 200.00");
    f->cantidad_spin->setValue(2);

    ASSERT_TRUE(f->save_item());
    ASSERT_EQ(filas_de(v->findChild<QTreeView*>()), 1);
    const QStringList fila = textos_fila(v->findChild<QTreeView*>(), 0);
    EXPECT_EQ(fila.value(0), "2x1 Gaseosas");
    EXPECT_EQ(fila.value(1), "Lleva 2, paga 1");
    EXPECT_EQ(fila.value(2), "1 artículo");
    EXPECT_EQ(fila.value(3), "Todos los días");
    EXPECT_EQ(fila.value(7), "Activa");
    v->close();
}

// Each Alt key of the form reaches one field (the trial's quantity once shared Alt+D with the
// discount, so the key did nothing).
TEST_F(VentanaPromociones, EachAltKeyOfTheFormIsItsOwn) {
    PromocionesWindow* v = abrir();
    auto* f = qobject_cast<PromocionFormWindow*>(v->open_new_form());
    QStringList letras;
    const auto letra = [&](const QString& texto) {
        const qsizetype i = texto.indexOf(QLatin1Char('&'));
        if (i >= 0 && i + 1 < texto.size()) letras << texto.mid(i + 1, 1).toLower();
    };
    for (const QLabel* l : f->findChildren<QLabel*>())
        if (l->buddy()) letra(l->text());
    for (const QAbstractButton* b : f->findChildren<QAbstractButton*>()) letra(b->text());
    QStringList unicas = letras;
    unicas.removeDuplicates();
    EXPECT_EQ(letras.size(), unicas.size()) << letras.join(' ').toStdString();
    EXPECT_GE(letras.size(), 8);
    f->close();
    v->close();
}

// What the shop's checks refuse puts the focus on the field to mend; dates that cannot be read
// never reach them.
TEST_F(VentanaPromociones, AFormThatMakesNoSenseSaysWhatToMend) {
    PromocionesWindow* v = abrir();
    auto* f = qobject_cast<PromocionFormWindow*>(v->open_new_form());
    f->nombre_entry->setText("Sin artículos");
    EXPECT_FALSE(f->save_item());
    EXPECT_EQ(m.prompts.ultima()->texto, "Elegí los artículos de la promoción.");
    EXPECT_EQ(f->focusWidget(), f->articulo_entry);

    f->alcance_combo->setCurrentIndex(3);  // Todos los artículos
    f->tipo_combo->setCurrentIndex(3);     // Porcentaje
    QTest::keyClicks(f->porcentaje_entry, "20");
    f->desde_entry->setText("31/02/2026");
    EXPECT_FALSE(f->save_item());
    EXPECT_EQ(m.prompts.ultima()->texto,
              "La fecha «desde» no es una fecha válida: escribila como dd/mm/aaaa, o dejala vacía.");
    EXPECT_EQ(f->focusWidget(), f->desde_entry);
    f->desde_entry->setText("21/12/2026");
    f->hasta_entry->setText("20/12/2026");
    EXPECT_FALSE(f->save_item());
    EXPECT_EQ(m.prompts.ultima()->texto, "La fecha «hasta» es anterior a «desde».");
    EXPECT_EQ(f->focusWidget(), f->hasta_entry);
    EXPECT_TRUE(listar_promociones(w.conn()).empty());
    f->close();
    v->close();
}

// "Solo pagando con" a way makes the promotion a percentage off what it covers; the trial says
// what it takes off when all is paid that way.
TEST_F(VentanaPromociones, ChoosingAWayOfPaymentMakesItAPercentage) {
    PromocionesWindow* v = abrir();
    auto* f = qobject_cast<PromocionFormWindow*>(v->open_new_form());
    f->nombre_entry->setText("10 % con débito");
    f->medio_combo->setCurrentIndex(f->medio_combo->findText("Débito"));
    EXPECT_EQ(f->tipo_combo->currentData().toString(), "porcentaje");
    EXPECT_FALSE(f->tipo_combo->isEnabled()) << "a percentage, nothing else";
    f->alcance_combo->setCurrentIndex(3);  // Todos los artículos
    EXPECT_FALSE(f->articulo_entry->isEnabled());
    f->porcentaje_entry->setText("10");
    ASSERT_TRUE(f->probar("100", 1));
    ASSERT_TRUE(f->probar("200", 1));
    EXPECT_EQ(f->prueba_total->text(), "Ahorro: $ 35.00 (pagando todo con Débito)");
    // Supr takes a line out of the trial cart.
    f->prueba_tabla->setCurrentCell(1, 0);
    f->quitar_de_prueba();
    EXPECT_EQ(f->prueba_tabla->rowCount(), 1);
    EXPECT_EQ(f->prueba_total->text(), "Ahorro: $ 10.00 (pagando todo con Débito)");
    ASSERT_TRUE(f->save_item());
    const auto promos = listar_promociones(w.conn());
    ASSERT_EQ(promos.size(), 1u);
    EXPECT_EQ(promos[0].medio_id, medio(TipoMedioPago::debito));
    EXPECT_EQ(textos_fila(v->findChild<QTreeView*>(), 0).value(1), "10 % de descuento pagando con Débito");
    v->close();
}

// A promotion a sale used is not deleted: the list offers to turn it off, and says so once it is.
TEST_F(VentanaPromociones, AUsedPromotionIsTurnedOffInsteadOfDeleted) {
    promocion("2x1 Gaseosas", TipoPromocion::lleva_paga, {articulo("GAS")}, 2, 1);
    const int sin_usar = promocion("3x2 Pan", TipoPromocion::lleva_paga, {articulo("PAN")}, 3, 2);
    escanear("100", 2);
    auto* d = qobject_cast<CobrarVentaDialog*>(w.process_payment());
    ASSERT_TRUE(d && d->run_confirm());
    PromocionesWindow* v = abrir();
    auto* lista = v->findChild<QTreeView*>();
    elegir_fila(lista, 1);  // the 2x1 (the newest first)
    m.prompts.responder(true);
    v->delete_item();
    EXPECT_TRUE(m.prompts.ultima()->texto.contains("¿Desactivarla")) << m.prompts.ultima()->texto.toStdString();
    ASSERT_EQ(listar_promociones(w.conn()).size(), 2u);
    EXPECT_FALSE(listar_promociones(w.conn())[1].activa);
    EXPECT_EQ(textos_fila(lista, 1).value(7), "Inactiva");
    elegir_fila(lista, 1);
    v->delete_item();
    EXPECT_TRUE(m.prompts.ultima()->texto.contains("ya está desactivada"));
    // One no sale used goes, after the question.
    elegir_fila(lista, 0);
    m.prompts.responder(true);
    v->delete_item();
    EXPECT_FALSE(promocion_usada(w.conn(), sin_usar));
    ASSERT_EQ(listar_promociones(w.conn()).size(), 1u);
    EXPECT_EQ(listar_promociones(w.conn())[0].nombre, "2x1 Gaseosas");
    v->close();
}

// ---------------------------------------------------------------- Reportes → "Ventas por promoción"

TEST_F(PromocionesMostrador, TheReportAddsUpWhatEachPromotionSoldAndSavedAndExportsIt) {
    promocion("2x1 Gaseosas", TipoPromocion::lleva_paga, {articulo("GAS")}, 2, 1);
    for (int i = 0; i < 2; ++i) {
        escanear("100", 3);  // 300 at list prices, 200 charged
        escanear("200");
        auto* d = qobject_cast<CobrarVentaDialog*>(w.process_payment());
        ASSERT_TRUE(d && d->run_confirm());
    }
    auto* r = qobject_cast<VentasPorPromocionWindow*>(w.ventanas().open_ventas_por_promocion());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->filas().size(), 1u);
    const VentasPorPromocion& f = r->filas()[0];
    EXPECT_EQ(f.nombre, "2x1 Gaseosas");
    EXPECT_EQ(f.ventas, 2);
    EXPECT_DOUBLE_EQ(f.unidades, 6.0);
    EXPECT_DOUBLE_EQ(f.cobrado, 400.0);
    EXPECT_DOUBLE_EQ(f.ahorro, w.conn().scalar("SELECT SUM(ahorro) FROM ahorros_venta").toDouble());
    EXPECT_DOUBLE_EQ(f.ahorro, 200.0);
    EXPECT_EQ(r->pie->text(), "Ahorro de los clientes: $ 200,00");

    QTemporaryDir dir;
    const QString ruta = QDir(dir.path()).filePath("por_promocion");
    m.prompts.responder(ruta);
    r->exportar();
    QFile csv(ruta + ".csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), QByteArray("\xEF\xBB\xBF"
                                        "promocion;ventas;unidades;cobrado;ahorro;devuelto\r\n"
                                        "2x1 Gaseosas;2;6;400.00;200.00;0.00\r\n"));
    r->close();
}

}  // namespace
