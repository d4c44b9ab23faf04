/*
 * Checks electronic invoicing from the user's side, with SimuladorArca answering in place of ARCA.
 * A test first calls abrir, which builds the shop with full or partial fiscal settings and opens a
 * register; until then there is no counter to use. The simulator's mode then decides whether the
 * service answers while the test saves settings, sells an article or retries what is pending.
 * Results are read from the prompts, the windows and the shop's database.
 */
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/fiscal/facturacion.h"
#include "mostrador.h"
#include "simulador_arca.h"
#include "ui/configuracion/configuracion_view.h"
#include "ui/configuracion/pagina_fiscal.h"
#include "ui/mostrador/cobrar_venta_dialog.h"
#include "ui/ventas/comprobantes_pendientes_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::test;

namespace {

// A counter whose shop is pointed at the stand-in for ARCA (addresses and authority only,
// or the whole switched-on settings).
struct FacturacionUi : ::testing::Test {
    // Declared before the counter, so it is destroyed after it and is still there while the
    // counter shuts down.
    SimuladorArca arca;
    std::unique_ptr<Mostrador> m;

    // With false, the shop knows where the simulator is and which authority to accept, but
    // invoicing itself is left for the test to configure. With true, the simulator's complete
    // settings are stored.
    void abrir(bool encendida) {
        m = std::make_unique<Mostrador>([&](TiendaTemporal& t) {
            t.agregar_articulo("100", "CIEN", "Artículo de cien", 121.0, 10.0);
            t.agregar_cajero("Sofía", "1111", "supervisor");
            ParesConfig pares = arca.ajustes();
            if (!encendida) {
                // The condition picks what to remove: a setting stays if its key starts with
                // "fiscal_url" or is exactly "fiscal_ca_path".
                pares.erase(std::remove_if(pares.begin(), pares.end(),
                                           [](const auto& p) {
                                               return !p.first.startsWith(QLatin1String("fiscal_url")) &&
                                                      p.first != QLatin1String("fiscal_ca_path");
                                           }),
                            pares.end());
            }
            Transaccion tx(t.db());
            guardar_config(t.db(), pares);
            tx.commit();
        });
        m->iniciar_sesion("Sofía", "supervisor");
        // Sets the session a second time, now with a register. The login comes first because it
        // provides the cashier passed back here.
        m->w->fijar_sesion(m->w->current_cajero(), abrir_caja(m->w->conn(), 1, 0.0));
    }
    POSApplication& w() { return *m->w; }
    ScriptedPrompts& prompts() { return m->prompts; }
    // Reads the stored setting straight from the table, so a check does not depend on what the
    // settings window displays.
    QString config(const char* clave) {
        return w().conn().scalar("SELECT valor FROM configuracion WHERE clave = ?", {QLatin1String(clave)}).toString();
    }
    // Sells one article of 121.00 through the payment window. A failed ASSERT leaves only this
    // function, and the calling test goes on.
    void vender() {
        ui(w()).barcode_entry->setText("100");
        w().search_and_add_item();
        auto* d = qobject_cast<CobrarVentaDialog*>(w().process_payment());
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->run_confirm());
    }
};

}  // namespace

// Walks through the settings tab in the order a user would: fill it in, be refused, correct it,
// save, then test the connection with the service up and down.
TEST_F(FacturacionUi, TheSettingsTabChecksTheCertificateStoresAndTestsTheConnection) {
    abrir(false);
    auto* v = qobject_cast<ConfiguracionWindow*>(w().ventanas().open_configuracion(TAB_FISCAL));
    ASSERT_NE(v, nullptr);
    auto* p = hijo<PaginaFiscal>(*v, {});
    auto* activo = hijo<QCheckBox>(*p, "fiscal_activo_check");
    auto* cuit = hijo<QLineEdit>(*p, "fiscal_cuit_entry");
    auto* punto = hijo<QLineEdit>(*p, "fiscal_punto_venta_entry");
    auto* cert = hijo<QLineEdit>(*p, "fiscal_certificado_entry");
    auto* clave = hijo<QLineEdit>(*p, "fiscal_clave_entry");
    auto* cert_label = hijo<QLabel>(*p, "fiscal_certificado_label");
    EXPECT_FALSE(activo->isChecked());
    // The window is asked rather than the application, because a window remembers its focused
    // child even when it is not the active one.
    EXPECT_EQ(v->focusWidget(), activo);

    // Keyboard only: the switch, the data, the files through their "Elegir…" buttons.
    QTest::keyClick(activo, Qt::Key_Space);
    EXPECT_TRUE(activo->isChecked());
    QTest::keyClicks(cuit, "30-71234567-1");
    QTest::keyClicks(punto, "3");
    // Answers the file chooser that the button opens, so it has to be queued before the key press.
    prompts().responder(arca.archivo("emisor.pem"));
    QTest::keyClick(hijo<QPushButton>(*p, "fiscal_elegir_certificado_button"), Qt::Key_Return);
    EXPECT_EQ(cert->text(), arca.archivo("emisor.pem"));
    EXPECT_TRUE(cert_label->text().startsWith("Certificado de CUIT 20111111112, válido hasta el "))
        << cert_label->text().toStdString();
    prompts().responder(arca.archivo("emisor.key"));
    QTest::keyClick(hijo<QPushButton>(*p, "fiscal_elegir_clave_button"), Qt::Key_Return);
    EXPECT_EQ(clave->text(), arca.archivo("emisor.key"));

    // A CUIT that is not the certificate's is refused; nothing is stored.
    QTest::keyClick(cuit, Qt::Key_Return);
    EXPECT_TRUE(prompts().hubo("warning", "Facturación electrónica"));
    EXPECT_EQ(prompts().ultima()->texto, "El certificado es del CUIT 20111111112, no del emisor (30712345671).");
    // After the refusal the focus moves to the certificate field, away from the CUIT where Enter
    // was pressed.
    EXPECT_EQ(v->focusWidget(), cert);
    // The box on screen is ticked, but the stored switch is still off.
    EXPECT_EQ(config("fiscal_activo"), "0");

    // Now the digits are those of the certificate, 20111111112. The dashes do not count in the
    // comparison, yet the number is stored as typed.
    cuit->setText("20-11111111-2");
    QTest::keyClick(cuit, Qt::Key_Return);
    EXPECT_TRUE(prompts().hubo("info", "Guardado"));
    EXPECT_EQ(prompts().ultima()->texto,
              "Facturación electrónica activada. Las próximas ventas se autorizarán con ARCA.");
    EXPECT_EQ(config("fiscal_activo"), "1");
    EXPECT_EQ(config("fiscal_cuit"), "20-11111111-2");
    EXPECT_EQ(config("fiscal_cert_path"), arca.archivo("emisor.pem"));

    auto* probar = hijo<QPushButton>(*p, "fiscal_probar_button");
    probar->click();
    EXPECT_EQ(prompts().ultima()->titulo, "Conexión con ARCA");
    EXPECT_EQ(prompts().ultima()->texto, "ARCA responde en 127.0.0.1.");
    // Only the simulator changes between the two presses, so the different message comes from a
    // new attempt and not from an earlier result.
    arca.modo("caido");
    probar->click();
    EXPECT_EQ(prompts().ultima()->tipo, "error");
    EXPECT_EQ(prompts().ultima()->titulo, "Sin conexión con ARCA");
}

