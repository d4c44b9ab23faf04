// Configuración → "Medios de pago": the list, a new card with its plans from the form, and what
// the window refuses with its reason.
#include "core/ventas/medios_pago.h"
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/reportes/reportes.h"
#include "core/ventas/ventas.h"
#include "mostrador.h"
#include "ui/configuracion/medio_pago_form_window.h"
#include "ui/configuracion/medios_pago_window.h"
#include "ui/reportes/ventas_por_medio_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

// Each test gets its own shop with the payment methods it is created with, and opens the window
// through the application's window manager.
struct MediosPagoVentana : ::testing::Test {
    Mostrador m;
    MediosPagoWindow* abrir() { return qobject_cast<MediosPagoWindow*>(m.w->ventanas().open_medios_pago()); }
    // Names in the order the model holds them, so a position here is also the row to select.
    QStringList nombres(MediosPagoWindow& v) {
        QStringList r;
        for (const MedioPago& x : v.modelo->filas()) r << x.nombre;
        return r;
    }
    // Gives -1 when the name is not listed. Callers use the result as a row or an index directly,
    // so the name must be there.
    int fila_de(MediosPagoWindow& v, const QString& nombre) { return static_cast<int>(nombres(v).indexOf(nombre)); }
};

}  // namespace

TEST_F(MediosPagoVentana, ANewCardWithItsPlans) {
    MediosPagoWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    // Six methods at rows 0 to 5, which is why the new card is expected at row 6.
    EXPECT_EQ(nombres(*v), QStringList({"Efectivo", "Débito", "Crédito", "Transferencia", "QR", "Cuenta corriente"}));

    auto* f = qobject_cast<MedioPagoFormWindow*>(v->open_new_form());
    ASSERT_NE(f, nullptr);
    f->nombre_entry->setText("Naranja X");
    // Chosen by the value stored with the entry, not by its label or position, so rewording or
    // reordering the list does not affect it.
    f->tipo_combo->setCurrentIndex(f->tipo_combo->findData("credito"));
    f->referencia_check->setChecked(true);
    f->agregar_plan(1, 0);
    f->agregar_plan(3, 0);
    // Row 1, column 1 is the surcharge of the second plan, the one with 3 instalments. "12,5" must
    // be stored as 12.5.
    f->planes_tabla->item(1, 1)->setText("12,5");  // a comma, as it is typed here
    ASSERT_TRUE(f->save_item());
    ASSERT_EQ(fila_de(*v, "Naranja X"), 6) << "the list reloads with it last";
    // A copy and not a reference: the model can reload its rows later, and the id is still needed
    // at the end of the test.
    const MedioPago naranja = v->modelo->filas()[6];
    ASSERT_EQ(naranja.planes.size(), 2u);
    EXPECT_DOUBLE_EQ(naranja.planes[1].recargo, 12.5);
    EXPECT_TRUE(naranja.pide_referencia);

    // A plan whose instalments are not a number is said, with nothing stored.
    v->seleccionar_fila(6);
    auto* g = qobject_cast<MedioPagoFormWindow*>(v->open_edit_form());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->planes_tabla->rowCount(), 2);
    g->agregar_plan();
    // Row 2 counted from zero is the "fila 3" of the message, which counts as the user does.
    g->planes_tabla->item(2, 0)->setText("seis");
    EXPECT_FALSE(g->save_item());
    EXPECT_EQ(m.prompts.ultima()->texto, "El plan de la fila 3 necesita las cuotas (un número entero) y su recargo.");
    // A repeated name, from the core's check, puts the focus back on the name.
    g->quitar_plan();
    // Typed in lower case although the existing method is "Débito", so the check for repeated
    // names must ignore case.
    g->nombre_entry->setText("débito");
    EXPECT_FALSE(g->save_item());
    EXPECT_EQ(m.prompts.ultima()->texto, "Ya hay un medio de pago llamado «débito».");
    // Read from the database and not from the form, which still holds the rejected name.
    EXPECT_EQ(medio_pago(m.w->conn(), naranja.id)->nombre, "Naranja X");
}

TEST_F(MediosPagoVentana, CashStaysAndAUsedMethodIsOnlyDeactivated) {
    MediosPagoWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    // Cash: its kind and its being offered cannot change, and it is never deleted.
    v->seleccionar_fila(fila_de(*v, "Efectivo"));
    auto* f = qobject_cast<MedioPagoFormWindow*>(v->open_edit_form());
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->tipo_combo->isEnabled());
    EXPECT_FALSE(f->activo_check->isEnabled());
    f->close();
    v->delete_item();
    EXPECT_EQ(m.prompts.ultima()->texto, "«Efectivo» siempre está disponible: no se puede eliminar.");

    // A method a sale was paid with: the reason before any question, then deactivated instead.
    const int qr = v->modelo->filas()[fila_de(*v, "QR")].id;
    // The sale and its payment are written straight to the tables, with only the columns this test
    // needs. max(id) ties the payment to the sale just inserted.
    escribir_sql(m.w->conn(), "INSERT INTO ventas (tipo_comprobante, total) VALUES ('TICKET', 100)");
    escribir_sql(m.w->conn(),
                 "INSERT INTO pagos_venta (venta_id, medio_id, importe) VALUES ((SELECT max(id) FROM ventas), ?, 100)",
                 {qr});
    // Those rows were written behind the window's back, so the list is reloaded before selecting
    // and deleting.
    v->load_data();
    v->seleccionar_fila(fila_de(*v, "QR"));
    m.prompts.limpiar();
    v->delete_item();
    // The single call is the refusal. A confirmation asked first would make it two.
    ASSERT_EQ(m.prompts.llamadas.size(), 1u) << "no question first";
    EXPECT_TRUE(m.prompts.llamadas[0].texto.contains("desactivalo"));
    auto* g = qobject_cast<MedioPagoFormWindow*>(v->open_edit_form());
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->tipo_combo->isEnabled()) << "its sales were counted by its kind";
    g->activo_check->setChecked(false);
    ASSERT_TRUE(g->save_item());
    // The method is still found by its id, so it was switched off and not removed.
    EXPECT_FALSE(medio_pago(m.w->conn(), qr)->activo);
}

