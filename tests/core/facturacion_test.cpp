/*
 * Registers sales in a temporary shop database, sends their vouchers to a simulated ARCA and
 * compares what the shop stored, what ARCA holds and what the tickets print. registrar_venta
 * queues a voucher when invoicing can work, and an Autorizador built from the settings of that
 * moment then asks for its CAE. Vouchers, numbers, the login ticket and the turn between tills
 * persist in the shop's database, so separate Autorizador objects carry on from one another. The
 * simulator keeps its mode until a test changes it, so a failure mode has to be set back to normal
 * before the attempt that should succeed. The tests that read PDFs back also need pdftoppm,
 * zbarimg and pdftotext installed.
 */
#include "core/fiscal/facturacion.h"

#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/fiscal/firma_cms.h"
#include "core/impresion/escpos.h"
#include "core/impresion/ticket.h"
#include "core/impresion/ticket_pdf.h"
#include "core/ventas/devoluciones.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/promociones_datos.h"
#include "core/ventas/ventas.h"
#include "core/ventas/ventas_datos.h"
#include "fixtures.h"
#include "simulador_arca.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <thread>

using namespace pos;
using namespace pos::fiscal;
using pos::test::escribir_sql;
using pos::test::SimuladorArca;
using pos::test::TiendaTemporal;

namespace {

// A well-formed CUIT: its weighted sum is 142, 142 % 11 is 10, and 11 - 10 gives the check digit
// 1. The settings test uses the same number as an emitter that is valid but not the certificate's.
const char* const CUIT_CLIENTE_RI = "30-71234567-1";

// A shop selling against the stand-in: two articles (21 % and 10.5 %), a walk-in customer
// and a registered one, a register open.
struct Facturacion : ::testing::Test {
    // Declared before the shop, so it is built first and destroyed last: the server outlives the
    // database of the shop that talks to it.
    SimuladorArca arca;
    TiendaTemporal tienda;
    // Ids filled in by SetUp; the sales helpers below need the register to be open already.
    int caja = 0;
    int leche = 0;
    int pan = 0;

    // Prices carry their VAT: 121.00 is 100.00 plus 21 %, and 110.50 is 100.00 plus 10.5 %. Round
    // nets let the tests state amounts to the cent. The bread's rate is written by SQL because
    // agregar_articulo is given none here.
    void SetUp() override {
        leche = tienda.agregar_articulo("1", "LEC", "Leche", 121.0, 50.0);
        pan = tienda.agregar_articulo("2", "PAN", "Pan", 110.5, 50.0);
        escribir_sql(tienda.db(), "UPDATE articulos SET iva = 10.5 WHERE id = ?", {pan});
        escribir_sql(tienda.db(),
                     "INSERT INTO clientes (id, nombre, cuit, condicion_iva) VALUES (2, 'Empresa SA', ?, "
                     "'Responsable Inscripto')",
                     {QString::fromLatin1(CUIT_CLIENTE_RI)});
        // The cashier's id returned by agregar_cajero opens the register, and every sale made by
        // the helpers goes to that register.
        caja = abrir_caja(tienda.db(), tienda.agregar_cajero("Ana", "1111", ROL_CAJERO), 0.0);
        configurar(arca.ajustes());
    }
    // Overwrites just the settings given, in one committed transaction, so a test can change a
    // single key and keep the rest of the simulator's settings.
    void configurar(const ParesConfig& pares) {
        Transaccion tx(tienda.db());
        guardar_config(tienda.db(), pares);
        tx.commit();
    }
    // Read from the database at each call, so a change made through configurar is seen by the very
    // next sale or ticket.
    ConfigMap config() { return cargar_config(tienda.db()); }
    // A new object each time, with the settings as stored now. Whatever a second attempt knows
    // about the first one has therefore come through the database, as it would after a restart of
    // the till.
    Autorizador autorizador() { return Autorizador(tienda.db(), ajustes_fiscales(config())); }

    // Sells 2 × 121.00 and 1 × 110.50, so the total is 352.50: 300.00 net and 52.50 of VAT (42.00
    // at 21 % and 10.50 at 10.5 %). Many expectations below rest on these figures, so changing a
    // quantity or price here breaks them.
    int vender(const QString& tipo = QStringLiteral("TICKET FISCAL"), int cliente = 1) {
        VentaEnCurso v;
        Cliente c;
        c.id = cliente;
        // Only customer 2 goes in as registered. The receiver condition test passes ids from 11
        // on, which go in as final consumers, and still expects the class of the condition stored
        // in clientes.
        c.condicion_iva = cliente == 2 ? QStringLiteral("Responsable Inscripto") : QStringLiteral("Consumidor Final");
        v.set_cliente(c);
        v.tipo_comprobante = tipo;
        // The search result is dereferenced unchecked: both articles must have been added by
        // SetUp.
        v.carrito.agregar(*buscar_articulo_por_codigo(tienda.db(), "LEC"), 2, 121.0);
        v.carrito.agregar(*buscar_articulo_por_codigo(tienda.db(), "PAN"), 1, 110.5);
        return registrar_venta(tienda.db(), config(), v, caja, Pago{}).venta_id;
    }
    // The sample sale of the shop's documents: 3 × yerba at 5 200, 2 × crackers at 1 850, 10 % off.
    int vender_muestra() {
        // A test may make this sale several times; the articles are added on the first call only,
        // so their codes are not inserted twice.
        if (!buscar_articulo_por_codigo(tienda.db(), "YER")) {
            tienda.agregar_articulo("779", "YER", "Yerba 1kg", 5200.0, 50.0);
            tienda.agregar_articulo("780", "GAL", "Galletitas de agua surtidas x 3u", 1850.0, 50.0);
        }
        VentaEnCurso v;
        v.tipo_comprobante = QStringLiteral("TICKET FISCAL");
        v.carrito.agregar(*buscar_articulo_por_codigo(tienda.db(), "YER"), 3, 5200.0);
        v.carrito.agregar(*buscar_articulo_por_codigo(tienda.db(), "GAL"), 2, 1850.0);
        v.fijar_descuento(10);
        return registrar_venta(tienda.db(), config(), v, caja, Pago{}).venta_id;
    }
    // Dereferences the optional, so it is only for sales that have a voucher. Tests that expect
    // none call comprobante_de_venta themselves.
    ComprobanteFiscal comprobante(int venta_id) { return *comprobante_de_venta(tienda.db(), venta_id); }
    // What ARCA authorised, in the order it did so: the tests take last() as the voucher just
    // sent.
    QJsonArray autorizados() { return arca.estado().value(QStringLiteral("comprobantes")).toArray(); }
};

// Undoes the QR address: the parameter p holds base64 of a JSON object. If any step fails the
// result is an empty object, whose fields read as 0 or empty text, so the caller's comparisons
// fail instead of crashing.
QJsonObject json_del_qr(const QString& url) {
    const QString p = QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("p"));
    return QJsonDocument::fromJson(QByteArray::fromBase64(p.toLatin1())).object();
}

}  // namespace

// ---------------------------------------------------------------------------
// The shop's certificate and the settings

