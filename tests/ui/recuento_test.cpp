// Artículos → "Recuento de inventario" with the keyboard alone: a department counted by
// scanning (units, "N*code", a scale sticker), a sale during the count, a correction, the
// differences printed and exported, and their application.
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/catalogo/movimientos_stock.h"
#include "core/catalogo/recuentos.h"
#include "core/ventas/ventas.h"
#include "mostrador.h"
#include "ui/catalogo/recuento_window.h"
#include "ui/reportes/diferencias_inventario_window.h"
#include "ui/reportes/movimientos_stock_window.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

// Runs an inventory count from the first scan to the corrected stock and its reports, checking the
// windows, the questions asked, the printed and exported files and the database. Each test gets a
// fresh temporary store with four articles in two departments, a supervisor and a cashier, and
// signs one of them in before opening a window. Answers to dialogs are queued in m.prompts before
// the action that asks for them, in the order the questions come. Other tills are played by a
// second connection or by calling the core functions directly, so the window has to pick up
// changes it did not make.
struct RecuentoVentana : ::testing::Test {
    // Declared before m because members are initialised in order: the lambda given to m stores the
    // ids here, and if these came after it their = 0 would wipe them.
    int beto = 0, ana = 0;
    Mostrador m{[this](TiendaTemporal& t) {
        escribir_sql(t.db(), "INSERT INTO departamentos (nombre) VALUES ('Almacén'), ('Fiambrería')");
        t.agregar_articulo("7790001", "YER", "Yerba", 100.0, 10.0, 0, 0, 60.0);
        t.agregar_articulo("7790002", "ARR", "Arroz", 50.0, 4.0, 0, 0, 30.0);
        // The code is made of digits so that a scale sticker can carry it: in 2000123012551, 00123
        // is the article and 01255 the weight, 1.255 kg.
        t.agregar_articulo("7790003", "00123", "Queso", 9000.0, 2.0, 0, 0, 5000.0);
        t.agregar_articulo("7790009", "VIN", "Vino", 900.0, 6.0, 0, 0, 500.0);
        // The wine belongs to Almacén too, so a count of that department covers three articles and
        // a test that scans only two leaves one uncounted.
        escribir_sql(t.db(),
                     "UPDATE articulos SET departamento_id = (SELECT id FROM departamentos WHERE nombre = 'Almacén') "
                     "WHERE codigo IN ('YER', 'ARR', 'VIN')");
        escribir_sql(t.db(),
                     "UPDATE articulos SET departamento_id = (SELECT id FROM departamentos WHERE nombre = "
                     "'Fiambrería') WHERE codigo = '00123'");
        escribir_sql(t.db(), "INSERT INTO configuracion (clave, valor) VALUES ('balanza_activa', '1')");
        beto = t.agregar_cajero("Beto", "2222", ROL_SUPERVISOR);
        ana = t.agregar_cajero("Ana", "1111", ROL_CAJERO);
    }};
    Db& db() { return m.w->conn(); }
    // Read from the table and not from a window, so it shows what was really saved.
    double stock(const char* codigo) {
        return db().scalar("SELECT stock FROM articulos WHERE codigo = ?", {QString::fromUtf8(codigo)}).toDouble();
    }
    // Null when the window did not open or is of another type, which is why callers assert on it
    // before going on.
    RecuentoWindow* abrir() { return qobject_cast<RecuentoWindow*>(m.w->ventanas().open_recuento()); }
    // Types the code and presses Return, as a keyboard scanner does. The keys go in at the cursor
    // without clearing the field, so a run of scans also relies on the window making room for the
    // next code after each one, refused ones included.
    void escanear(RecuentoWindow& v, const QString& texto) {
        auto* codigo = hijo<QLineEdit>(v, "codigo");
        QTest::keyClicks(codigo, texto);
        QTest::keyClick(codigo, Qt::Key_Return);
    }
    // Another till sells while the count is open.
    void vender_en_otra_caja(const char* codigo, double cantidad) {
        // A connection of its own to the same database file, closed on return, so the sale goes
        // past everything the window holds in memory.
        Db otra(m.tienda.db_path());
        // The result is dereferenced unchecked below, so the code must be that of an existing
        // article.
        const auto a = buscar_articulo_por_codigo(otra, QString::fromUtf8(codigo));
        VentaEnCurso v;
        v.carrito.agregar(*a, cantidad, a->precio_unitario);
        registrar_venta(otra, {}, v, abrir_caja(otra, ana, 0.0), Pago{0.0, 0.0, 0.0, 0.0, {}});
    }
    // One text per line, code then counted/expected, such as "YER 5/10". The window's order is
    // kept, so comparing the lists checks the order as well as the figures.
    QStringList lineas(RecuentoWindow& v) {
        QStringList r;
        for (const LineaRecuento& l : v.lineas())
            r << QStringLiteral("%1 %2/%3").arg(l.codigo).arg(l.contado).arg(l.esperado);
        return r;
    }
};

}  // namespace

