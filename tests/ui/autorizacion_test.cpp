// A cashier's limits at the till: what asks a supervisor's name and PIN on the spot, the box's
// lockout after three wrong PINs, both names in the trail, and the box itself driven as a user.
#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "mostrador.h"
#include "ui/caja/autorizador_de_caja.h"
#include "ui/caja/login_cajero_dialog.h"
#include "ui/caja/movimiento_caja_window.h"
#include "ui/catalogo/articulos_view.h"
#include "ui/mostrador/cobrar_venta_dialog.h"
#include "ui/reportes/auditoria_window.h"
#include "ui/ventas/devolucion_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

struct Autorizacion_ : ::testing::Test {
    int beto = 0;
    int ana = 0;
    Mostrador m{[this](TiendaTemporal& t) {
        beto = t.agregar_cajero("Beto", "2222", ROL_SUPERVISOR);
        ana = t.agregar_cajero("Ana", "1111", ROL_CAJERO);
        t.agregar_articulo("100", "ARR", "Arroz", 100.0, 10.0, 0, 0, 60.0);
    }};
    POSApplication& w = *m.w;

    void como(int id, const char* nombre, const char* rol) {
        w.fijar_sesion(Cajero{id, nombre, rol}, abrir_caja(w.conn(), id, 0.0));
    }
    // The answer the supervisor box gets next.
    void firma(int id, const char* pin) { m.prompts.responder(QVariantList{id, pin}); }
    int supervisores_pedidos() const {
        int n = 0;
        for (const Llamada& l : m.prompts.llamadas) n += l.tipo == "supervisor";
        return n;
    }
    std::vector<Registro> eventos(const char* accion) {
        return w.conn().registros("SELECT cajero, aprobo, detalle FROM auditoria WHERE accion = ? ORDER BY id",
                                  {accion});
    }
    void escanear(const char* codigo) {
        ui(w).barcode_entry->setText(codigo);
        w.search_and_add_item();
    }
};

}  // namespace

// The role decides; a supervisor is never asked, a cashier's approval names both.
TEST_F(Autorizacion_, ACashierAsksASupervisorWhoIsRecordedBesideThem) {
    como(ana, "Ana", ROL_CAJERO);
    AutorizadorDeCaja aut(w.conn(), m.prompts, w.sesion());
    EXPECT_TRUE(aut.autorizar(&w, Accion::vender));
    EXPECT_EQ(supervisores_pedidos(), 0);

    firma(beto, "2222");
    const auto ok = aut.autorizar(&w, Accion::nota_de_credito);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->aprobo, "Beto");
    EXPECT_EQ(m.prompts.supervisores_ofrecidos, QStringList({"Beto"}));  // only supervisors are offered
    EXPECT_TRUE(m.prompts.llamadas.back().texto.contains("Ana pide autorización para una devolución"));
    const auto aprobaciones = eventos("aprobacion");
    ASSERT_EQ(aprobaciones.size(), 1u);
    EXPECT_EQ(aprobaciones[0].texto("cajero"), "Ana");
    EXPECT_EQ(aprobaciones[0].texto("aprobo"), "Beto");

    m.prompts.cancelar();
    EXPECT_FALSE(aut.autorizar(&w, Accion::abrir_cajon));
    EXPECT_FALSE(aut.autorizar(&w, Accion::administrar));
    EXPECT_TRUE(m.prompts.hubo("warning", "Permiso denegado"));

    como(beto, "Beto", ROL_SUPERVISOR);
    m.prompts.limpiar();
    EXPECT_TRUE(aut.autorizar(&w, Accion::nota_de_credito));
    EXPECT_TRUE(aut.autorizar(&w, Accion::administrar));
    EXPECT_EQ(supervisores_pedidos(), 0);
}