TEST_F(Facturacion, CertificateDataAndWhatStopsTheSettings) {
    // The certificate gives the CUIT as bare digits while the settings hold it with dashes, so
    // comparing the two has to ignore the punctuation.
    const DatosCertificado c = leer_certificado(arca.archivo("emisor.pem"));
    EXPECT_EQ(c.cuit, "20111111112");
    EXPECT_GT(c.vence, QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(problema_de_ajustes(ajustes_fiscales(config())).has_value());

    // One setting is spoilt per case. The setting blamed may be another one: a CUIT that is valid
    // in itself but not the certificate's is reported on fiscal_cert_path.
    struct Caso {
        const char* nombre;
        const char* clave;
        QString valor;
        const char* campo;  // the setting the problem names
        const char* dice;
    };
    // The second case fails on its check digit: 2011111111 weighs 42, 42 % 11 is 9, and 11 - 9
    // gives 2, not 3.
    const Caso casos[] = {
        {"otro CUIT", "fiscal_cuit", QStringLiteral("30-71234567-1"), "fiscal_cert_path", "no del emisor"},
        {"CUIT mal escrito", "fiscal_cuit", QStringLiteral("20-11111111-3"), "fiscal_cuit",
         "CUIT del emisor no es válido"},
        {"sin punto de venta", "fiscal_punto_venta", QString(), "fiscal_punto_venta", "punto de venta"},
        {"certificado que no existe", "fiscal_cert_path", arca.archivo("no_existe.pem"), "fiscal_cert_path",
         "No se pudo leer"},
        {"clave en lugar del certificado", "fiscal_cert_path", arca.archivo("emisor.key"), "fiscal_cert_path",
         "no es un certificado"},
        {"clave de otro certificado", "fiscal_key_path", arca.archivo("servidor.key"), "fiscal_key_path",
         "no corresponde al certificado"},
        {"condición desconocida", "fiscal_condicion_iva", QStringLiteral("Exento"), "fiscal_condicion_iva",
         "Responsable Inscripto o Monotributo"},
    };
    for (const Caso& k : casos) {
        // A fresh copy of the stored settings, so the fault of one case does not reach the next;
        // nothing is saved here.
        ConfigMap cfg = config();
        cfg[QLatin1String(k.clave)] = k.valor;
        const auto p = problema_de_ajustes(ajustes_fiscales(cfg));
        // An assert, because the lines after it dereference the problem.
        ASSERT_TRUE(p.has_value()) << k.nombre;
        EXPECT_EQ(p->clave, QLatin1String(k.campo)) << k.nombre;
        EXPECT_TRUE(p->texto.contains(QString::fromUtf8(k.dice))) << k.nombre << ": " << p->texto.toStdString();
    }

    // Stored switched on only when they work; switched off, kept as typed.
    TextosFiscales t = textos_fiscales(config());
    t.cuit = QStringLiteral("30-71234567-1");
    try {
        guardar_ajustes_fiscales(tienda.db(), t);
        // ADD_FAILURE records the failure without throwing, so the handler below cannot swallow
        // it.
        ADD_FAILURE() << "guardó un CUIT que no es el del certificado";
    } catch (const DatoRechazado& r) {
        EXPECT_EQ(r.clave(), "fiscal_cert_path");
    }
    // The refused save left the stored CUIT as it was.
    EXPECT_EQ(config().value("fiscal_cuit"), "20-11111111-2");
    // With the switch off the same mismatched CUIT is accepted, which lets a shop save data it has
    // not finished filling in.
    t.activo = false;
    guardar_ajustes_fiscales(tienda.db(), t);
    EXPECT_EQ(config().value("fiscal_cuit"), "30-71234567-1");
    EXPECT_EQ(config().value("fiscal_activo"), "0");
}

// ---------------------------------------------------------------------------
// The sample sale, its CAE and its QR

TEST_F(Facturacion, ASaleGetsItsCaeTheSaleColumnsAndTheQr) {
    // The voucher exists and has its class as soon as the sale is registered; only the number, CAE
    // and expiry wait for ARCA.
    const int venta = vender();
    ComprobanteFiscal k = comprobante(venta);
    EXPECT_EQ(k.estado, ESTADO_PENDIENTE);
    EXPECT_EQ(k.clase, FACTURA_B);

    const ResultadoAutorizacion r = autorizador().autorizar(venta);
    // Asserted rather than expected: without an authorisation everything below would fail for the
    // same reason, and the message says which.
    ASSERT_EQ(r.resultado, Resultado::autorizado) << r.mensaje.toStdString();
    k = comprobante(venta);
    EXPECT_EQ(k.estado, ESTADO_AUTORIZADO);
    EXPECT_EQ(k.numero, 1);
    EXPECT_EQ(k.cae.size(), 14);
    EXPECT_TRUE(k.cae_vto.isValid());

    // What ARCA holds: 2 × 121 at 21 % and 110.50 at 10.5 %, to the cent.
    const QJsonArray en_arca = autorizados();
    ASSERT_EQ(en_arca.size(), 1);
    const QJsonObject a = en_arca[0].toObject();
    EXPECT_EQ(a.value("tipo").toInt(), FACTURA_B);
    // The point of sale comes from the simulator's settings, and the same 3 must appear in the
    // sale's column and in the QR.
    EXPECT_EQ(a.value("pto_vta").toInt(), 3);
    EXPECT_EQ(a.value("doc_tipo").toInt(), DOC_SIN_IDENTIFICAR);
    // 242.00 / 1.21 = 200.00 and 110.50 / 1.105 = 100.00, which gives 300.00 net and 42.00 + 10.50
    // = 52.50 of VAT.
    EXPECT_DOUBLE_EQ(a.value("total").toDouble(), 352.5);
    EXPECT_DOUBLE_EQ(a.value("neto").toDouble(), 300.0);
    EXPECT_DOUBLE_EQ(a.value("iva").toDouble(), 52.5);
    EXPECT_EQ(a.value("cae").toString(), k.cae);

    // The sale's own columns, and its QR in ARCA's format.
    const Fila v = *tienda.db().query_one(
        QStringLiteral(
            "SELECT cae, cae_vto, punto_venta, cbte_tipo, doc_tipo, doc_nro, qr_url FROM ventas WHERE id = ?"),
        {venta});
    // Indexes follow the order of the SELECT above; adding a column in the middle shifts the ones
    // after it.
    EXPECT_EQ(v[0].toString(), k.cae);
    EXPECT_EQ(v[2].toInt(), 3);
    EXPECT_EQ(v[3].toInt(), FACTURA_B);
    EXPECT_EQ(v[4].toInt(), DOC_SIN_IDENTIFICAR);
    const QJsonObject qr = json_del_qr(v[6].toString());
    // Read with toInteger because an 11-digit CUIT does not fit in an int: toInt would give its
    // default, 0. The 14-digit CAE below needs the same.
    EXPECT_EQ(qr.value("cuit").toInteger(), 20111111112LL);
    EXPECT_EQ(qr.value("ptoVta").toInt(), 3);
    EXPECT_EQ(qr.value("tipoCmp").toInt(), FACTURA_B);
    EXPECT_EQ(qr.value("nroCmp").toInt(), 1);
    EXPECT_DOUBLE_EQ(qr.value("importe").toDouble(), 352.5);
    EXPECT_EQ(qr.value("codAut").toInteger(), k.cae.toLongLong());
    EXPECT_EQ(qr.value("tipoCodAut").toString(), "E");
}

// A sale paid with a credit card in 3 instalments: ARCA receives the total the customer paid,
// surcharge inside, spread over the rates like the rest (ARCA itself checks that the parts add up).
TEST_F(Facturacion, ASurchargeForPayingByCardGoesToArcaSplitByRate) {
    VentaEnCurso v;
    v.carrito.agregar(*buscar_articulo_por_codigo(tienda.db(), "LEC"), 2, 121.0);
    v.carrito.agregar(*buscar_articulo_por_codigo(tienda.db(), "PAN"), 1, 110.5);
    // Both options have to be among the active payment methods of a new shop, since they are
    // dereferenced below without a check.
    std::optional<OpcionPago> credito_3, efectivo;
    for (const OpcionPago& o : opciones_de_pago(listar_medios_pago(tienda.db(), true))) {
        if (o.tipo == TipoMedioPago::credito && o.cuotas == 3) credito_3 = o;
        if (o.tipo == TipoMedioPago::efectivo) efectivo = o;
    }
    Pago p;
    // The card covers the whole 352.50 before surcharge. The lines that come back are what
    // registrar_venta uses to raise the sale's total.
    p.lineas = calcular_cobro(352.5, {{*credito_3, 352.5, "lote 7"}}, *efectivo, 0).lineas;
    const int venta = registrar_venta(tienda.db(), config(), v, caja, p).venta_id;
    const ComprobanteFiscal k = comprobante(venta);
    EXPECT_DOUBLE_EQ(k.total, 387.75);  // 352.50 and 10 %
    // The surcharge scales each rate alike: 121.55 / 1.105 = 110.00 and 266.20 / 1.21 = 220.00, so
    // the net is 330.00 and the VAT 11.55 + 46.20 = 57.75.
    EXPECT_DOUBLE_EQ(k.neto, 330.0);
    EXPECT_DOUBLE_EQ(k.iva, 57.75);
    // Rates come in increasing order, so index 0 is the bread and index 1 the milk. The size is
    // asserted before indexing.
    ASSERT_EQ(k.alicuotas.size(), 2u);
    EXPECT_DOUBLE_EQ(k.alicuotas[0].base, 110.0);  // 10.5 %: 121.55 of the total
    EXPECT_DOUBLE_EQ(k.alicuotas[0].importe, 11.55);
    EXPECT_DOUBLE_EQ(k.alicuotas[1].base, 220.0);  // 21 %: 266.20
    EXPECT_DOUBLE_EQ(k.alicuotas[1].importe, 46.2);

    ASSERT_EQ(autorizador().autorizar(venta).resultado, Resultado::autorizado);
    EXPECT_DOUBLE_EQ(autorizados()[0].toObject().value("total").toDouble(), 387.75);
}

// A 2x1 on the milk: ARCA receives what the customer was charged, each rate's part from the
// lines as charged (spreading the total over the lines at their prices would put the milk's
// free unit into the bread's rate).
TEST_F(Facturacion, APromotionReachesArcaAsTheLinesWereCharged) {
    Promocion dos_por_uno;
    dos_por_uno.nombre = QStringLiteral("2x1 Leche");
    dos_por_uno.tipo = TipoPromocion::lleva_paga;
    dos_por_uno.articulos = {leche};
    dos_por_uno.cantidad = 2;
    dos_por_uno.paga = 1;
    // Saved before the sale begins, because the promotions in force are read back from the
    // database a few lines below.
    guardar_promocion(tienda.db(), dos_por_uno);
    VentaEnCurso v;
    v.fijar_promociones(promociones_vigentes_desde(tienda.db(), QDate::currentDate()), QDate::currentDate());
    v.carrito.agregar(*buscar_articulo_por_codigo(tienda.db(), "LEC"), 2, 121.0);
    v.carrito.agregar(*buscar_articulo_por_codigo(tienda.db(), "PAN"), 1, 110.5);
    const int venta = registrar_venta(tienda.db(), config(), v, caja, Pago{}).venta_id;
    const ComprobanteFiscal k = comprobante(venta);
    // One milk is free: 121.00 + 110.50 = 231.50, net 100.00 + 100.00. Spread by list price
    // instead, the bread would get 110.50 / 352.50 of the total, 72.57, and its VAT would be 6.90
    // instead of 10.50.
    EXPECT_DOUBLE_EQ(k.total, 231.5);
    EXPECT_DOUBLE_EQ(k.neto, 200.0);
    ASSERT_EQ(k.alicuotas.size(), 2u);
    EXPECT_DOUBLE_EQ(k.alicuotas[0].importe, 10.5);  // the bread, 10.5 %
    EXPECT_DOUBLE_EQ(k.alicuotas[1].importe, 21.0);  // one milk, 21 %
    ASSERT_EQ(autorizador().autorizar(venta).resultado, Resultado::autorizado);
}

// The class is settled when the sale is registered, from the emitter's condition in the settings,
// the kind of document and the customer. It is therefore checked before anything is sent.
TEST_F(Facturacion, TheVoucherClassFollowsTheEmitterAndTheCustomer) {
    struct Caso {
        const char* nombre;
        const char* emisor;
        const char* tipo;
        int cliente;
        // Empty means that the document gets no voucher at all, as a PRESUPUESTO does.
        std::optional<int> clase;
        int doc_tipo;
        double iva;
    };
    const Caso casos[] = {
        {"consumidor final", "Responsable Inscripto", "TICKET FISCAL", 1, FACTURA_B, DOC_SIN_IDENTIFICAR, 52.5},
        {"empresa inscripta", "Responsable Inscripto", "FACTURA A", 2, FACTURA_A, DOC_CUIT, 52.5},
        {"monotributo", "Monotributo", "TICKET FISCAL", 2, FACTURA_C, DOC_CUIT, 0.0},
        {"presupuesto", "Responsable Inscripto", "PRESUPUESTO", 1, std::nullopt, 0, 0.0},
    };
    for (const Caso& c : casos) {
        // Has to precede the sale: the voucher takes the emitter's condition from the settings
        // passed to registrar_venta.
        configurar({{QStringLiteral("fiscal_condicion_iva"), QString::fromUtf8(c.emisor)}});
        const int venta = vender(QString::fromUtf8(c.tipo), c.cliente);
        const auto k = comprobante_de_venta(tienda.db(), venta);
        ASSERT_EQ(k.has_value(), c.clase.has_value()) << c.nombre;
        // With no voucher there is nothing to authorise, and dereferencing k below would be
        // invalid.
        if (!k) continue;
        EXPECT_EQ(k->clase, *c.clase) << c.nombre;
        EXPECT_EQ(k->doc_tipo, c.doc_tipo) << c.nombre;
        const ResultadoAutorizacion r = autorizador().autorizar(venta);
        EXPECT_EQ(r.resultado, Resultado::autorizado) << c.nombre << ": " << r.mensaje.toStdString();
        const QJsonArray en_arca = autorizados();
        // Each case adds one voucher at ARCA, so the last one is its own. A monotributista's C
        // carries no VAT although the articles have rates.
        EXPECT_DOUBLE_EQ(en_arca.last().toObject().value("iva").toDouble(), c.iva) << c.nombre;
    }
}

// The switch is read when the sale is registered: with it off no voucher is created and the sale's
// cae column stays NULL. The count of 0 tickets shows that not even a login was made.
TEST_F(Facturacion, SwitchedOffNothingIsQueuedOrSent) {
    configurar({{QStringLiteral("fiscal_activo"), QStringLiteral("0")}});
    const int venta = vender();
    EXPECT_FALSE(comprobante_de_venta(tienda.db(), venta).has_value());
    EXPECT_TRUE(tienda.db().scalar(QStringLiteral("SELECT cae FROM ventas WHERE id = ?"), {venta}).isNull());
    EXPECT_EQ(arca.estado().value("tickets_emitidos").toInt(), 0);
}

// ---------------------------------------------------------------------------
// When ARCA is down, slow, faulty or loses the answer

TEST_F(Facturacion, ASaleMadeWhileArcaIsDownIsAuthorisedOnceWhenItComesBack) {
    arca.modo("caido");
    // The sale itself must go through with ARCA down; the failure shows only in the attempt to
    // authorise.
    const int venta = vender();
    ResultadoAutorizacion r = autorizador().autorizar(venta);
    EXPECT_EQ(r.resultado, Resultado::pendiente);
    EXPECT_FALSE(r.mensaje.isEmpty());
    EXPECT_EQ(comprobante(venta).estado, ESTADO_PENDIENTE);
    EXPECT_EQ(pendientes_de_caja(tienda.db(), caja), 1);

    arca.modo("normal");
    // The background pass returns how many vouchers it authorised: 1 now, and 0 on the second run
    // because nothing is left pending. ARCA holding a single voucher shows that no attempt was
    // duplicated.
    EXPECT_EQ(autorizador().autorizar_pendientes(), 1);
    EXPECT_EQ(comprobante(venta).estado, ESTADO_AUTORIZADO);
    EXPECT_EQ(autorizador().autorizar_pendientes(), 0);
    EXPECT_EQ(autorizados().size(), 1);
    EXPECT_EQ(pendientes_de_caja(tienda.db(), caja), 0);
}

// After a lost answer the shop cannot tell whether ARCA authorised the voucher. The number it
// asked for is kept, so the next attempt first looks that number up and takes over the CAE found
// there instead of requesting another.
TEST_F(Facturacion, AnAnswerLostOnTheWayIsLookedUpNotAskedTwice) {
    const int venta = vender();
    autorizador().credenciales();  // the ticket first, so that only the invoice's answer is lost
    arca.modo("perder_respuesta");
    EXPECT_EQ(autorizador().autorizar(venta).resultado, Resultado::pendiente);
    ASSERT_EQ(autorizados().size(), 1);  // ARCA did authorise it

    arca.modo("normal");
    EXPECT_EQ(autorizador().autorizar(venta).resultado, Resultado::autorizado);
    const QJsonObject estado = arca.estado();
    // Still one request for a CAE after two attempts: the second one only consulted. A count of 2
    // would mean the same sale could be invoiced twice.
    EXPECT_EQ(estado.value("solicitudes_cae").toInt(), 1);
    const QJsonArray en_arca = autorizados();
    ASSERT_EQ(en_arca.size(), 1);
    EXPECT_EQ(comprobante(venta).cae, en_arca[0].toObject().value("cae").toString());
    EXPECT_EQ(comprobante(venta).numero, 1);

    // The next sale takes the next number.
    const int otra = vender();
    EXPECT_EQ(autorizador().autorizar(otra).resultado, Resultado::autorizado);
    // The recovered voucher counts as number 1, so the sequence goes on without a gap or a repeat.
    EXPECT_EQ(comprobante(otra).numero, 2);
}

// Each failure must end as pending, with its own words for the shop, within the time allowed for
// the attempt. A single sale goes through the whole table, which works because a pending voucher
// can be tried again.
TEST_F(Facturacion, ASlowFaultyOrUntrustedServiceLeavesTheVoucherPendingWithinTheWait) {
    struct Caso {
        const char* nombre;
        const char* modo;
        // Passed to the simulator with the mode; only the slow case uses it, with 4 s against a
        // wait of 1.5 s.
        double segundos;
        bool confiada;  // the stand-in's authority is trusted
        const char* dice;
        const char* otro_servidor = nullptr;  // the address of both services, instead of the stand-in
    };
    const Caso casos[] = {
        {"lento", "lento", 4.0, true, "no respondió a tiempo"},
        {"falla SOAP", "fault", 0, true, "Servicio no disponible"},
        {"conexión cortada", "caido", 0, true, "Se cortó la conexión"},
        {"certificado sin autoridad conocida", "normal", 0, false, "no es de confianza"},
        // Found or not by the resolver, never waited for beyond the attempt's time.
        {"un servidor que no existe", "normal", 0, true, "servidor-que-no-existe.invalid",
         "https://servidor-que-no-existe.invalid/servicio"},
    };
    const int venta = vender();
    for (const Caso& c : casos) {
        // Built anew for each case, because the lines below change the wait, the trusted authority
        // and the addresses.
        AjustesFiscales a = ajustes_fiscales(config());
        a.https.tiempo_ms = 1500;
        // Without the simulator's authority its certificate cannot be verified, so the connection
        // has to fail before any data is sent.
        if (!c.confiada) a.https.autoridad_extra.clear();
        if (c.otro_servidor) a.direcciones = {QLatin1String(c.otro_servidor), QLatin1String(c.otro_servidor)};
        arca.modo(c.modo, c.segundos);
        QElapsedTimer reloj;
        reloj.start();
        const ResultadoAutorizacion r = Autorizador(tienda.db(), a).autorizar(venta);
        // The limit lies between the 1.5 s allowed and the 4 s the slow answer takes: waiting for
        // the whole answer would fail here, while slow machines have 1.5 s to spare.
        EXPECT_LT(reloj.elapsed(), 3000) << c.nombre;
        EXPECT_EQ(r.resultado, Resultado::pendiente) << c.nombre;
        EXPECT_TRUE(r.mensaje.contains(QString::fromUtf8(c.dice))) << c.nombre << ": " << r.mensaje.toStdString();
        // The reason is also stored with the voucher, so it can be shown later without repeating
        // the attempt.
        EXPECT_EQ(comprobante(venta).mensaje, r.mensaje) << c.nombre;
    }
    EXPECT_EQ(arca.estado().value("tickets_emitidos").toInt(), 0);  // nothing reached it untrusted
    // Answers in chunks are read as well as whole ones.
    arca.modo("trozos");
    EXPECT_EQ(autorizador().autorizar(venta).resultado, Resultado::autorizado);
    // One voucher at ARCA after the failed attempts and the good one: none of the failures left an
    // authorisation behind.
    EXPECT_EQ(autorizados().size(), 1);
}

// A refusal is an answer, unlike a failure of the service: the voucher leaves the pending state,
// keeps ARCA's code and text, and holds no number.
TEST_F(Facturacion, ARefusalKeepsArcasWordsAndCanBeTriedAgain) {
    const int venta = vender();
    arca.modo("rechazar");
    ResultadoAutorizacion r = autorizador().autorizar(venta);
    EXPECT_EQ(r.resultado, Resultado::rechazado);
    EXPECT_TRUE(r.mensaje.startsWith(QStringLiteral("10063: El receptor"))) << r.mensaje.toStdString();
    const auto lista = comprobantes_sin_autorizar(tienda.db());
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].estado, ESTADO_RECHAZADO);
    EXPECT_FALSE(lista[0].numero.has_value());
    // Refused vouchers wait for a person: the background pass leaves them.
    arca.modo("normal");
    EXPECT_EQ(autorizador().autorizar_pendientes(), 0);
    // reintentar is the way back for a refused voucher. It gets number 1, since the refusal used
    // none up.
    EXPECT_EQ(autorizador().reintentar(venta).resultado, Resultado::autorizado);
    EXPECT_EQ(comprobante(venta).numero, 1);
}