TEST_F(RecuentoVentana, ADepartmentCountedByScanningWithASaleDuringIt) {
    // No cash session is passed: counting stock does not need an open till.
    m.w->fijar_sesion(Cajero{beto, "Beto", ROL_SUPERVISOR}, std::nullopt);
    m.w->show();
    RecuentoWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    EXPECT_FALSE(hijo<QLineEdit>(*v, "codigo")->isEnabled()) << "nothing to count before a count is open";

    // "Un departamento", "Almacén" (the first by name), then the button: all from the keyboard.
    auto* alcance = hijo<QComboBox>(*v, "alcance");
    EXPECT_TRUE(alcance->hasFocus());
    QTest::keyClick(alcance, Qt::Key_Down);
    EXPECT_EQ(hijo<QComboBox>(*v, "filtro")->currentText(), "Almacén");
    // Two Tabs go from the scope past the department to the button. Keys are sent to whichever
    // widget has the focus, so a new field between these in the tab order breaks the steps.
    QTest::keyClick(v->focusWidget(), Qt::Key_Tab);
    QTest::keyClick(v->focusWidget(), Qt::Key_Tab);
    QTest::keyClick(v->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(v->recuento_actual());
    EXPECT_TRUE(hijo<QLineEdit>(*v, "codigo")->hasFocus()) << "ready to scan";

    escanear(*v, "7790001");
    escanear(*v, "7790001");
    // A quantity adds to what was counted before: 1 + 1 + 3 = 5.
    escanear(*v, "3*7790001");
    vender_en_otra_caja("YER", 2);  // after its count began: not a difference
    escanear(*v, "7790002");
    // Yerba still expects 10 although 2 were just sold: its expected stock was settled when its
    // count began.
    EXPECT_EQ(lineas(*v), QStringList({"ARR 1/4", "YER 5/10"})) << "the last counted first";
    EXPECT_EQ(hijo<QLabel>(*v, "ultimo")->text(), "Arroz — contado: 1 · esperado: 4 · diferencia: -3");
    EXPECT_TRUE(hijo<QLabel>(*v, "totales")->text().endsWith("Sin contar: 1")) << "the wine; said as it is counted";

    // Outside the department, or unknown: said, and nothing counted.
    escanear(*v, "2000123012551");  // a scale sticker of the cheese, 1.255 kg: Fiambrería
    EXPECT_TRUE(m.prompts.ultima()->texto.contains("no es de este recuento"))
        << m.prompts.ultima()->texto.toStdString();
    escanear(*v, "999");
    EXPECT_EQ(m.prompts.ultima()->texto, "No hay un artículo con el código «999».");
    EXPECT_EQ(v->lineas().size(), 2u);

    // A correction of the selected line (the arroz, on top) from the keyboard: F3 and the number.
    m.prompts.responder(3.0);
    QTest::keyClick(hijo<QLineEdit>(*v, "codigo"), Qt::Key_F3);
    // The correction replaces the count, so 1 becomes 3; adding would have given 4.
    EXPECT_EQ(lineas(*v), QStringList({"ARR 3/4", "YER 5/10"}));

    // Printed and exported before it is applied.
    v->imprimir();
    // The fake system keeps the path of what was sent to print, so the page can be read back as a
    // file.
    ASSERT_EQ(m.os.impresos.size(), 1);
    QFile impreso(m.os.impresos.front());
    ASSERT_TRUE(impreso.open(QIODevice::ReadOnly));
    const QString pagina = QString::fromUtf8(impreso.readAll());
    EXPECT_TRUE(pagina.contains("Departamento Almacén")) << pagina.toStdString();
    EXPECT_TRUE(pagina.contains("Yerba")) << pagina.toStdString();
    QTemporaryDir dir;
    m.prompts.responder(dir.filePath("recuento.csv"));
    v->exportar();
    QFile csv(dir.filePath("recuento.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString exportado = QString::fromUtf8(csv.readAll());
    // 5 counted less 10 expected is -5, and at a cost of 60.00 that is -300.00.
    EXPECT_TRUE(exportado.contains("YER;Yerba;5;10;-5;60.00;-300.00;no")) << exportado.toStdString();

    // F10: the wine nobody counted is set to 0, the differences are confirmed, and applied.
    m.prompts.responder(false);  // "Ponerlo en 0"
    m.prompts.responder(true);   // apply
    // Forgets the questions asked so far but not the answers just queued, so that llamadas[0] is
    // the first question F10 asks.
    m.prompts.limpiar();
    QTest::keyClick(hijo<QLineEdit>(*v, "codigo"), Qt::Key_F10);
    ASSERT_GE(m.prompts.llamadas.size(), 2u);
    // 6 bottles at a cost of 500.00 make the 3000.00.
    EXPECT_EQ(m.prompts.llamadas[0].texto,
              "Queda 1 artículo del recuento sin contar (su stock vale $ 3000.00 al costo).\n\n¿Qué hacemos con él?");
    // The shortage at cost is yerba 5 × 60 = 300, arroz 1 × 30 = 30 and wine 6 × 500 = 3000, in
    // all 3330.
    EXPECT_EQ(m.prompts.llamadas[1].texto,
              "Se va a corregir el stock de 3 artículo(s): faltante $ 3330.00, sobrante $ 0.00 al costo.\n\n"
              "¿Aplicar el recuento al stock?");
    // The difference is applied to the stock of the moment. Writing the counted 5 instead would
    // bring back the 2 units sold during the count.
    EXPECT_DOUBLE_EQ(stock("YER"), 8 - 5) << "8 after the sale, 5 missing";
    EXPECT_DOUBLE_EQ(stock("ARR"), 3);
    EXPECT_DOUBLE_EQ(stock("VIN"), 0);
    EXPECT_DOUBLE_EQ(stock("00123"), 2) << "another department";
    EXPECT_FALSE(v->recuento_actual()) << "no open count left";

    // The article's history tells every step.
    QStringList causas;
    const int yerba = db().scalar("SELECT id FROM articulos WHERE codigo = 'YER'").toInt();
    // The period is wide enough to hold today whenever the test runs.
    for (const MovimientoStock& mv : historial_stock(db(), yerba, QDate(2000, 1, 1), QDate(2100, 1, 1)))
        causas << QStringLiteral("%1 %2").arg(mv.causa).arg(mv.cantidad);
    // The movements add up to the stock left: 10 - 2 - 5 = 3.
    EXPECT_EQ(causas, QStringList({"saldo_inicial 10", "venta -2", "recuento -5"}));
}

TEST_F(RecuentoVentana, ACashierCountsButASupervisorOpensAndApplies) {
    m.w->fijar_sesion(Cajero{ana, "Ana", ROL_CAJERO}, std::nullopt);
    RecuentoWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    // Opening a count asks a cashier for a supervisor; a cancelled request must leave no count
    // open.
    m.prompts.cancelar();
    EXPECT_FALSE(v->abrir_nuevo());
    EXPECT_FALSE(v->recuento_actual());
    // The supervisor's answer is a pair, the id and the code that person was added with.
    m.prompts.responder(QVariantList{beto, "2222"});
    ASSERT_TRUE(v->abrir_nuevo());
    escanear(*v, "7790009");
    EXPECT_EQ(lineas(*v), QStringList({"VIN 1/6"})) << "scanning needs nobody";

    // Another till counting the same count shows up at the next look.
    contar(db(), *v->recuento_actual(), db().scalar("SELECT id FROM articulos WHERE codigo = 'ARR'").toInt(), 4);
    v->revisar_cambios();  // what its timer does every few seconds
    EXPECT_EQ(lineas(*v), QStringList({"ARR 4/4", "VIN 1/6"}));
    // A scan here after one of another till's brings that one too.
    contar(db(), *v->recuento_actual(), db().scalar("SELECT id FROM articulos WHERE codigo = 'YER'").toInt(), 2);
    escanear(*v, "7790009");
    // No revisar_cambios() came before this, so the scan itself reloaded the lines. The wine goes
    // back to the top because it was counted last.
    EXPECT_EQ(lineas(*v), QStringList({"VIN 2/6", "YER 2/10", "ARR 4/4"}));

    m.prompts.responder(true);  // leave the uncounted as they are
    m.prompts.responder(true);  // apply
    m.prompts.cancelar();       // no supervisor
    // Refused at the last of three questions, so neither stock nor count may have changed yet. The
    // next attempt asks all three again, hence the three new answers.
    EXPECT_FALSE(v->aplicar());
    EXPECT_DOUBLE_EQ(stock("VIN"), 6);
    EXPECT_TRUE(v->recuento_actual()) << "still open";
    m.prompts.responder(true);
    m.prompts.responder(true);
    m.prompts.responder(QVariantList{beto, "2222"});
    EXPECT_TRUE(v->aplicar());
    EXPECT_DOUBLE_EQ(stock("VIN"), 2);
    EXPECT_DOUBLE_EQ(stock("YER"), 2);
    EXPECT_DOUBLE_EQ(stock("00123"), 2) << "left as it was";
    const auto evento = db().registro("SELECT cajero, aprobo FROM auditoria WHERE accion = 'recuento_aplicado'");
    ASSERT_TRUE(evento);
    // The record keeps both people: who was signed in and who approved.
    EXPECT_EQ(evento->texto("cajero"), "Ana");
    EXPECT_EQ(evento->texto("aprobo"), "Beto");
}

// Reportes → "Movimientos de stock" and "Diferencias de inventario" after a count was applied.
TEST_F(RecuentoVentana, TheReportsShowTheHistoryAndTheDifferences) {
    m.w->fijar_sesion(Cajero{beto, "Beto", ROL_SUPERVISOR}, std::nullopt);
    const auto id = [&](const char* codigo) {
        return db().scalar("SELECT id FROM articulos WHERE codigo = ?", {QString::fromUtf8(codigo)}).toInt();
    };
    // Sold before the count opens, so here the sale is part of the expected stock: 10 - 1 = 9, and
    // 7 counted gives -2.
    vender_en_otra_caja("YER", 1);
    const int r = abrir_recuento(db(), AlcanceRecuento::todos);
    contar(db(), r, id("YER"), 7);
    contar(db(), r, id("ARR"), 5);
    contar(db(), r, id("VIN"), 6);
    aplicar_recuento(db(), r, SinContar::a_cero);  // the cheese (2 kg) nobody counted

    auto* mov = qobject_cast<MovimientosStockWindow*>(m.w->ventanas().open_movimientos_stock());
    ASSERT_NE(mov, nullptr);
    auto* codigo = hijo<QLineEdit>(*mov, "codigo");
    QTest::keyClicks(codigo, "7790001");
    QTest::keyClick(codigo, Qt::Key_Return);
    QStringList filas;
    for (const MovimientoStock& mv : mov->movimientos())
        filas
            << QStringLiteral("%1 %2 → %3").arg(nombre_causa_stock(mv.causa)).arg(mv.cantidad).arg(mv.stock_resultante);
    EXPECT_EQ(filas, QStringList({"Saldo inicial 10 → 10", "Venta -1 → 9", "Recuento -2 → 7"}));
    EXPECT_TRUE(hijo<QLabel>(*mov, "pie")->text().contains("Stock al terminar: 7"))
        << hijo<QLabel>(*mov, "pie")->text().toStdString();
    // One cause only, and a period that starts after the opening balance.
    hijo<QComboBox>(*mov, "causa")->setCurrentIndex(hijo<QComboBox>(*mov, "causa")->findData("recuento"));
    ASSERT_TRUE(mov->cargar());
    EXPECT_EQ(mov->movimientos().size(), 1u);
    // The year 2000 is before any movement of this store, so the list is empty and the opening
    // stock is 0. The cause filter is still on.
    hijo<QLineEdit>(*mov, "desde")->setText("01/01/2000");
    hijo<QLineEdit>(*mov, "hasta")->setText("31/12/2000");
    ASSERT_TRUE(mov->cargar());
    EXPECT_TRUE(mov->movimientos().empty());
    EXPECT_TRUE(hijo<QLabel>(*mov, "pie")->text().contains("Stock al comenzar: 0"));

    auto* dif = qobject_cast<DiferenciasInventarioWindow*>(m.w->ventanas().open_diferencias_inventario());
    ASSERT_NE(dif, nullptr);
    QStringList diferencias;
    for (const LineaRecuento& l : dif->diferencias())
        diferencias << QStringLiteral("%1 %2 %3").arg(l.codigo).arg(l.diferencia()).arg(l.valor());
    // Ordered by value at cost: 2 × 5000 and 2 × 60 lost, then 1 × 30 gained. The wine, 6 counted
    // of 6, has no difference and is left out.
    EXPECT_EQ(diferencias, QStringList({"00123 -2 -10000", "YER -2 -120", "ARR 1 30"})) << "the largest loss first";
    EXPECT_TRUE(hijo<QLabel>(*dif, "pie")->text().contains("3 artículo(s) con diferencia"));
    QTemporaryDir dir;
    m.prompts.responder(dir.filePath("dif"));
    dif->exportar();
    QFile csv(dir.filePath("dif.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "the extension is added";
    const QString texto = QString::fromUtf8(csv.readAll());
    // Expected comes before counted here, 2 and then 0, the reverse of the count window's own
    // export.
    EXPECT_TRUE(texto.contains("00123;Queso;2;0;-2;5000.00;-10000.00;sí")) << texto.toStdString();
}

// A count applied at another till closes here too: the window says so and counts no more into it.
TEST_F(RecuentoVentana, ACountClosedAtAnotherTillIsSaid) {
    m.w->fijar_sesion(Cajero{beto, "Beto", ROL_SUPERVISOR}, std::nullopt);
    const int otro = abrir_recuento(db(), AlcanceRecuento::departamento,
                                    db().scalar("SELECT id FROM departamentos WHERE nombre = 'Fiambrería'").toInt());
    // Two counts are now open, and the window takes up this one, opened last.
    const int r = abrir_recuento(db(), AlcanceRecuento::todos);
    RecuentoWindow* v = abrir();
    ASSERT_NE(v, nullptr);
    v->show();
    ASSERT_EQ(v->recuento_actual(), r) << "the open count is taken up";
    {
        Db otra(m.tienda.db_path());
        // Nothing was counted and the uncounted are left alone, so this only closes the count.
        aplicar_recuento(otra, r, SinContar::dejar);
    }
    v->revisar_cambios();
    EXPECT_FALSE(v->recuento_actual()) << "scans do not slip into the other open count (" << otro << ")";
    // The remaining count is offered but not selected: whoever scans must choose it, or goods
    // would be counted into the wrong one.
    EXPECT_EQ(hijo<QComboBox>(*v, "recuento")->count(), 1) << "it is there to be chosen";
    EXPECT_EQ(hijo<QLabel>(*v, "ultimo")->text(),
              QStringLiteral("El recuento %1 ya no está abierto: se cerró en otra caja.").arg(r));
    EXPECT_FALSE(hijo<QLineEdit>(*v, "codigo")->isEnabled());
}