TEST_F(FacturacionUi, ASaleMadeWhileArcaIsDownIsListedThenAuthorisedFromTheWindow) {
    abrir(true);
    // Set before the sale, so that the attempt to authorise it fails and the receipt stays
    // pending.
    arca.modo("caido");
    vender();
    EXPECT_EQ(prompts().ultima()->titulo, "Operación Exitosa");  // the sale never waits for ARCA
    const auto pendientes = fiscal::comprobantes_sin_autorizar(w().conn());
    ASSERT_EQ(pendientes.size(), 1u);

    w().show();
    QAction* entrada = nullptr;
    for (QAction* a : ui(w()).menus["Ventas"]->actions())
        if (QString(a->text()).remove('&') == "Comprobantes electrónicos pendientes") entrada = a;
    ASSERT_NE(entrada, nullptr);
    entrada->trigger();
    auto* v = abierta<ComprobantesPendientesWindow>(&w());
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    // QApplication::focusWidget() is null unless one of the program's windows is active, so the
    // focus check below needs this window activated first.
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v));
    EXPECT_EQ(v->windowTitle(), "Comprobantes pendientes");
    EXPECT_EQ(QApplication::focusWidget(), v->lista);
    ASSERT_EQ(filas_de(v->lista), 1);
    const QStringList fila = textos_fila(v->lista, 0);
    EXPECT_EQ(fila.mid(0, 1), QStringList{"TF-00000001"});
    // The comparison skips column 1 and takes columns 2 to 4; the cause of the failure is looked
    // for in the last one.
    EXPECT_EQ(fila.mid(2, 3), QStringList({"Factura B", "121.00", "Pendiente"}));
    EXPECT_TRUE(fila.last().contains("Se cortó la conexión")) << fila.last().toStdString();
    EXPECT_TRUE(v->detalle_label->text().startsWith("TF-00000001 — Pendiente: "));

    arca.modo("normal");
    // F5 retries what is listed. The one receipt is authorised, so the list empties and the retry
    // button goes off.
    QTest::keyClick(v->lista, Qt::Key_F5);
    EXPECT_EQ(prompts().ultima()->texto, "ARCA autorizó 1 de 1. Quedan 0 sin autorizar.");
    EXPECT_EQ(filas_de(v->lista), 0);
    EXPECT_EQ(v->resumen_label->text(), "No hay comprobantes pendientes: ARCA autorizó todos.");
    EXPECT_FALSE(v->reintentar_todos_button->isEnabled());
    // There is a single sale in this shop, so the query needs no condition to find it.
    EXPECT_FALSE(w().conn().scalar("SELECT cae FROM ventas").toString().isEmpty());

    // Escape closes it, as its button says.
    QPointer<ComprobantesPendientesWindow> ventana(v);
    QTest::keyClick(v->lista, Qt::Key_Escape);
    EXPECT_TRUE(ventana.isNull() || !ventana->isVisible());
}

// The opposite case: with the service answering, the receipt is already authorised when the sale
// ends, with no retry.
TEST_F(FacturacionUi, WithArcaUpTheSaleLeavesTheCounterAuthorised) {
    abrir(true);
    vender();
    // The highest id is the sale just made.
    const auto k = fiscal::comprobante_de_venta(w().conn(), w().conn().scalar("SELECT MAX(id) FROM ventas").toInt());
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->estado, fiscal::ESTADO_AUTORIZADO);
    // The authorisation code ARCA grants, the CAE, has 14 digits.
    EXPECT_EQ(k->cae.size(), 14);
}