// ARCA authorised the voucher but its CAE cannot be read. Printing it would put a wrong code on
// the ticket, and asking again would invoice the sale twice, so the voucher stays pending with its
// number until a look-up brings a readable CAE.
TEST_F(Facturacion, AnUnreadableCaeIsLookedUpNotPrintedNorAskedAgain) {
    const int venta = vender();
    arca.modo("cae_ilegible");
    const ResultadoAutorizacion r = autorizador().autorizar(venta);
    EXPECT_EQ(r.resultado, Resultado::pendiente);
    EXPECT_TRUE(r.mensaje.contains(QStringLiteral("no se pueden leer"))) << r.mensaje.toStdString();
    EXPECT_EQ(comprobante(venta).numero, 1);  // kept: ARCA did authorise it
    EXPECT_FALSE(construir_ticket_txt(tienda.db(), config(), venta, 0, 0, 0, QStringLiteral("Efectivo"))
                     ->texto.contains(QStringLiteral("CAE:")));

    arca.modo("normal");
    EXPECT_EQ(autorizador().autorizar(venta).resultado, Resultado::autorizado);
    const QJsonArray en_arca = autorizados();
    ASSERT_EQ(en_arca.size(), 1);
    EXPECT_EQ(comprobante(venta).cae, en_arca[0].toObject().value("cae").toString());
    // One request in total: the second attempt got the CAE by consulting the number kept.
    EXPECT_EQ(arca.estado().value("solicitudes_cae").toInt(), 1);
}

