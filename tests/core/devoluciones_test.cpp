#include "core/ventas/devoluciones.h"
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/impresion/ticket.h"
#include "core/personas/cuentacorriente.h"
#include "core/reportes/reportes.h"
#include "fixtures.h"

#include <QDate>
#include <QRegularExpression>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

constexpr int VECINO = 2;

struct Devoluciones : ::testing::Test {
    TiendaTemporal tienda;
    Db& db() { return tienda.db(); }
    int caja = 0;
    void SetUp() override {
        tienda.agregar_articulo("1", "ARR", "Arroz", 50.0, 100.0, 0, 0, 30.0);
        tienda.agregar_articulo("2", "YER", "Yerba", 33.33, 10.0, 0, 0, 20.0);
        tienda.agregar_articulo("3", "QUE", "Queso", 1234.5, 10.0, 0, 0, 800.0);
        escribir_sql(db(), "INSERT INTO clientes (id, nombre) VALUES (2, 'Vecino')");
        caja = abrir_caja(db(), tienda.agregar_cajero("Ana", "1111", ROL_CAJERO), 1000.0);
    }

    struct Linea {
        const char* codigo;
        double cantidad;
    };
    // A sale through the counter's own recording: lines, a discount (negative) or
    // surcharge percentage, and the card and account parts (cash the rest).
    int vender(std::vector<Linea> lineas, double ajuste_pct = 0, double tarjeta = 0, double cta = 0, int cliente = 1) {
        VentaEnCurso v;
        for (const Linea& l : lineas) {
            const auto a = buscar_articulo_por_codigo(db(), QString::fromUtf8(l.codigo));
            v.carrito.agregar(*a, l.cantidad, a->precio_unitario);
        }
        if (ajuste_pct < 0) v.fijar_descuento(-ajuste_pct);
        if (ajuste_pct > 0) v.fijar_recargo(ajuste_pct);
        Cliente c;
        c.id = cliente;
        v.set_cliente(c);
        return registrar_venta(db(), {}, v, caja, Pago{0.0, tarjeta, cta, 0.0, {}}).venta_id;
    }
    VentaDevolvible leer(int venta) { return *venta_devolvible(db(), venta); }
    // Quantities by article code.
    PedidoDevolucion pedido(int venta, std::vector<Linea> lineas, bool cuenta_en_efectivo = false) {
        PedidoDevolucion p;
        p.venta_id = venta;
        p.caja_id = caja;
        p.cuenta_en_efectivo = cuenta_en_efectivo;
        for (const Linea& l : lineas)
            for (const LineaDevolvible& d : leer(venta).lineas)
                if (d.codigo == QLatin1String(l.codigo)) p.cantidades[d.linea_id] = l.cantidad;
        return p;
    }
    double stock(const char* codigo) {
        return db().scalar(QStringLiteral("SELECT stock FROM articulos WHERE codigo = ?"), {codigo}).toDouble();
    }
    int contar(const char* sql) { return db().scalar(QString::fromUtf8(sql)).toInt(); }
};

}  // namespace

