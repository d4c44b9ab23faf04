// The counter's jobs on their own, without the counter window: the tickets of what a till
// records (the box until one prints, Ctrl+R's reprint), ARCA asked at once while the windows
// keep drawing, and the copy of the cart kept in the database.
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/caja/sesion_caja.h"
#include "core/fiscal/facturacion.h"
#include "core/ventas/ventas_en_espera.h"
#include "mostrador.h"
#include "simulador_arca.h"
#include "ui/mostrador/autorizacion_al_momento.h"
#include "ui/mostrador/cobrar_venta_dialog.h"
#include "ui/mostrador/copia_del_carrito.h"
#include "ui/mostrador/tickets_mostrador.h"
#include "ui/mostrador/ventanas_de_gestion.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

struct TrabajosMostrador : ::testing::Test {
    SimuladorArca arca;
    Mostrador m{[](TiendaTemporal& t) {
        t.agregar_articulo("100", "CIEN", "Artículo de cien", 121.0, 10.0);
        t.agregar_cajero("Ana", "1111", "supervisor");
    }};
    POSApplication& w = *m.w;

    void SetUp() override { w.fijar_sesion(Cajero{1, "Ana", "supervisor"}, abrir_caja(w.conn(), 1, 0.0)); }
    // A sale recorded at the counter (its own ticket printed as the shop says).
    int vender() {
        ui(w).barcode_entry->setText("100");
        w.search_and_add_item();
        auto* d = qobject_cast<CobrarVentaDialog*>(w.process_payment());
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d && d->run_confirm());
        return w.conn().scalar("SELECT MAX(id) FROM ventas").toInt();
    }
    TicketsMostrador tickets() { return TicketsMostrador(w.conn(), w.config(), m.tienda.paths(), m.os, m.prompts, &w); }
};

QString leer(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST_F(TrabajosMostrador, AReprintWithoutASaleSaysSoAndAfterAStartFindsTheRegistersLastSale) {
    TicketsMostrador t = tickets();
    t.reimprimir_ultimo();
    ASSERT_NE(m.prompts.ultima(), nullptr);
    EXPECT_EQ(m.prompts.ultima()->texto, "Todavía no hay ventas para reimprimir.");
    EXPECT_TRUE(m.os.impresos.isEmpty());

    const int venta = vender();
    const qsizetype impresos = m.os.impresos.size();
    TicketsMostrador despues_de_arrancar = tickets();  // knows no voucher of its own yet
    despues_de_arrancar.reimprimir_ultimo();
    EXPECT_EQ(despues_de_arrancar.ultimo(), venta);
    ASSERT_EQ(m.os.impresos.size(), impresos + 1);
    EXPECT_TRUE(leer(m.os.impresos.back()).contains("*** REIMPRESIÓN ***"));
}

// A printer that fails its first `fallas` tickets, then prints.
struct ImpresoraQueVuelve : FakeOsServices {
    int fallas = 0;
    bool imprimir_texto(const QString& ruta, QString* error) override {
        imprimir_falla = fallas-- > 0;
        return FakeOsServices::imprimir_texto(ruta, error);
    }
};

// A ticket that did not print: the box comes back after each failed try and "Cerrar" ends
// it; the try that prints is the customer's first ticket, not a copy.
TEST_F(TrabajosMostrador, ATicketThatDidNotPrintIsOfferedAgainUntilItPrintsOrTheCashierCloses) {
    ui(w).barcode_entry->setText("100");
    w.search_and_add_item();
    const auto primera = w.save_sale_to_db(Pago{121.0, 0, 0, 0});
    ASSERT_TRUE(primera.has_value());
    escribir_sql(w.conn(),
                 "INSERT INTO configuracion (clave, valor) VALUES ('ticket_modo', 'texto') "
                 "ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor");
    w.recargar_configuracion();
    ImpresoraQueVuelve impresora;
    TicketsMostrador t(w.conn(), w.config(), m.tienda.paths(), impresora, m.prompts, &w);

    impresora.fallas = 5;
    m.prompts.limpiar();
    m.prompts.responder(true);   // Reimprimir: fails again
    m.prompts.responder(false);  // Cerrar
    t.emitir(*primera, "Ana");
    ASSERT_EQ(m.prompts.llamadas.size(), 2u);
    EXPECT_EQ(m.prompts.ultima()->titulo, "Ticket no impreso");
    EXPECT_TRUE(m.prompts.ultima()->texto.startsWith("La venta quedó registrada, pero el ticket no se imprimió."))
        << m.prompts.ultima()->texto.toStdString();
    EXPECT_EQ(impresora.impresos.size(), 2);
    EXPECT_EQ(t.ultimo(), primera->venta_id);

    impresora.fallas = 1;
    m.prompts.limpiar();
    m.prompts.responder(true);  // Reimprimir, and the printer is back
    t.emitir(*primera, "Ana", "La nota de crédito");
    ASSERT_EQ(m.prompts.llamadas.size(), 1u);
    EXPECT_TRUE(m.prompts.ultima()->texto.startsWith("La nota de crédito quedó registrada"));
    const QString impreso = leer(impresora.impresos.back());
    EXPECT_FALSE(impreso.isEmpty());
    EXPECT_FALSE(impreso.contains("REIMPRESIÓN")) << "the customer's first ticket is no copy";
}

// ARCA slow to answer: the voucher is asked at once and authorised, and the window's events
// keep running while it waits. With invoicing off nothing is asked.
TEST_F(TrabajosMostrador, ArcaAskedAtOnceLeavesTheWindowsDrawingWhileItWaits) {
    const auto registrar = [&] {
        ui(w).barcode_entry->setText("100");
        w.search_and_add_item();
        const auto r = w.save_sale_to_db(Pago{121.0, 0, 0, 0});
        w.new_sale();
        return r ? r->venta_id : 0;
    };
    const int sin_factura = registrar();
    EXPECT_TRUE(autorizar_al_momento(w.conn(), m.tienda.db_path(), sin_factura).isEmpty());
    EXPECT_FALSE(fiscal::comprobante_de_venta(w.conn(), sin_factura).has_value()) << "invoicing is off";

    en_una_unidad(w.conn(), [&] { guardar_config(w.conn(), arca.ajustes()); });
    w.recargar_configuracion();
    const int venta = registrar();
    ASSERT_TRUE(fiscal::comprobante_de_venta(w.conn(), venta).has_value()) << "queued with the sale";
    arca.modo("lento", 1.0);
    int latidos = 0;
    QTimer reloj;
    QObject::connect(&reloj, &QTimer::timeout, [&] { ++latidos; });
    reloj.start(50);
    const QString fallo = autorizar_al_momento(w.conn(), m.tienda.db_path(), venta);
    EXPECT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    EXPECT_GE(latidos, 5) << "the window's events stopped while ARCA was asked";
    const auto k = fiscal::comprobante_de_venta(w.conn(), venta);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->estado, fiscal::ESTADO_AUTORIZADO);
}