// The opposite of a lost answer, though the shop sees the same thing. Only consulting ARCA about
// the number tells them apart: if ARCA has no such voucher, the number is free again.
TEST_F(Facturacion, ARequestThatNeverArrivedGivesItsNumberToTheNextVoucher) {
    const int perdida = vender();
    // Logs in first, so that the request lost below is the invoice and not the login.
    autorizador().credenciales();
    arca.modo("perder_pedido");
    EXPECT_EQ(autorizador().autorizar(perdida).resultado, Resultado::pendiente);
    EXPECT_EQ(comprobante(perdida).numero, 1);  // asked for, no answer

    // The next sale settles the number first: ARCA never had it, so it is this sale's.
    arca.modo("normal");
    const int siguiente = vender();
    EXPECT_EQ(autorizador().autorizar(siguiente).resultado, Resultado::autorizado);
    EXPECT_EQ(comprobante(siguiente).numero, 1);
    // The number was taken back from the first voucher when the second one used it; two vouchers
    // holding number 1 would let the first pick up the CAE of the second.
    EXPECT_FALSE(comprobante(perdida).numero.has_value());
    // The first sale is then asked for like a new one and gets the number after it.
    EXPECT_EQ(autorizador().autorizar(perdida).resultado, Resultado::autorizado);
    EXPECT_EQ(comprobante(perdida).numero, 2);
    EXPECT_NE(comprobante(perdida).cae, comprobante(siguiente).cae);
    EXPECT_EQ(autorizados().size(), 2);
}

// The date sent is the sale's own unless ARCA would no longer take it. It may be at most 5 days
// back and not earlier than the last voucher authorised, so a late voucher moves forward to the
// first date that meets both.
TEST_F(Facturacion, AVoucherSentLateTakesTheEarliestDateArcaStillTakes) {
    const QDate hoy = QDate::currentDate();
    // In order: each case finds the vouchers the cases before it authorised.
    struct Caso {
        const char* nombre;
        int dias_atras;       // the sale's date
        bool otra_hoy;        // another sale authorised today first
        int esperados_atras;  // the date sent
    };
    // Ten days back is moved to 5. Yesterday is later than the voucher of 5 days ago, so it stays
    // at 1. Once a voucher of today is authorised, yesterday would go backwards, so today is sent.
    const Caso casos[] = {
        {"hace diez días, sin otros", 10, false, 5},
        {"ayer, tras uno de hace cinco días", 1, false, 1},
        {"ayer, con uno de hoy ya autorizado", 1, true, 0},
    };
    for (const Caso& c : casos) {
        if (c.otra_hoy) {
            // Sold and authorised before the late sale exists, so ARCA's last voucher is dated
            // today by then.
            const int otra = vender();
            ASSERT_EQ(autorizador().autorizar(otra).resultado, Resultado::autorizado) << c.nombre;
        }
        // Sales are dated today, so the voucher's date is moved back by SQL before the attempt.
        const int venta = vender();
        escribir_sql(tienda.db(), "UPDATE comprobantes_fiscales SET fecha = ? WHERE venta_id = ?",
                     {hoy.addDays(-c.dias_atras).toString(Qt::ISODate), venta});
        const ResultadoAutorizacion r = autorizador().autorizar(venta);
        ASSERT_EQ(r.resultado, Resultado::autorizado) << c.nombre << ": " << r.mensaje.toStdString();
        EXPECT_EQ(comprobante(venta).fecha, hoy.addDays(-c.esperados_atras)) << c.nombre;
        // The QR must carry the date that was sent, not the date of the sale, or it would not
        // match what ARCA holds.
        EXPECT_EQ(json_del_qr(comprobante(venta).qr_url).value("fecha").toString(),
                  hoy.addDays(-c.esperados_atras).toString(Qt::ISODate))
            << c.nombre;
    }
}