// The amount and the way it goes back, for the sales a shop makes.
TEST_F(Devoluciones, AmountsAndTheWayTheMoneyGoesBack) {
    struct Caso {
        const char* nombre;
        std::vector<Linea> venta;
        double ajuste_pct, tarjeta, cta;
        int cliente;
        std::vector<Linea> devolver;
        bool cuenta_en_efectivo;
        double total, efectivo, en_tarjeta, en_cuenta;
    };
    const Caso casos[] = {
        {"efectivo, todo", {{"ARR", 2}}, 0, 0, 0, 1, {{"ARR", 2}}, false, 100.00, 100.00, 0, 0},
        {"efectivo, una de dos", {{"ARR", 2}}, 0, 0, 0, 1, {{"ARR", 1}}, false, 50.00, 50.00, 0, 0},
        {"tarjeta, una línea", {{"ARR", 1}, {"YER", 3}}, 0, 149.99, 0, 1, {{"YER", 1}}, false, 33.33, 0, 33.33, 0},
        {"cuenta, acreditada", {{"ARR", 4}}, 0, 0, 200, VECINO, {{"ARR", 1}}, false, 50.00, 0, 0, 50.00},
        {"cuenta ya pagada, en efectivo", {{"ARR", 4}}, 0, 0, 200, VECINO, {{"ARR", 1}}, true, 50.00, 50.00, 0, 0},
        // Half cash, half card: the note goes back in the same shares.
        {"mitad y mitad", {{"ARR", 4}}, 0, 100, 0, 1, {{"ARR", 1}}, false, 50.00, 25.00, 25.00, 0},
        // A 10 % discount: the line gives back its amount less its share of the discount.
        {"con descuento", {{"YER", 3}}, -10, 0, 0, 1, {{"YER", 1}}, false, 30.00, 30.00, 0, 0},
        {"con recargo", {{"ARR", 2}}, 10, 0, 0, 1, {{"ARR", 1}}, false, 55.00, 55.00, 0, 0},
        // Weighed: 0.350 kg of 1.200 kg.
        {"pesado", {{"QUE", 1.2}}, 0, 0, 0, 1, {{"QUE", 0.35}}, false, 432.08, 432.08, 0, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const int venta = vender(c.venta, c.ajuste_pct, c.tarjeta, c.cta, c.cliente);
        const double saldo_antes = saldo_entidad(db(), QLatin1String(TIPO_CLIENTE), c.cliente);
        const double stock_antes = stock(c.devolver.begin()->codigo);
        const NotaCreditoRegistrada nc =
            registrar_devolucion(db(), {}, pedido(venta, c.devolver, c.cuenta_en_efectivo));
        EXPECT_DOUBLE_EQ(nc.importes.total, c.total);
        EXPECT_DOUBLE_EQ(nc.importes.reintegro.pago_efectivo, c.efectivo);
        EXPECT_DOUBLE_EQ(nc.importes.reintegro.pago_tarjeta, c.en_tarjeta);
        EXPECT_DOUBLE_EQ(nc.importes.reintegro.pago_cta_cte, c.en_cuenta);
        EXPECT_TRUE(nc.nro_comprobante.startsWith("NC-")) << nc.nro_comprobante.toStdString();
        EXPECT_DOUBLE_EQ(stock(c.devolver.begin()->codigo), stock_antes + c.devolver.begin()->cantidad);
        EXPECT_NEAR(saldo_entidad(db(), QLatin1String(TIPO_CLIENTE), c.cliente), saldo_antes - c.en_cuenta, 1e-9);
        // The note is stored against its sale, its amounts negative; the sale is untouched.
        const auto fila =
            db().query_one(QStringLiteral("SELECT tipo_comprobante, total, pago_efectivo, venta_origen_id "
                                          "FROM ventas WHERE id = ?"),
                           {nc.id});
        EXPECT_EQ((*fila)[0].toString(), "NOTA DE CREDITO");
        EXPECT_DOUBLE_EQ((*fila)[1].toDouble(), -c.total);
        EXPECT_DOUBLE_EQ((*fila)[2].toDouble(), -c.efectivo);
        EXPECT_EQ((*fila)[3].toInt(), venta);
    }
    // One numbering for the notes, in order.
    EXPECT_EQ(db().scalar("SELECT MAX(nro_comprobante) FROM ventas WHERE venta_origen_id IS NOT NULL").toString(),
              "NC-00000009");
}

// Never more than sold, less what earlier notes gave back; the notes of a sale given back
// in parts add up to its total to the cent.
TEST_F(Devoluciones, PartsNeverGoPastWhatWasSoldAndAddUpToTheSale) {
    const int venta = vender({{"YER", 3}, {"ARR", 1}}, -7);  // 149.99 less 7 % = 139.49
    EXPECT_DOUBLE_EQ(leer(venta).total, 139.49);
    registrar_devolucion(db(), {}, pedido(venta, {{"YER", 2}}));
    try {
        registrar_devolucion(db(), {}, pedido(venta, {{"YER", 2}}));
        FAIL() << "se devolvieron más de las vendidas";
    } catch (const Rechazo& r) {
        EXPECT_STREQ(r.what(), "De «Yerba» se vendieron 3 y ya se devolvieron 2: se pueden devolver hasta 1.");
    }
    registrar_devolucion(db(), {}, pedido(venta, {{"YER", 1}}));
    registrar_devolucion(db(), {}, pedido(venta, {{"ARR", 1}}));
    EXPECT_TRUE(leer(venta).devuelta_entera());
    EXPECT_DOUBLE_EQ(db().scalar("SELECT -SUM(total) FROM ventas WHERE venta_origen_id = ?", {venta}).toDouble(),
                     139.49);
    EXPECT_DOUBLE_EQ(
        db().scalar("SELECT -SUM(pago_efectivo) FROM ventas WHERE venta_origen_id = ?", {venta}).toDouble(), 139.49);
    EXPECT_THROW(registrar_devolucion(db(), {}, pedido(venta, {{"ARR", 1}})), Rechazo);
    EXPECT_THROW(registrar_devolucion(db(), {}, pedido(venta, {})), Rechazo);  // nothing chosen

    // An account sale: one unit back in cash (the customer had paid), then the rest to the
    // account. The cash already given came out of the account part: 150 go back, not 200.
    const int a_cuenta = vender({{"ARR", 4}}, 0, 0, 200, VECINO);
    registrar_devolucion(db(), {}, pedido(a_cuenta, {{"ARR", 1}}, true));
    const NotaCreditoRegistrada resto = registrar_devolucion(db(), {}, pedido(a_cuenta, {{"ARR", 3}}));
    EXPECT_DOUBLE_EQ(resto.importes.total, 150.0);
    EXPECT_DOUBLE_EQ(resto.importes.reintegro.pago_cta_cte, 150.0);
    EXPECT_DOUBLE_EQ(resto.importes.reintegro.pago_efectivo, 0.0);
    EXPECT_DOUBLE_EQ(saldo_entidad(db(), QLatin1String(TIPO_CLIENTE), VECINO), 50.0);
}

TEST_F(Devoluciones, RefusalsLeaveNothingBehind) {
    SOLO_EN_ARCHIVO();
    const int venta = vender({{"ARR", 2}});
    const int nota = registrar_devolucion(db(), {}, pedido(venta, {{"ARR", 1}})).id;
    tienda.agregar_articulo("4", "CHI", "Chicle suelto", 0.4, 100.0);
    const int de_chicles = vender({{"CHI", 10}});
    struct Caso {
        const char* nombre;
        std::function<void()> preparar;
        std::function<PedidoDevolucion()> pedir;
    };
    const Caso casos[] = {
        {"una nota de crédito no se devuelve", [] {},
         [&] {
             return PedidoDevolucion{nota, {}, false, caja};
         }},
        {"sin caja abierta no sale efectivo", [] {},
         [&] {
             auto p = pedido(venta, {{"ARR", 1}});
             p.caja_id.reset();
             return p;
         }},
        {"cantidad negativa", [] {},
         [&] {
             return pedido(venta, {{"ARR", -1}});
         }},
        {"cantidad que no es un número", [] {},
         [&] {
             return pedido(venta, {{"ARR", std::nan("")}});
         }},
        {"cantidad infinita", [] {},
         [&] {
             return pedido(venta, {{"ARR", std::numeric_limits<double>::infinity()}});
         }},
        {"cantidad enorme", [] {},
         [&] {
             return pedido(venta, {{"ARR", 1e300}});
         }},
        // 0.001 of a 0.40 article is $ 0.0004: a note of no money.
        {"importe de cero pesos", [] {},
         [&] {
             return pedido(de_chicles, {{"CHI", 0.001}});
         }},
        // The disk fails halfway: after the note's row, at the stock.
        {"falla a mitad de camino",
         [&] {
             escribir_sql(db(),
                          "CREATE TRIGGER falla BEFORE UPDATE OF stock ON articulos "
                          "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
         },
         [&] {
             return pedido(venta, {{"ARR", 1}});
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        c.preparar();
        const int notas = contar("SELECT COUNT(*) FROM ventas");
        const int lineas = contar("SELECT COUNT(*) FROM detalle_ventas");
        const double stock_antes = stock("ARR");
        const double resumen = db().scalar("SELECT SUM(cantidad) FROM ventas_dia_articulo").toDouble();
        EXPECT_ANY_THROW(registrar_devolucion(db(), {}, c.pedir()));
        EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), notas);
        EXPECT_EQ(contar("SELECT COUNT(*) FROM detalle_ventas"), lineas);
        EXPECT_DOUBLE_EQ(stock("ARR"), stock_antes);
        EXPECT_DOUBLE_EQ(db().scalar("SELECT SUM(cantidad) FROM ventas_dia_articulo").toDouble(), resumen);
        EXPECT_FALSE(db().en_transaccion());
    }
    escribir_sql(db(), "DROP TRIGGER falla");
    // The number the failed note would have taken is still the next one.
    EXPECT_EQ(registrar_devolucion(db(), {}, pedido(venta, {{"ARR", 1}})).nro_comprobante, "NC-00000002");
}

// Cash goes back only from an open register: a till still holding the id of a register
// closed since (by another till, say) is refused, and that register's Z stays as it was.
TEST_F(Devoluciones, AReturnAgainstARegisterClosedSinceIsRefused) {
    const int venta = vender({{"ARR", 2}});
    cerrar_caja(db(), caja, 1100.0);
    const auto volcado_z = [&] {
        QString z;
        for (const Fila& f : db().query("SELECT * FROM cierres_caja"))
            for (const QVariant& v : f) z += v.toString() + '|';
        return z;
    };
    const QString z = volcado_z();
    const int notas = contar("SELECT COUNT(*) FROM ventas");
    EXPECT_THROW(registrar_devolucion(db(), {}, pedido(venta, {{"ARR", 1}})), Rechazo);
    EXPECT_EQ(contar("SELECT COUNT(*) FROM ventas"), notas);
    EXPECT_DOUBLE_EQ(stock("ARR"), 98.0);
    EXPECT_EQ(volcado_z(), z);
    // From the register open now, it goes through.
    caja = abrir_caja(db(), 1, 0.0);
    EXPECT_NO_THROW(registrar_devolucion(db(), {}, pedido(venta, {{"ARR", 1}})));
}

// The last units of a line given back in parts take what is left of its amount: three notes
// of one unit each of a 3-unit line of 1.00 (with another line in the sale) add up to 1.00.
TEST_F(Devoluciones, TheLastPartOfALineTakesWhatIsLeftOfItsAmount) {
    tienda.agregar_articulo("5", "CAR", "Caramelo", 1.0 / 3.0, 100.0);
    escribir_sql(db(), "UPDATE articulos SET precio_unitario = 0.3333333333333333 WHERE codigo = 'CAR'");
    const int venta = vender({{"CAR", 3}, {"ARR", 1}});
    const double linea = db().scalar(
                                 "SELECT importe FROM detalle_ventas d JOIN articulos a ON a.id = d.articulo_id "
                                 "WHERE d.venta_id = ? AND a.codigo = 'CAR'",
                                 {venta})
                             .toDouble();
    double devuelto = 0;
    for (int i = 0; i < 3; ++i) devuelto += registrar_devolucion(db(), {}, pedido(venta, {{"CAR", 1}})).importes.total;
    EXPECT_NEAR(devuelto, linea, 1e-9);
    EXPECT_FALSE(leer(venta).devuelta_entera());  // the other line stays
}

// The register's closing and the reports tell the same story as the stock and the cash.
TEST_F(Devoluciones, TheClosingAndTheReportsCountSalesNetOfTheirNotes) {
    vender({{"ARR", 2}});                              // 100 cash
    const int venta = vender({{"YER", 3}}, 0, 99.99);  // 99.99 card
    const ResumenZ antes = *calcular_resumen_z(db(), caja);
    EXPECT_EQ(antes.cant_notas_credito, 0);

    registrar_devolucion(db(), {}, pedido(venta, {{"YER", 1}}));
    const ResumenZ z = *calcular_resumen_z(db(), caja);
    EXPECT_EQ(z.cant_tickets, 2);  // a note is not a ticket sold
    EXPECT_EQ(z.cant_notas_credito, 1);
    EXPECT_DOUBLE_EQ(z.total_ventas, 166.66);
    EXPECT_DOUBLE_EQ(z.ventas_tarjeta, 66.66);
    EXPECT_DOUBLE_EQ(z.devuelto_tarjeta, 33.33);
    EXPECT_DOUBLE_EQ(z.efectivo_esperado, antes.efectivo_esperado);  // the card went back, not cash
    ASSERT_EQ(z.por_comprobante.size(), 2u);
    EXPECT_EQ(z.por_comprobante[0].tipo, "NOTA DE CREDITO");
    EXPECT_DOUBLE_EQ(z.por_comprobante[0].total, -33.33);

    CierreCaja cierre;
    static_cast<ResumenZ&>(cierre) = z;
    const QString texto = construir_resumen_z_txt(cierre, {}, QDateTime::currentDateTime());
    EXPECT_TRUE(texto.contains("NOTAS DE CREDITO (1), YA DESCONTADAS")) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QRegularExpression("Tarjeta anulada +\\$33\\.33"))) << texto.toStdString();
    static_cast<ResumenZ&>(cierre) = antes;
    EXPECT_FALSE(construir_resumen_z_txt(cierre, {}, QDateTime::currentDateTime()).contains("NOTAS DE CREDITO"));

    const QDate hoy = QDate::currentDate();
    const Reporte rent = reporte_rentabilidad(db(), rango_de(hoy, hoy));
    QStringList yerba;
    for (const FilaReporte& f : rent.filas)
        if (f.celdas[0].texto == "YER") yerba = f.en_pantalla();
    EXPECT_EQ(yerba, (QStringList{"YER", "Yerba", "2,00", "66,66", "40,00", "26,66", "40,0 %"}));
    const ReportePeriodo periodo = reporte_ventas_periodo(db(), rango_de(hoy, hoy));
    EXPECT_EQ(periodo.pie, "Total del período: $166,66");
    EXPECT_EQ(periodo.filas[0].en_pantalla()[1], "2");  // tickets: the note is not one
    const Reporte dia = reporte_ventas_dia(db(), hoy);
    EXPECT_EQ(dia.filas.back().en_pantalla()[4], "Tarjeta");  // the note went back to the card
}