// Three wrong PINs in a row lock the box for 30 seconds, a right PIN included; each wrong
// PIN is in the trail.
TEST_F(Autorizacion_, ThreeWrongPinsLockTheBoxForThirtySeconds) {
    como(ana, "Ana", ROL_CAJERO);
    qint64 ahora = 0;
    AutorizadorDeCaja aut(w.conn(), m.prompts, w.sesion(), BloqueoPorIntentos([&] { return ahora; }));
    firma(beto, "0000");
    firma(beto, "9999");
    firma(ana, "1111");  // a cashier's own right PIN is not a supervisor's
    EXPECT_FALSE(aut.autorizar(&w, Accion::abrir_cajon));
    EXPECT_EQ(supervisores_pedidos(), 3);
    EXPECT_TRUE(m.prompts.ultima()->texto.contains("bloqueada 30 segundos"));
    EXPECT_EQ(eventos("pin_fallido").size(), 2u);

    firma(beto, "2222");
    EXPECT_FALSE(aut.autorizar(&w, Accion::abrir_cajon));
    EXPECT_EQ(supervisores_pedidos(), 3) << "locked: no box at all";
    ahora += 30000;
    EXPECT_TRUE(aut.autorizar(&w, Accion::abrir_cajon));
}

// The login box locks the same way.
TEST_F(Autorizacion_, TheLoginBoxLocksAfterThreeWrongPins) {
    w.iniciar_sesion_caja();
    auto* d = abierta<LoginCajeroDialog>(&w);
    ASSERT_NE(d, nullptr);
    d->cajero_combo->setCurrentIndex(d->cajero_combo->findText("Ana", Qt::MatchStartsWith));
    for (const char* pin : {"1", "2", "3"}) {
        d->texto.set(pin);
        d->confirmar();
    }
    EXPECT_TRUE(m.prompts.ultima()->texto.contains("bloqueado 30 segundos"));
    d->texto.set("1111");
    d->confirmar();
    EXPECT_EQ(m.prompts.ultima()->titulo, "Acceso bloqueado");
    EXPECT_FALSE(w.current_cajero());
}

// At the counter: what a cashier does alone and what waits for a supervisor.
TEST_F(Autorizacion_, TheCountersLimitsForACashier) {
    como(ana, "Ana", ROL_CAJERO);
    escanear("100");

    // A discount within the shop's limit goes through; above it, a supervisor's PIN.
    m.prompts.responder(10.0);
    w.apply_discount();
    EXPECT_DOUBLE_EQ(w.venta().descuento_pct(), 10.0);
    m.prompts.responder(25.0);
    m.prompts.cancelar();
    w.apply_discount();
    EXPECT_DOUBLE_EQ(w.venta().descuento_pct(), 10.0);
    m.prompts.responder(25.0);
    firma(beto, "2222");
    w.apply_discount();
    EXPECT_DOUBLE_EQ(w.venta().descuento_pct(), 25.0);
    ASSERT_EQ(eventos("descuento_mayor").size(), 1u);
    EXPECT_EQ(eventos("descuento_mayor")[0].texto("aprobo"), "Beto");

    // Below cost (60) needs approval; at cost does not.
    ui(w).cart_tree->setCurrentIndex(ui(w).cart_tree->model()->index(0, 0));
    m.prompts.responder(50.0);
    m.prompts.cancelar();
    w.change_price();
    EXPECT_DOUBLE_EQ(w.venta().carrito.lineas()[0].precio_unitario, 100.0);
    m.prompts.responder(60.0);
    w.change_price();
    EXPECT_DOUBLE_EQ(w.venta().carrito.lineas()[0].precio_unitario, 60.0);

    // A line goes freely until the payment window was opened once.
    escanear("100");
    auto* cobro = qobject_cast<CobrarVentaDialog*>(w.process_payment());
    ASSERT_NE(cobro, nullptr);
    cobro->close();
    ui(w).cart_tree->setCurrentIndex(ui(w).cart_tree->model()->index(0, 0));
    const int antes = supervisores_pedidos();
    m.prompts.cancelar();
    w.remove_selected_item();
    EXPECT_EQ(supervisores_pedidos(), antes + 1);
    EXPECT_FALSE(w.venta().carrito.vacio());
    firma(beto, "2222");
    w.remove_selected_item();
    EXPECT_TRUE(w.venta().carrito.vacio());
    EXPECT_EQ(eventos("linea_quitada").size(), 1u);

    // The drawer without a sale.
    m.prompts.cancelar();
    w.abrir_cajon_supervisor();
    EXPECT_TRUE(eventos("cajon_sin_venta").empty());
    firma(beto, "2222");
    w.abrir_cajon_supervisor();
    ASSERT_EQ(eventos("cajon_sin_venta").size(), 1u);
    EXPECT_EQ(eventos("cajon_sin_venta")[0].texto("aprobo"), "Beto");
}