// ---------------------------------------------------------------------------
// The login ticket and the tills

TEST_F(Facturacion, TwoTillsShareOneLoginTicket) {
    const Credenciales primera = autorizador().credenciales();
    // A second connection to the same file plays the other till: what the two share, they share
    // through the database.
    Db otra_caja(tienda.db_path());
    const Credenciales segunda = Autorizador(otra_caja, ajustes_fiscales(config())).credenciales();
    EXPECT_EQ(primera.token, segunda.token);
    // One login for both tills: the second one found the stored ticket still valid and reused it.
    EXPECT_EQ(arca.estado().value("tickets_emitidos").toInt(), 1);

    // Both sell; each voucher is authorised with the same ticket and its own number.
    const int venta = vender();
    // The sale was registered on the first connection and is authorised from the other one, so any
    // till can send any pending voucher.
    EXPECT_EQ(Autorizador(otra_caja, ajustes_fiscales(config())).autorizar(venta).resultado, Resultado::autorizado);
    const int otra = vender();
    EXPECT_EQ(autorizador().autorizar(otra).resultado, Resultado::autorizado);
    EXPECT_EQ(comprobante(otra).numero, 2);
    EXPECT_EQ(arca.estado().value("tickets_emitidos").toInt(), 1);
}

// Only one till at a time talks to ARCA about vouchers, so that two of them cannot ask for the
// same number. The turn is a row in fiscal_acceso with a holder and an end time. While it runs
// others wait up to their own limit and then give up, leaving the row untouched.
TEST_F(Facturacion, AnotherTillsTurnIsWaitedForAndNeverTakenOrReleased) {
    const int venta = vender();
    // Another till is asking ARCA right now.
    escribir_sql(tienda.db(),
                 "INSERT INTO fiscal_acceso (servicio, ocupado_hasta, ocupado_por) VALUES ('cola', ?, 'otra caja')",
                 {QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODate)});
    AjustesFiscales a = ajustes_fiscales(config());
    // Far shorter than the 60 s of the turn written above, so the attempt must run out of time
    // while the turn is still taken.
    a.https.tiempo_ms = 800;
    const ResultadoAutorizacion r = Autorizador(tienda.db(), a).autorizar(venta);
    EXPECT_EQ(r.resultado, Resultado::pendiente);
    EXPECT_EQ(r.mensaje, "Otra terminal está autorizando comprobantes.");
    EXPECT_EQ(tienda.db().scalar("SELECT ocupado_por FROM fiscal_acceso WHERE servicio = 'cola'").toString(),
              "otra caja");
    // No CAE was requested without holding the turn.
    EXPECT_EQ(arca.estado().value("solicitudes_cae").toInt(), 0);

    // Its turn ran out (the till stopped half-way): this one takes it, and gives back only its own.
    escribir_sql(tienda.db(), "UPDATE fiscal_acceso SET ocupado_hasta = ? WHERE servicio = 'cola'",
                 {QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODate)});
    // The end time is now in the past, so the turn can be taken even though its holder never
    // released it.
    EXPECT_EQ(autorizador().autorizar(venta).resultado, Resultado::autorizado);
    // Once finished, the holder is cleared and the next till does not have to wait for the end
    // time.
    EXPECT_TRUE(tienda.db().scalar("SELECT ocupado_por FROM fiscal_acceso WHERE servicio = 'cola'").isNull());
}

// A till that dies while ARCA answers slowly must not hold the others back for long: the
// turn it writes ends a few seconds past its attempt's own deadline.
TEST_F(Facturacion, ATurnLastsNoLongerThanItsAttemptCouldGoOn) {
    const int venta = vender();
    // With the ticket already stored, the slow attempt spends its time on the voucher, which is
    // when the turn is held.
    autorizador().credenciales();
    arca.modo("lento", 0.5);
    AjustesFiscales a = ajustes_fiscales(config());
    a.https.tiempo_ms = 3000;
    // The lambda uses the shop's path, the settings and the sale by reference, so these must
    // outlive the thread; the join below guarantees it.
    std::thread caja_lenta([&] {
        // The thread opens its own connection instead of sharing the one the test uses.
        Db propia(tienda.db_path());
        Autorizador(propia, a).autorizar(venta);
    });
    Db otra(tienda.db_path());
    QString hasta;
    // Watches for the turn from outside, looking every 10 ms and up to 200 times. With each answer
    // delayed by 0.5 s, the turn stays visible over many looks.
    for (int i = 0; i < 200 && hasta.isEmpty(); ++i) {
        hasta = otra.scalar(QStringLiteral("SELECT ocupado_hasta FROM fiscal_acceso WHERE servicio = 'cola' AND "
                                           "ocupado_por IS NOT NULL"))
                    .toString();
        if (hasta.isEmpty()) QThread::msleep(10);
    }
    // Joined before the assert: a failed assert returns from the test, and destroying a thread
    // that is still joinable terminates the program.
    caja_lenta.join();
    ASSERT_FALSE(hasta.isEmpty()) << "the turn was never seen taken";
    const qint64 dura = QDateTime::currentDateTimeUtc().secsTo(QDateTime::fromString(hasta, Qt::ISODate));
    // The attempt may take 3 s and the turn may end up to 5 s after that, so at most 8 s can
    // remain.
    EXPECT_LE(dura, 3 + 5) << hasta.toStdString();
    EXPECT_EQ(comprobante(venta).estado, ESTADO_AUTORIZADO);
}

// ARCA does not issue a second login ticket while one is valid. If the shop has lost its copy it
// can only wait, so the voucher stays pending with a message that says why.
TEST_F(Facturacion, ATicketArcaHoldsButTheShopLostIsExplained) {
    autorizador().credenciales();
    // Removes the shop's copy of the ticket while the simulator still counts it as valid.
    escribir_sql(tienda.db(), "DELETE FROM fiscal_acceso");
    const int venta = vender();
    const ResultadoAutorizacion r = autorizador().autorizar(venta);
    EXPECT_EQ(r.resultado, Resultado::pendiente);
    EXPECT_TRUE(r.mensaje.contains(QStringLiteral("ticket de acceso vigente"))) << r.mensaje.toStdString();
    // The renewal lease was given back: the next attempt may ask again.
    EXPECT_EQ(
        tienda.db().scalar(QStringLiteral("SELECT COUNT(*) FROM fiscal_acceso WHERE ocupado_por IS NOT NULL")).toInt(),
        0);
}

// ---------------------------------------------------------------------------
// Credit notes

TEST_F(Facturacion, ACreditNoteWaitsForItsSaleThenNamesIt) {
    const int venta = vender();
    PedidoDevolucion p;
    p.venta_id = venta;
    p.caja_id = caja;
    // Returns every line in full, keyed by the id of the sale's line.
    for (const LineaVendida& l : lineas_vendidas(tienda.db(), venta)) p.cantidades[l.linea_id] = l.cantidad;
    // The note's id is used like a sale's: its voucher, its authorisation and its ticket are all
    // looked up with it.
    const int nota = registrar_devolucion(tienda.db(), config(), p).id;
    EXPECT_EQ(comprobante(nota).clase, NOTA_CREDITO_B);
    EXPECT_DOUBLE_EQ(comprobante(nota).total, 352.5);

    // Its sale refused: the note waits, and does not hold back the vouchers behind it.
    arca.modo("rechazar");
    EXPECT_EQ(autorizador().autorizar(venta).resultado, Resultado::rechazado);
    arca.modo("normal");
    const int otra = vender();
    const ResultadoAutorizacion r = autorizador().autorizar(nota);
    // Waiting is a result of its own, apart from pending: nothing is wrong with the service, but
    // the note has to name an invoice that has no number yet.
    EXPECT_EQ(r.resultado, Resultado::espera);
    EXPECT_EQ(r.mensaje, "Espera la autorización de la venta TF-00000001.");
    // Only the other sale is authorised in this pass: the refused one needs a person, and the note
    // is skipped without stopping the queue.
    EXPECT_EQ(autorizador().autorizar_pendientes(), 1);
    EXPECT_EQ(comprobante(otra).estado, ESTADO_AUTORIZADO);

    // The sale tried again by hand; then the note goes, naming it.
    ASSERT_EQ(autorizador().reintentar(venta).resultado, Resultado::autorizado);
    // The note goes now, because its sale has a CAE and a number.
    EXPECT_EQ(autorizador().autorizar_pendientes(), 1);
    EXPECT_EQ(comprobante(nota).estado, ESTADO_AUTORIZADO) << comprobante(nota).mensaje.toStdString();
    EXPECT_EQ(comprobante(nota).numero, 1);  // numbered apart from the invoices
    const QJsonObject en_arca = autorizados().last().toObject();
    EXPECT_EQ(en_arca.value("tipo").toInt(), NOTA_CREDITO_B);
    EXPECT_EQ(en_arca.value("asociado").toArray(),
              QJsonArray({FACTURA_B, 3, static_cast<int>(*comprobante(venta).numero)}));
}

