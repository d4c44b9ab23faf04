// What an electronic invoice says of a sale: the voucher class and receiver, the net and VAT
// per rate adding up to the total to the cent, and the fiscal QR's content.
#include "core/fiscal/comprobante_fiscal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>

using namespace pos::fiscal;

namespace {

long long c(double x) { return std::llround(x * 100); }

}  // namespace

TEST(DesgloseIva, PartsAddUpToTheTotalToTheCent) {
    const struct {
        const char* caso;
        std::vector<LineaGravada> lineas;
        double total;
    } casos[] = {
        {"una línea al 21", {{121.0, 21}}, 121.0},
        {"tasas mezcladas", {{4500.50, 21}, {1350.0, 10.5}, {800.0, 0}, {99.99, 27}}, 6750.49},
        {"descuento del 10 %", {{4500.50, 21}, {1350.0, 10.5}}, 5265.45},
        {"recargo", {{100.0, 21}, {100.0, 10.5}}, 210.0},
        {"muchos centavos sueltos", std::vector<LineaGravada>(37, LineaGravada{0.33, 10.5}), 12.21},
        {"nota de crédito", {{-4500.50, 21}, {-1350.0, 10.5}}, -5850.50},
        {"total cero", {{0.0, 21}}, 0.0},
    };
    for (const auto& k : casos) {
        const Desglose d = desglosar(k.lineas, k.total);
        EXPECT_EQ(c(d.total), c(k.total)) << k.caso;
        EXPECT_EQ(c(d.neto) + c(d.iva), c(d.total)) << k.caso;
        long long base = 0, iva = 0;
        for (const IvaPorTasa& t : d.por_tasa) {
            base += c(t.base);
            iva += c(t.importe);
            // ARCA checks each rate's VAT against its base within a cent.
            EXPECT_LE(std::llabs(c(t.importe) - std::llround(c(t.base) * t.tasa / 100.0)), 1)
                << k.caso << " " << t.tasa;
            EXPECT_NE(t.id_arca, 0) << k.caso;
        }
        EXPECT_EQ(base, c(d.neto)) << k.caso;
        EXPECT_EQ(iva, c(d.iva)) << k.caso;
    }
}

TEST(DesgloseIva, TheSalesDiscountFallsOnEachRateInProportion) {
    // 10 % off a sale of 1 210 at 21 % and 1 105 at 10.5 %.
    const Desglose d = desglosar({{1210.0, 21}, {1105.0, 10.5}}, 2083.50);
    ASSERT_EQ(d.por_tasa.size(), 2u);
    EXPECT_DOUBLE_EQ(d.por_tasa[0].tasa, 10.5);
    EXPECT_DOUBLE_EQ(d.por_tasa[0].base, 900.0);
    EXPECT_DOUBLE_EQ(d.por_tasa[0].importe, 94.5);
    EXPECT_EQ(d.por_tasa[0].id_arca, 4);
    EXPECT_DOUBLE_EQ(d.por_tasa[1].base, 900.0);
    EXPECT_DOUBLE_EQ(d.por_tasa[1].importe, 189.0);
    EXPECT_EQ(d.por_tasa[1].id_arca, 5);
    EXPECT_DOUBLE_EQ(d.neto, 1800.0);
    EXPECT_DOUBLE_EQ(d.iva, 283.5);
}

TEST(DesgloseIva, OnlyTheSixRatesHaveACode) {
    for (double t : {0.0, 2.5, 5.0, 10.5, 21.0, 27.0}) EXPECT_TRUE(id_alicuota(t).has_value()) << t;
    for (double t : {-1.0, 1.0, 19.0, 21.5, 100.0}) EXPECT_FALSE(id_alicuota(t).has_value()) << t;
}