// The note's ticket says what it is, which sale it gives back, and what goes back each way.
TEST_F(Devoluciones, TheNotesTicketNamesItsSaleAndWhatGoesBack) {
    const int venta = vender({{"ARR", 2}, {"YER", 1}}, 0, 50);  // 133.33: 50 card, 83.33 cash
    const NotaCreditoRegistrada nc = registrar_devolucion(db(), {}, pedido(venta, {{"ARR", 2}}));
    const auto ticket = construir_ticket_txt(db(), {}, nc.id, 0, 0, 0, {}, false);
    ASSERT_TRUE(ticket);
    const QString t = ticket->texto;
    EXPECT_TRUE(t.contains("COMPROBANTE: NOTA DE CRÉDITO")) << t.toStdString();
    EXPECT_TRUE(t.contains("NUMERO: NC-00000001")) << t.toStdString();
    EXPECT_TRUE(t.contains("DEVOLUCION DE: TF-00000001")) << t.toStdString();
    EXPECT_TRUE(t.contains(QRegularExpression("Arroz +2 +50\\.00 +100\\.00"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QRegularExpression("TOTAL DEVUELTO: +\\$100\\.00"))) << t.toStdString();
    EXPECT_TRUE(t.contains("EN EFECTIVO: $62.50")) << t.toStdString();
    EXPECT_TRUE(t.contains("ANULADO EN DÉBITO: $37.50")) << t.toStdString();
    EXPECT_FALSE(t.contains("\nVUELTO:")) << t.toStdString();  // no change on a note
    // The PDF's record of the note: positive amounts and the sale it gives back.
    const VentaRegistrada r = comprobante_de_nota(nc);
    EXPECT_EQ(r.tipo_comprobante, "NOTA DE CRÉDITO");
    EXPECT_EQ(r.comprobante_origen, "TF-00000001");
    EXPECT_DOUBLE_EQ(r.total, 100.0);
}

// A file whose start-up steps could not add the credit-note columns yet (another till held
// the lock) still prints its sales' tickets.
TEST_F(Devoluciones, TicketsPrintOnAFileWithoutTheNoteColumnsYet) {
    const int venta = vender({{"ARR", 1}});
    escribir_sql(db(), "DROP INDEX idx_ventas_origen");
    escribir_sql(db(), "ALTER TABLE ventas DROP COLUMN venta_origen_id");
    const auto ticket = construir_ticket_txt(db(), {}, venta, 50, 0, 0, QStringLiteral("Efectivo"), false);
    ASSERT_TRUE(ticket);
    EXPECT_TRUE(ticket->texto.contains("COMPROBANTE: TICKET FISCAL")) << ticket->texto.toStdString();
}