// ---------------------------------------------------------------------------
// The tickets

TEST_F(Facturacion, TheSampleSalesPdfTicketCarriesAQrThatReadsBackAsArcasJson) {
    const int venta = vender_muestra();
    ASSERT_EQ(autorizador().autorizar(venta).resultado, Resultado::autorizado);
    // Only the document number and the fiscal part are filled in, which is enough for the QR
    // block.
    VentaData datos;
    datos.nro_comprobante = QStringLiteral("TF-00000001");
    datos.fiscal = fiscal_de_venta(tienda.db(), venta);
    // Both parts are needed: the first guards the dereference, the second ensures that there is a
    // QR to print.
    ASSERT_TRUE(datos.fiscal && datos.fiscal->autorizado);
    const QString pdf = generar_ticket_pdf(datos, tienda.dir());

    // Printed at a receipt printer's 203 dpi, read back by a scanner.
    QProcess a_imagen;
    a_imagen.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("203"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                    pdf, tienda.dir() + QStringLiteral("/qr")});
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // fails here and not further down.
    ASSERT_TRUE(a_imagen.waitForFinished(30000) && a_imagen.exitCode() == 0);
    QProcess lector;
    // Every kind of code is turned off and then QR alone turned on, so nothing else on the page
    // can be taken for one. With --raw the output is just the text, and the trim removes its line
    // end.
    lector.start(QStringLiteral("zbarimg"),
                 {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                  QStringLiteral("-Sqrcode.enable"), tienda.dir() + QStringLiteral("/qr.png")});
    ASSERT_TRUE(lector.waitForFinished(30000));
    const QString leido = QString::fromUtf8(lector.readAllStandardOutput()).trimmed();
    // Compared whole, so a single module misread through too small a print size would show up.
    EXPECT_EQ(leido, datos.fiscal->qr_url);
    const QJsonObject json = json_del_qr(leido);
    EXPECT_EQ(json.value("ver").toInt(), 1);
    EXPECT_EQ(json.value("fecha").toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(json.value("cuit").toInteger(), 20111111112LL);
    EXPECT_EQ(json.value("ptoVta").toInt(), 3);
    EXPECT_EQ(json.value("tipoCmp").toInt(), FACTURA_B);
    EXPECT_EQ(json.value("nroCmp").toInt(), 1);
    EXPECT_DOUBLE_EQ(json.value("importe").toDouble(), 17370.0);
    EXPECT_EQ(json.value("moneda").toString(), "PES");
    EXPECT_EQ(json.value("ctz").toInt(), 1);
    EXPECT_EQ(json.value("tipoDocRec").toInt(), DOC_SIN_IDENTIFICAR);
    EXPECT_EQ(json.value("nroDocRec").toInt(), 0);
    EXPECT_EQ(json.value("tipoCodAut").toString(), "E");
    EXPECT_EQ(json.value("codAut").toInteger(), datos.fiscal->cae.toLongLong());
    // What ARCA holds of it: the discounted total split at 21 %, to the cent.
    const QJsonArray en_arca = autorizados();
    ASSERT_EQ(en_arca.size(), 1);
    const QJsonObject a = en_arca[0].toObject();
    EXPECT_DOUBLE_EQ(a.value("total").toDouble(), 17370.0);
    // 17370.00 / 1.21 is 14355.3719, kept as 14355.37; the VAT is the remaining 3014.63, so both
    // parts add up to the total exactly.
    EXPECT_DOUBLE_EQ(a.value("neto").toDouble(), 14355.37);
    EXPECT_DOUBLE_EQ(a.value("iva").toDouble(), 3014.63);
}

TEST_F(Facturacion, TheTextTicketSaysCaeOrPending) {
    const int venta = vender();
    arca.modo("caido");
    autorizador().autorizar(venta);
    // 400.00 received for 352.50 leaves 47.50 of change, the same figures used for both versions
    // of the ticket.
    const auto pendiente = construir_ticket_txt(tienda.db(), config(), venta, 400, 0, 47.5, QStringLiteral("Efectivo"));
    ASSERT_TRUE(pendiente);
    EXPECT_TRUE(pendiente->texto.contains(QString::fromUtf8(TEXTO_PENDIENTE_AUTORIZACION)));
    EXPECT_FALSE(pendiente->texto.contains(QStringLiteral("CAE:")));
    // No CAE, no QR: the address must not exist before the authorisation, or the ticket would
    // point to a voucher that ARCA does not hold.
    EXPECT_TRUE(pendiente->qr_url.isEmpty());

    arca.modo("normal");
    // The same sale is sent again and its ticket built anew; the pending text has to disappear
    // from it.
    autorizador().autorizar(venta);
    const ComprobanteFiscal k = comprobante(venta);
    const auto autorizado =
        construir_ticket_txt(tienda.db(), config(), venta, 400, 0, 47.5, QStringLiteral("Efectivo"));
    ASSERT_TRUE(autorizado);
    EXPECT_TRUE(autorizado->texto.contains(QStringLiteral("ARCA: FACTURA B 00003-00000001\nCAE: ") + k.cae));
    EXPECT_TRUE(
        autorizado->texto.contains(QStringLiteral("VTO. CAE: ") + k.cae_vto.toString(QStringLiteral("dd/MM/yyyy"))));
    EXPECT_FALSE(autorizado->texto.contains(QString::fromUtf8(TEXTO_PENDIENTE_AUTORIZACION)));
    EXPECT_EQ(autorizado->qr_url, k.qr_url);
    // The receipt printer draws the same address with its own QR command.
    OpcionesEscpos o;
    o.qr = autorizado->qr_url.toLatin1();
    const QByteArray bytes = documento_escpos(autorizado->texto.split(QLatin1Char('\n')), {}, o);
    // The store command of the QR: its length counts the data plus the three bytes 1P0, low byte
    // first. For an address of 300 bytes that is 303, sent as 0x2F 0x01. An address over 252 bytes
    // needs the high byte, so a wrong order here would spoil real tickets.
    const QByteArray guardar =
        QByteArray("\x1D(k", 3) + char((o.qr.size() + 3) & 0xFF) + char((o.qr.size() + 3) >> 8) + "1P0" + o.qr;
    EXPECT_TRUE(bytes.contains(guardar));
    // Anything sent after the cut would come out on the next customer's ticket.
    EXPECT_LT(bytes.indexOf(guardar), bytes.indexOf(QByteArray("\x1DV", 2)));  // before the cut
}

TEST_F(Facturacion, TheZSaysHowManyOfItsVouchersAreStillPending) {
    arca.modo("caido");
    autorizador().autorizar(vender());
    autorizador().autorizar(vender());
    // The register can be closed with vouchers still pending; 705.00 is the two sales of 352.50.
    // The count is taken for this register at closing time.
    const CierreCaja con_pendientes = cerrar_caja(tienda.db(), caja, 705.0);
    EXPECT_EQ(con_pendientes.comprobantes_pendientes, 2);
    const QString z = construir_resumen_z_txt(con_pendientes, config());
    EXPECT_TRUE(z.contains(QRegularExpression(QStringLiteral("Sin autorizar por ARCA: +2\\n")))) << z.toStdString();

    // Authorised later, the register's next Z (another register) does not carry them.
    arca.modo("normal");
    // Closing the register does not stop its vouchers: the background pass still finds and
    // authorises both.
    EXPECT_EQ(autorizador().autorizar_pendientes(), 2);
    EXPECT_EQ(pendientes_de_caja(tienda.db(), caja), 0);
    const int otra = abrir_caja(tienda.db(), 1, 0.0);
    const CierreCaja sin_pendientes = cerrar_caja(tienda.db(), otra, 0.0);
    // With nothing pending the line is left out altogether, not printed with a zero.
    EXPECT_FALSE(construir_resumen_z_txt(sin_pendientes, config()).contains(QStringLiteral("Sin autorizar")));
}

// ---------------------------------------------------------------------------
// Every receiver condition gets the class ARCA takes for it

namespace {

// "20" and eight digits followed by their check digit.
QString cuit_con_verificador(const QString& diez) {
    // Weights for the ten digits, in order. The caller must pass exactly ten digits: the loop
    // indexes all of them, and digitValue gives -1 for any other character.
    static const int pesos_cuit[] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int suma = 0;
    for (int i = 0; i < 10; ++i) suma += diez[i].digitValue() * pesos_cuit[i];
    // For 2033000001 the sum is 10 + 9 + 6 + 2 = 27, 27 % 11 is 5, and 11 - 5 gives 6, so the CUIT
    // is 20330000016. The outer % 11 turns 11 into 0 when the sum divides evenly, and a 10, which
    // is not a single digit, becomes 9.
    const int v = (11 - suma % 11) % 11;
    return diez + QString::number(v == 10 ? 9 : v);
}

}  // namespace