// Reportes → "Ventas por medio de pago" from the keyboard: this month at first, one method and
// one of its plans, and the export.
TEST_F(MediosPagoVentana, TheReportByWayNarrowsAndExports) {
    Db& db = m.w->conn();
    int ana = 0;
    en_una_unidad(db, [&] { ana = insertar_cajero(db, "Ana", "1111", ROL_CAJERO); });
    const int caja = abrir_caja(db, ana, 0.0);
    escribir_sql(db,
                 "INSERT INTO articulos (codigo, codigo_barras, descripcion, precio_unitario, stock) VALUES "
                 "('A', '1', 'Arroz', 100, 50)");
    // Looks up an option by its full name, plan included, as in "Crédito 3 cuotas". An unknown
    // name gives an empty option instead of failing here.
    const auto opcion = [&](const char* nombre) {
        for (const OpcionPago& o : opciones_de_pago(listar_medios_pago(db, true)))
            if (o.nombre() == QString::fromUtf8(nombre)) return o;
        return OpcionPago{};
    };
    // Three sales of one article at 100, differing only in how they are paid. The surcharge comes
    // from the chosen plan through calcular_cobro, so the amounts checked below are not written by
    // hand.
    for (const char* via : {"Débito", "Crédito 3 cuotas", "Crédito 6 cuotas"}) {
        VentaEnCurso v;
        v.carrito.agregar(*buscar_articulo_por_codigo(db, "A"), 1, 100.0);
        Pago p;
        p.lineas = calcular_cobro(100, {{opcion(via), 100, "1"}}, opcion("Efectivo"), 0).lineas;
        registrar_venta(db, {}, v, caja, p);
    }

    m.w->show();
    auto* r = qobject_cast<VentasPorMedioWindow*>(m.w->ventanas().open_ventas_por_medio());
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(r));
    // The range starts on the first day of the current month, so the sales just registered fall
    // inside it.
    EXPECT_EQ(r->desde->text(), fmt_fecha(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1)));
    // One row per method and plan: the two credit sales stay apart because their instalments
    // differ.
    ASSERT_EQ(r->filas().size(), 3u);
    // 328 is the 300 sold plus 28 of surcharges. The 3-instalment sale carries 10 of them, as the
    // export shows, and the other two sales the remaining 18.
    EXPECT_EQ(r->pie->text(), "Total: $ 328,00 · Tarjetas: $ 328,00 · Recargos incluidos: $ 28,00");
    EXPECT_FALSE(r->plan->isEnabled()) << "all methods: no plan to choose";

    r->medio->setFocus();
    QTest::keyClick(r->medio, Qt::Key_Down);  // Efectivo
    QTest::keyClick(r->medio, Qt::Key_Down);  // Débito
    QTest::keyClick(r->medio, Qt::Key_Down);  // Crédito
    EXPECT_EQ(r->medio->currentText(), "Crédito");
    EXPECT_TRUE(r->plan->isEnabled());
    // Tab reaches the plan list only because choosing a single method enabled it; a disabled field
    // is skipped.
    QTest::keyClick(r->medio, Qt::Key_Tab);
    ASSERT_TRUE(r->plan->hasFocus());
    QTest::keyClick(r->plan, Qt::Key_Down);
    QTest::keyClick(r->plan, Qt::Key_Down);
    EXPECT_EQ(r->plan->currentText(), "3 cuotas");
    // Return runs the report again with both filters, which leaves one row of the three.
    QTest::keyClick(r->plan, Qt::Key_Return);
    ASSERT_EQ(r->filas().size(), 1u);
    EXPECT_EQ(r->filas()[0].nombre, "Crédito 3 cuotas");
    EXPECT_DOUBLE_EQ(r->filas()[0].total, 110.0);

    QTemporaryDir dir;
    // Given without an extension, so the export has to add .csv both to the file and to the path
    // it announces.
    const QString ruta = QDir(dir.path()).filePath("por_medio");
    m.prompts.responder(ruta);
    r->exportar();
    EXPECT_EQ(m.prompts.ultima()->texto, "Ventas por medio de pago exportadas a:\n" + ruta + ".csv");
    QFile f(ruta + ".csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte: BOM, CR LF line ends, and amounts with a decimal point and no
    // currency sign, unlike the window's "$ 328,00". Only the row left by the filters is exported.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF"
                                      "medio;ventas;notas_credito;importe;recargo;total\r\n"
                                      "Crédito 3 cuotas;1;0;100.00;10.00;110.00\r\n"));
    r->close();
}