// Nothing is written before the offer after the login (the last run's copy stays); then a
// change is written a moment after it, not at once; a sold cart is never written back.
TEST_F(TrabajosMostrador, TheCartsCopyIsWrittenOnceActiveAMomentAfterEachChangeAndNeverAfterTheSale) {
    const QString terminal = QStringLiteral("caja-copia");
    CopiaDelCarrito copia(
        w.conn(), terminal, w.venta(), [] { return QStringLiteral("Lista 1"); }, nullptr);
    ui(w).barcode_entry->setText("100");
    w.search_and_add_item();
    copia.programar();
    copia.guardar_ahora();
    EXPECT_FALSE(carrito_en_curso(w.conn(), terminal)) << "written before the offer after the login";

    copia.activar();
    copia.programar();
    EXPECT_TRUE(copia.pendiente());
    EXPECT_FALSE(carrito_en_curso(w.conn(), terminal)) << "written at once, not after a burst of scans";
    QTest::qWait(CopiaDelCarrito::ESPERA_MS + 200);
    const auto guardado = carrito_en_curso(w.conn(), terminal);
    ASSERT_TRUE(guardado.has_value());
    EXPECT_EQ(guardado->cant_lineas, 1);

    copia.programar();
    en_una_unidad(w.conn(), [&] { copia.descartar_en_la_unidad(); });
    EXPECT_FALSE(copia.pendiente());
    QTest::qWait(CopiaDelCarrito::ESPERA_MS + 200);
    EXPECT_FALSE(carrito_en_curso(w.conn(), terminal)) << "a sold cart was written back";
}

// The back office opens over whatever window it is given, and what the counter must redo
// after a change reaches it only through the callbacks.
TEST_F(TrabajosMostrador, BackOfficeWindowsOpenOverTheirParentAndReportChangesThroughCallbacks) {
    QWidget padre;
    int guardadas = 0, cerradas = 0;
    VentanasDeGestion ventanas(padre, w.contexto(), {[] {}, [&] { ++guardadas; }, [&] { ++cerradas; }});
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> abridores = {
        {"artículos", [&] { return ventanas.open_articulos_manager(); }},
        {"importar", [&] { return ventanas.open_importar_csv(); }},
        {"etiquetas", [&] { return ventanas.open_etiquetas(); }},
        {"ajuste de stock", [&] { return ventanas.open_ajuste_stock(); }},
        {"recuento", [&] { return ventanas.open_recuento(); }},
        {"movimientos de stock", [&] { return ventanas.open_movimientos_stock(); }},
        {"diferencias de inventario", [&] { return ventanas.open_diferencias_inventario(); }},
        {"clientes", [&] { return ventanas.open_clientes_manager(); }},
        {"proveedores", [&] { return ventanas.open_proveedores_manager(); }},
        {"compra", [&] { return ventanas.open_nueva_compra(); }},
        {"compras", [&] { return ventanas.open_compras_historial(); }},
        {"reportes", [&] { return ventanas.open_reportes(); }},
        {"vencimientos", [&] { return ventanas.open_vencimientos(); }},
        {"pendientes", [&] { return ventanas.open_comprobantes_pendientes(); }},
        {"cajeros", [&] { return ventanas.open_cajeros_manager(); }},
        {"medios de pago", [&] { return ventanas.open_medios_pago(); }},
    };
    for (const auto& [nombre, abrir] : abridores) {
        SCOPED_TRACE(nombre);
        QWidget* v = abrir();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->parentWidget(), &padre);
        v->close();
    }
    EXPECT_TRUE(m.prompts.llamadas.empty());

    QWidget* config = ventanas.open_configuracion();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(cerradas, 0);
    config->close();
    EXPECT_EQ(cerradas, 1);
    EXPECT_EQ(guardadas, 0);  // closing saves nothing
}