// Follows each receiver condition to the class, the condition code ARCA receives and the legends
// on the ticket. A and B differ on paper too: an A shows net and VAT apart, while a B states the
// VAT contained in the price.
TEST_F(Facturacion, EachReceiverConditionGetsTheClassArcaTakes) {
    struct Caso {
        const char* condicion;
        bool con_cuit;
        int clase;
        int condicion_id;  // what ARCA receives
        bool leyenda;      // Ley 27.618
        bool iva_contenido;
    };
    const Caso casos[] = {
        {"Monotributista", true, FACTURA_A, 6, true, false},
        {"Monotributista Social", true, FACTURA_A, 13, true, false},
        {"Monotributo Trabajador Independiente Promovido", true, FACTURA_A, 16, true, false},
        {"Responsable Inscripto", true, FACTURA_A, 1, false, false},
        {"Exento", true, FACTURA_B, 4, false, true},
        {"Sujeto No Categorizado", false, FACTURA_B, 7, false, true},
        {"IVA No Alcanzado", true, FACTURA_B, 15, false, true},
        {"Consumidor Final", false, FACTURA_B, 5, false, true},
        // No CUIT, no A: a final consumer's B, with the condition a B may carry.
        {"Monotributista", false, FACTURA_B, 5, false, true},
    };
    int n = 0;
    // Starts well above the ids already in use; the first customer inserted is 11.
    int cliente = 10;
    for (const Caso& c : casos) {
        ++cliente;
        // Pads the counter to six digits, so the first one is built from 2033000001. Each customer
        // with a CUIT gets a different one, with a correct check digit.
        const QString cuit =
            c.con_cuit ? cuit_con_verificador(QStringLiteral("2033%1").arg(++n, 6, 10, QLatin1Char('0'))) : QString();
        escribir_sql(tienda.db(), "INSERT INTO clientes (id, nombre, cuit, condicion_iva) VALUES (?, 'Cliente', ?, ?)",
                     {cliente, cuit.isEmpty() ? QVariant() : QVariant(cuit), QString::fromUtf8(c.condicion)});
        // The sale is made as a plain TICKET FISCAL in every case, so an A results from the
        // customer's data and not from the document asked for.
        const int venta = vender(QStringLiteral("TICKET FISCAL"), cliente);
        const ResultadoAutorizacion r = autorizador().autorizar(venta);
        ASSERT_EQ(r.resultado, Resultado::autorizado) << c.condicion << ": " << r.mensaje.toStdString();
        const QJsonArray en_arca = autorizados();
        ASSERT_FALSE(en_arca.isEmpty());
        EXPECT_EQ(en_arca.last().toObject().value("tipo").toInt(), c.clase) << c.condicion;
        EXPECT_EQ(en_arca.last().toObject().value("condicion").toInt(), c.condicion_id) << c.condicion;

        // Wrapped to the ticket's width: read as one line.
        const QString ticket =
            construir_ticket_txt(tienda.db(), config(), venta, 0, 0, 0, QStringLiteral("Efectivo"))->texto.simplified();
        // Compared with the flag instead of just expected, so a legend that appears where it does
        // not belong fails as well.
        EXPECT_EQ(ticket.contains(QStringLiteral("Ley Nº 27.618")), c.leyenda) << c.condicion;
        EXPECT_EQ(ticket.contains(QStringLiteral("Ley 27.743")), c.iva_contenido) << c.condicion;
        // An A shows the receiver's CUIT and its VAT apart: 300.00 net, 10.50 at 10.5 %, 42.00 at 21 %.
        const bool es_a = c.clase == FACTURA_A;
        EXPECT_EQ(ticket.contains(QStringLiteral("CUIT CLIENTE: ") + solo_digitos(cuit)), es_a) << c.condicion;
        // simplified() turned line ends and runs of spaces into single spaces, which is why three
        // lines of the ticket can be matched as one text.
        EXPECT_EQ(ticket.contains(QStringLiteral("NETO GRAVADO: $300.00 IVA 10.5%: $10.50 IVA 21%: $42.00")), es_a)
            << c.condicion << ": " << ticket.toStdString();
    }
}

// The contained VAT must be the same 52.50 on the text ticket, in the printer's bytes and in the
// PDF, and a credit note must state only the VAT of what it returns.
TEST_F(Facturacion, TheConsumersVatIsOnTheTicketsOfAFacturaBAndItsNote) {
    const int venta = vender();
    ASSERT_EQ(autorizador().autorizar(venta).resultado, Resultado::autorizado);
    // 2 × 121.00 at 21 % (42.00 of VAT) and 110.50 at 10.5 % (10.50): the VAT sent to ARCA.
    const auto ticket = construir_ticket_txt(tienda.db(), config(), venta, 400, 0, 47.5, QStringLiteral("Efectivo"));
    ASSERT_TRUE(ticket);
    EXPECT_TRUE(ticket->texto.contains(QRegularExpression(QStringLiteral(
        "Régimen de Transparencia Fiscal al\\nConsumidor \\(Ley 27\\.743\\)\\nIVA Contenido: +\\$52\\.50\\n"))))
        << ticket->texto.toStdString();
    // The receipt printer prints the same lines.
    const QByteArray bytes = documento_escpos(ticket->texto.split(QLatin1Char('\n')), {}, OpcionesEscpos{});
    EXPECT_TRUE(bytes.contains("IVA Contenido:"));

    // The PDF too, read back from the file.
    VentaData datos;
    datos.nro_comprobante = QStringLiteral("TF-00000001");
    datos.fiscal = fiscal_de_venta(tienda.db(), venta);
    QProcess texto;
    // The dash sends the text to standard output, and -layout keeps each label on the same line as
    // its amount.
    texto.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), generar_ticket_pdf(datos, tienda.dir()), QStringLiteral("-")});
    ASSERT_TRUE(texto.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(texto.readAllStandardOutput());
    // The pattern allows any white space before the number of the law, since the PDF may break the
    // line there.
    EXPECT_TRUE(
        pdf.contains(QRegularExpression(QStringLiteral("Transparencia Fiscal al Consumidor \\(Ley\\s+27\\.743\\)"))))
        << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QRegularExpression(QStringLiteral("IVA Contenido:\\s+\\$ 52\\.50")))) << pdf.toStdString();

    // Its credit note for the loaf: 110.50 at 10.5 % holds 10.50 of VAT.
    PedidoDevolucion p;
    p.venta_id = venta;
    p.caja_id = caja;
    for (const LineaVendida& l : lineas_vendidas(tienda.db(), venta))
        if (l.articulo_id == pan) p.cantidades[l.linea_id] = 1.0;
    const int nota = registrar_devolucion(tienda.db(), config(), p).id;
    // Goes at once, because the sale it refers to is already authorised.
    ASSERT_EQ(autorizador().autorizar(nota).resultado, Resultado::autorizado);
    const QString de_la_nota =
        construir_ticket_txt(tienda.db(), config(), nota, 0, 0, 0, QStringLiteral("Efectivo"))->texto;
    EXPECT_TRUE(de_la_nota.contains(QRegularExpression(QStringLiteral("IVA Contenido: +\\$10\\.50\\n"))))
        << de_la_nota.toStdString();

    // A monotributista's C shows none.
    configurar({{QStringLiteral("fiscal_condicion_iva"), QStringLiteral("Monotributo")}});
    // Sold after the emitter's condition was changed, so it is a C, which carries no VAT to state.
    const int c = vender();
    ASSERT_EQ(autorizador().autorizar(c).resultado, Resultado::autorizado);
    EXPECT_FALSE(construir_ticket_txt(tienda.db(), config(), c, 0, 0, 0, QStringLiteral("Efectivo"))
                     ->texto.contains(QStringLiteral("IVA Contenido")));
}