// F6 opens the article list for a cashier, who looks prices up; saving asks a supervisor,
// and the price change names both.
TEST_F(Autorizacion_, F6IsReadOnlyForACashierUntilASupervisorApproves) {
    como(ana, "Ana", ROL_CAJERO);
    auto* g = qobject_cast<ArticulosManagerWindow*>(w.ventanas().open_articulos_manager());
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->findChild<QLabel*>("aviso_solo_consulta"), nullptr);
    g->lista->setCurrentIndex(g->modelo->index(0, 0));
    g->open_edit_form();
    auto* f = abierta<ArticuloFormWindow>(g);
    ASSERT_NE(f, nullptr);
    f->precio_entry->setText("130");
    m.prompts.cancelar();
    EXPECT_FALSE(f->save_item());
    EXPECT_DOUBLE_EQ(buscar_articulo_por_codigo(w.conn(), "ARR")->precio_unitario, 100.0);
    firma(beto, "2222");
    EXPECT_TRUE(f->save_item());
    EXPECT_DOUBLE_EQ(buscar_articulo_por_codigo(w.conn(), "ARR")->precio_unitario, 130.0);
    const auto precios = eventos("precio");
    ASSERT_EQ(precios.size(), 1u);
    EXPECT_EQ(precios[0].texto("cajero"), "Ana");
    EXPECT_EQ(precios[0].texto("aprobo"), "Beto");

    m.prompts.cancelar();
    EXPECT_EQ(g->open_etiquetas(), nullptr);

    como(beto, "Beto", ROL_SUPERVISOR);
    auto* del_supervisor = w.ventanas().open_articulos_manager();
    ASSERT_NE(del_supervisor, nullptr);
    EXPECT_EQ(del_supervisor->findChild<QLabel*>("aviso_solo_consulta"), nullptr);
}

// A return by a cashier waits for a supervisor; the note's event names both, and Auditoría
// shows it to a supervisor and to no cashier.
TEST_F(Autorizacion_, AReturnAsksASupervisorAndShowsInTheTrail) {
    como(ana, "Ana", ROL_CAJERO);
    escanear("100");
    auto* cobro = qobject_cast<CobrarVentaDialog*>(w.process_payment());
    ASSERT_TRUE(cobro && cobro->run_confirm());
    const int venta = w.conn().scalar("SELECT MAX(id) FROM ventas").toInt();

    auto* d = qobject_cast<DevolucionWindow*>(w.open_devolucion(venta));
    ASSERT_NE(d, nullptr);
    d->devolver_todo();
    m.prompts.responder(true);
    m.prompts.cancelar();
    EXPECT_FALSE(d->confirmar());
    EXPECT_EQ(w.conn().scalar("SELECT COUNT(*) FROM ventas WHERE venta_origen_id IS NOT NULL").toInt(), 0);
    m.prompts.responder(true);
    firma(beto, "2222");
    ASSERT_TRUE(d->confirmar());
    const auto notas = eventos("nota_credito");
    ASSERT_EQ(notas.size(), 1u);
    EXPECT_EQ(notas[0].texto("cajero"), "Ana");
    EXPECT_EQ(notas[0].texto("aprobo"), "Beto");

    EXPECT_EQ(w.ventanas().open_auditoria(), nullptr);
    EXPECT_TRUE(m.prompts.hubo("warning", "Permiso denegado"));
    como(beto, "Beto", ROL_SUPERVISOR);
    auto* a = qobject_cast<AuditoriaWindow*>(w.ventanas().open_auditoria());
    ASSERT_NE(a, nullptr);
    bool hallada = false;
    for (const EventoAuditado& e : a->eventos())
        hallada |= e.accion == "nota_credito" && e.cajero == "Ana" && e.aprobo == "Beto";
    EXPECT_TRUE(hallada);
    hijo<QLineEdit>(*a, "texto")->setText("Nota de crédito");
    ASSERT_TRUE(a->cargar());
    ASSERT_EQ(a->eventos().size(), 1u);
    const QString ruta = QDir(m.tienda.dir()).filePath("auditoria.csv");
    m.prompts.responder(ruta);
    a->exportar();
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(archivo.readAll());
    EXPECT_TRUE(csv.contains("nota_credito")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("Beto"));
}