TEST(ClaseDeComprobante, ByTheEmittersAndTheCustomersCondition) {
    const QString cuit_bueno = "20-12345678-6";
    const struct {
        const char* emisor;
        const char* tipo;
        const char* cliente;
        QString cuit;
        std::optional<int> clase;
    } casos[] = {
        {"Responsable Inscripto", "FACTURA A", "Responsable Inscripto", cuit_bueno, FACTURA_A},
        {"Responsable Inscripto", "FACTURA A", "Responsable Inscripto", "20-12345678-0", FACTURA_B},  // bad CUIT
        {"Responsable Inscripto", "TICKET FISCAL", "Consumidor Final", "", FACTURA_B},
        {"Responsable Inscripto", "FACTURA B", "Monotributista", cuit_bueno, FACTURA_B},
        {"Responsable Inscripto", "NOTA DE CREDITO", "Responsable Inscripto", cuit_bueno, NOTA_CREDITO_A},
        {"Responsable Inscripto", "NOTA DE CREDITO", "Consumidor Final", "", NOTA_CREDITO_B},
        {"Monotributo", "TICKET FISCAL", "Responsable Inscripto", cuit_bueno, FACTURA_C},
        {"Monotributo", "NOTA DE CREDITO", "Consumidor Final", "", NOTA_CREDITO_C},
        {"Responsable Inscripto", "PRESUPUESTO", "Responsable Inscripto", cuit_bueno, std::nullopt},
    };
    for (const auto& k : casos)
        EXPECT_EQ(clase_comprobante(k.emisor, k.tipo, k.cliente, k.cuit), k.clase) << k.emisor << " / " << k.tipo;
    EXPECT_TRUE(discrimina_iva(FACTURA_A));
    EXPECT_FALSE(discrimina_iva(FACTURA_B));
}

TEST(ClaseDeComprobante, TheReceiversDocument) {
    const struct {
        const char* condicion;
        const char* documento;
        int tipo;
        long long numero;
        int condicion_id;
    } casos[] = {
        {"Responsable Inscripto", "20-12345678-6", DOC_CUIT, 20123456786, 1},
        {"Monotributista", "20123456786", DOC_CUIT, 20123456786, 6},
        {"Consumidor Final", "30.123.456", DOC_DNI, 30123456, 5},
        {"Exento", "", DOC_SIN_IDENTIFICAR, 0, 4},
        {"Consumidor Final", "12-3", DOC_SIN_IDENTIFICAR, 0, 5},
    };
    for (const auto& k : casos) {
        const Receptor r = receptor(k.condicion, k.documento);
        EXPECT_EQ(r.doc_tipo, k.tipo) << k.documento;
        EXPECT_EQ(r.doc_nro, k.numero) << k.documento;
        EXPECT_EQ(r.condicion_iva_id, k.condicion_id) << k.condicion;
    }
}

TEST(QrFiscal, TheAddressCarriesArcasJsonInBase64) {
    DatosQr d;
    d.fecha = QDate(2026, 12, 17);
    d.cuit_emisor = "30-71234567-1";
    d.punto_venta = 3;
    d.clase = FACTURA_B;
    d.numero = 42;
    d.importe = 5850.5;
    d.doc_tipo = DOC_SIN_IDENTIFICAR;
    d.doc_nro = 0;
    d.cae = "76123456789012";
    EXPECT_EQ(json_qr(d),
              "{\"ver\":1,\"fecha\":\"2026-12-17\",\"cuit\":30712345671,\"ptoVta\":3,\"tipoCmp\":6,"
              "\"nroCmp\":42,\"importe\":5850.5,\"moneda\":\"PES\",\"ctz\":1,\"tipoDocRec\":99,"
              "\"nroDocRec\":0,\"tipoCodAut\":\"E\",\"codAut\":76123456789012}");

    const QUrl url(url_qr(d));
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "www.afip.gob.ar");
    EXPECT_EQ(url.path(), "/fe/qr/");
    const QByteArray json = QByteArray::fromBase64(QUrlQuery(url).queryItemValue("p", QUrl::FullyDecoded).toLatin1());
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(o.value("codAut").toDouble(), 76123456789012.0);
    EXPECT_EQ(o.value("importe").toDouble(), 5850.5);
    EXPECT_EQ(o.value("tipoCodAut").toString(), "E");
}