// One sale with an article for each rate, all at 100.00, so each rate makes a group of its own and
// none can hide behind another's amounts.
TEST_F(Facturacion, EachRateTravelsWithItsArcaCode) {
    const struct {
        double tasa;
        int codigo;
    } casos[] = {{0.0, 3}, {2.5, 9}, {5.0, 8}, {10.5, 4}, {21.0, 5}, {27.0, 6}};
    VentaEnCurso v;
    v.tipo_comprobante = QStringLiteral("TICKET FISCAL");
    int n = 0;
    for (const auto& c : casos) {
        const QString codigo = QStringLiteral("T%1").arg(++n);
        const int id = tienda.agregar_articulo(QStringLiteral("90%1").arg(n), codigo, codigo, 100.0, 10.0);
        // Set before the article is looked up for the cart, so that the line carries the new rate.
        escribir_sql(tienda.db(), "UPDATE articulos SET iva = ? WHERE id = ?", {c.tasa, id});
        v.carrito.agregar(*buscar_articulo_por_codigo(tienda.db(), codigo), 1, 100.0);
    }
    const int venta = registrar_venta(tienda.db(), config(), v, caja, Pago{}).venta_id;
    const ResultadoAutorizacion r = autorizador().autorizar(venta);
    ASSERT_EQ(r.resultado, Resultado::autorizado) << r.mensaje.toStdString();
    const QJsonArray en_arca = autorizados();
    ASSERT_EQ(en_arca.size(), 1);
    const QJsonArray alicuotas = en_arca[0].toObject().value("alicuotas").toArray();
    ASSERT_EQ(alicuotas.size(), 6);
    for (size_t i = 0; i < std::size(casos); ++i) {
        // [id, base, importe], in increasing rate; each 100.00 holds its rate's VAT.
        const QJsonArray a = alicuotas[static_cast<qsizetype>(i)].toArray();
        EXPECT_EQ(a[0].toInt(), casos[i].codigo) << casos[i].tasa;
        // Adding the VAT back to the base must return the price, within the rounding to cents. The
        // widest gap is at 21 %: 82.64 × 1.21 = 99.9944, which 0.006 still admits.
        EXPECT_NEAR(a[1].toDouble() * (1 + casos[i].tasa / 100), 100.0, 0.006) << casos[i].tasa;
    }
}

// ---------------------------------------------------------------------------
// A switch that is on with data that cannot work counts as off

TEST_F(Facturacion, ASwitchOnWithoutWorkingDataSellsAsIfOff) {
    // The same sale with invoicing off: what every case must print.
    configurar({{QStringLiteral("fiscal_activo"), QStringLiteral("0")}});
    const int apagada = vender_muestra();
    // Leaves out the number and the date, which change from sale to sale, so that the rest of the
    // ticket can be compared line by line. 20000.00 received for 17370.00 gives the 2630.00 of
    // change.
    const auto sin_numero = [&](int venta) {
        QStringList l = construir_ticket_txt(tienda.db(), config(), venta, 20000, 0, 2630, QStringLiteral("Efectivo"))
                            ->texto.split(QLatin1Char('\n'));
        l.removeIf([](const QString& x) { return x.startsWith("NUMERO:") || x.startsWith("FECHA:"); });
        return l;
    };
    const QStringList esperado = sin_numero(apagada);
    // Compares PDFs by the height of the composed ticket: an added fiscal block or pending notice
    // would make it taller.
    const auto pdf_esperado = [&](int venta) {
        VentaData d;
        d.fiscal = fiscal_de_venta(tienda.db(), venta);
        return componer_ticket(d).alto();
    };

    const struct {
        const char* nombre;
        const char* clave;
        QString valor;
    } casos[] = {
        {"sin certificado (el asistente de antes)", "fiscal_cert_path", QString()},
        {"CUIT con el dígito verificador mal", "fiscal_cuit", QStringLiteral("20-11111111-3")},
        {"sin punto de venta", "fiscal_punto_venta", QString()},
        {"clave de otro certificado", "fiscal_key_path", arca.archivo("servidor.key")},
    };
    for (const auto& c : casos) {
        // All the good settings first, then the faulty one. In the opposite order the fault would
        // be overwritten, and without the first step the faults of earlier cases would pile up.
        configurar(arca.ajustes());
        configurar({{QLatin1String(c.clave), c.valor}});
        // The two questions differ: the switch itself is on, yet invoicing does not run because
        // its data has a problem.
        EXPECT_TRUE(fiscal_activo(config())) << c.nombre;
        EXPECT_FALSE(facturacion_en_marcha(config())) << c.nombre;
        ASSERT_TRUE(problema_de_facturacion(config()).has_value()) << c.nombre;
        const int venta = vender_muestra();
        // No voucher is queued, so nothing is left waiting for a CAE that these settings could
        // never obtain.
        EXPECT_FALSE(comprobante_de_venta(tienda.db(), venta).has_value()) << c.nombre;
        EXPECT_EQ(sin_numero(venta), esperado) << c.nombre;
        EXPECT_DOUBLE_EQ(pdf_esperado(venta), pdf_esperado(apagada)) << c.nombre;
    }
    // The sales made with faulty settings do not count as pending in the Z either, and no login
    // was attempted for any of them.
    const QString z = construir_resumen_z_txt(cerrar_caja(tienda.db(), caja, 0.0), config());
    EXPECT_FALSE(z.contains(QStringLiteral("Sin autorizar"))) << z.toStdString();
    EXPECT_EQ(arca.estado().value("tickets_emitidos").toInt(), 0);

    // Mended, it works again at once (the checks are not kept past a change of the data).
    configurar(arca.ajustes());
    EXPECT_TRUE(facturacion_en_marcha(config()));
}

// ---------------------------------------------------------------------------
// The till's clock

TEST_F(Facturacion, ATillWhoseClockIsOffStillGetsItsTicketAndIsToldSo) {
    const struct {
        const char* nombre;
        double arca_adelanta;  // seconds ARCA's clock runs ahead of the till's
        const char* aviso;     // what the shop is told; empty: nothing
    } casos[] = {
        // In the order of ARCA's clock: a voucher is never dated before the one before it,
        // which near midnight a clock going back would do.
        {"media hora adelantada", -1800, "30 minutos adelantado"},
        {"tres minutos adelantada", -180, "3 minutos adelantado"},
        {"en hora", 0, ""},
        {"media hora atrasada", 1800, "30 minutos atrasado"},
    };
    for (const auto& c : casos) {
        // A negative value puts ARCA's clock behind, so the till is the one running ahead: -1800 s
        // is told as 30 minutes ahead.
        arca.desfase(c.arca_adelanta);
        // A new ticket each time: the previous one was made on another clock.
        escribir_sql(tienda.db(), "UPDATE fiscal_acceso SET token = NULL, sign = NULL, vence = NULL", {});
        const int venta = vender();
        const ResultadoAutorizacion r = autorizador().autorizar(venta);
        EXPECT_EQ(r.resultado, Resultado::autorizado) << c.nombre << ": " << r.mensaje.toStdString();
        // Takes no arguments: it tells what the last exchange with ARCA showed about the clock, so
        // it has to be read after the attempt.
        const QString aviso = aviso_de_reloj();
        if (*c.aviso == '\0') {
            EXPECT_TRUE(aviso.isEmpty()) << c.nombre << ": " << aviso.toStdString();
        } else {
            EXPECT_TRUE(aviso.contains(QLatin1String(c.aviso))) << c.nombre << ": " << aviso.toStdString();
        }
    }
    arca.desfase(0);
    // A successful exchange on matching clocks clears the notice, which would otherwise still be
    // there for whatever runs next in this process.
    autorizador().probar_conexion();
    EXPECT_TRUE(aviso_de_reloj().isEmpty());
}

// ---------------------------------------------------------------------------
// ARCA's production servers offer a Diffie-Hellman key OpenSSL 3 refuses by default

TEST(FacturacionTls, ArcasSmallDiffieHellmanKeyIsTakenForArcaOnly) {
    // Builds its own simulator instead of using the fixture's, because the small key has to be
    // chosen when the server is created.
    SimuladorArca arca(/*dh1024=*/true);
    TiendaTemporal tienda;
    {
        Transaccion tx(tienda.db());
        guardar_config(tienda.db(), arca.ajustes());
        tx.commit();
    }
    OpcionesHttps otro;
    // The simulator's authority is trusted here, so the connection cannot fail over the
    // certificate; what remains is the size of the key.
    otro.autoridad_extra = arca.archivo("ca.pem");
    try {
        post_https(QUrl(QStringLiteral("https://127.0.0.1:%1/wsfev1/service.asmx").arg(arca.puerto())), "text/xml",
                   QByteArray(), QByteArray(), otro);
        ADD_FAILURE() << "a connection that is not ARCA's took a 1024-bit key";
    } catch (const ErrorRed& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("conexión segura"))) << e.mensaje().toStdString();
    }
    Autorizador a(tienda.db(), ajustes_fiscales(cargar_config(tienda.db())));
    // The same server is accepted through the Autorizador: the exception for the small key belongs
    // to ARCA's connections and is not a setting of the whole program.
    EXPECT_NO_THROW(a.probar_conexion());
    EXPECT_NO_THROW(a.credenciales());
}