// The real box: a keyboard-only supervisor types the PIN and presses Enter; Esc cancels.
TEST_F(Autorizacion_, TheSupervisorBoxTakesTheKeyboard) {
    QtPrompts reales;
    const std::vector<std::pair<int, QString>> supervisores = {{beto, "Beto"}, {7, "Carla"}};
    QTimer::singleShot(0, [] {
        auto* caja = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(caja, nullptr);
        EXPECT_EQ(caja->objectName(), "aprobacion_supervisor");
        auto* pin = caja->findChild<QLineEdit*>("pin");
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
        EXPECT_EQ(caja->focusWidget(), pin) << "the PIN takes the keyboard";
        QTest::keyClicks(pin, "2222");
        QTest::keyClick(pin, Qt::Key_Return);
    });
    const auto firma_tipeada = reales.ask_supervisor(&w, "Autorización", "Pide algo", supervisores);
    ASSERT_TRUE(firma_tipeada);
    EXPECT_EQ(firma_tipeada->cajero_id, beto);
    EXPECT_EQ(firma_tipeada->pin, "2222");

    QTimer::singleShot(0, [] {
        QWidget* caja = QApplication::activeModalWidget();
        ASSERT_NE(caja, nullptr);
        QTest::keyClick(caja->focusWidget(), Qt::Key_Escape);
    });
    EXPECT_FALSE(reales.ask_supervisor(&w, "Autorización", "Pide algo", supervisores));
}

// The withdrawal window's PIN counts with the till's other approval boxes: three wrong PINs
// there lock the approvals for 30 seconds, the right PIN included.
TEST_F(Autorizacion_, TheWithdrawalWindowSharesTheTillsLock) {
    como(ana, "Ana", ROL_CAJERO);
    escribir_sql(w.conn(), "UPDATE cajas SET monto_apertura = 1000");
    auto* v = qobject_cast<MovimientoCajaWindow*>(w.open_movimiento_caja());
    ASSERT_NE(v, nullptr);
    v->tipo_combo->setCurrentIndex(v->tipo_combo->findData(static_cast<int>(TipoMovimientoCaja::retiro)));
    v->importe_entry->setText("100");
    for (const char* pin : {"1", "2", "3"}) {
        v->pin_entry->setText(pin);
        EXPECT_FALSE(v->confirmar());
    }
    EXPECT_TRUE(m.prompts.ultima()->texto.contains("bloqueada 30 segundos"));
    v->pin_entry->setText("2222");
    EXPECT_FALSE(v->confirmar());
    EXPECT_EQ(w.conn().scalar("SELECT COUNT(*) FROM movimientos_caja").toInt(), 0);
    w.abrir_cajon_supervisor();
    EXPECT_EQ(supervisores_pedidos(), 0) << "the till's approvals are locked too";
    EXPECT_EQ(eventos("pin_fallido").size(), 3u);
}
