// A sale paid several ways: its payment lines recorded with it, the three columns as their
// sums, the credit notes giving back by the same lines, the register's Z by way of payment,
// the ticket, and the sales recorded before the lines existed.
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/base/formato.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/impresion/ticket.h"
#include "core/personas/cuentacorriente.h"
#include "core/reportes/reportes.h"
#include "core/reportes/ventas_por_medio.h"
#include "core/ventas/devoluciones.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/ventas.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <map>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

constexpr int VECINO = 2;

struct Otro {
    const char* via;  // as the counter names it: "Débito", "Crédito 3 cuotas"
    double importe;
    const char* referencia = "";
};

struct PagosVenta : ::testing::Test {
    TiendaTemporal tienda;
    Db& db() { return tienda.db(); }
    int caja = 0;
    void SetUp() override {
        tienda.agregar_articulo("1", "ARR", "Arroz", 100.0, 100.0, 0, 0, 60.0);
        tienda.agregar_articulo("2", "YER", "Yerba", 33.33, 100.0, 0, 0, 20.0);
        tienda.agregar_articulo("3", "QUE", "Queso por kilo", 29.39, 100.0, 0, 0, 15.0);
        escribir_sql(db(), "INSERT INTO clientes (id, nombre) VALUES (2, 'Vecino')");
        caja = abrir_caja(db(), tienda.agregar_cajero("Ana", "1111", ROL_CAJERO), 1000.0);
    }
    OpcionPago opcion(const char* nombre) {
        for (const OpcionPago& o : opciones_de_pago(listar_medios_pago(db(), true)))
            if (o.nombre() == QString::fromUtf8(nombre)) return o;
        ADD_FAILURE() << "no such way: " << nombre;
        return {};
    }
    VentaEnCurso carrito(const char* codigo, double cantidad, int cliente = 1) {
        VentaEnCurso v;
        const auto a = buscar_articulo_por_codigo(db(), QString::fromUtf8(codigo));
        v.carrito.agregar(*a, cantidad, a->precio_unitario);
        Cliente c;
        c.id = cliente;
        c.nombre = cliente == VECINO ? QStringLiteral("Vecino") : QStringLiteral("Consumidor Final");
        v.set_cliente(c);
        return v;
    }
    // Paid as the counter's dialog works it out: the other ways, cash the rest.
    Pago pago(const VentaEnCurso& v, const std::vector<Otro>& otros, double entregado) {
        std::vector<PedidoPago> pedidos;
        for (const Otro& o : otros) pedidos.push_back({opcion(o.via), o.importe, QString::fromUtf8(o.referencia)});
        const CobroCalculado c = calcular_cobro(v.totales().total, pedidos, opcion("Efectivo"), entregado);
        Pago p;
        p.efectivo = entregado;
        p.vuelto = c.vuelto;
        p.lineas = c.lineas;
        return p;
    }
    VentaRegistrada vender(const char* codigo, double cantidad, const std::vector<Otro>& otros, double entregado,
                           int cliente = 1) {
        const VentaEnCurso v = carrito(codigo, cantidad, cliente);
        return registrar_venta(db(), {}, v, caja, pago(v, otros, entregado));
    }
    NotaCreditoRegistrada devolver(int venta, double cantidad, bool cuenta_en_efectivo = false) {
        PedidoDevolucion p;
        p.venta_id = venta;
        p.caja_id = caja;
        p.cuenta_en_efectivo = cuenta_en_efectivo;
        p.cantidades[venta_devolvible(db(), venta)->lineas.at(0).linea_id] = cantidad;
        return registrar_devolucion(db(), {}, p);
    }
    // What each way holds net of the notes, in cents: "Crédito 3 cuotas" -> {charged, surcharge}.
    std::map<QString, std::pair<long long, long long>> neto_por_via(int venta) {
        std::map<QString, std::pair<long long, long long>> r;
        auto sumar = [&](const std::vector<LineaPago>& lineas) {
            for (const LineaPago& l : lineas) {
                r[l.opcion.nombre()].first += en_centavos(l.cobrado());
                r[l.opcion.nombre()].second += en_centavos(l.recargo);
            }
        };
        sumar(pagos_de_venta(db(), venta));
        sumar(pagos_de_notas(db(), venta));
        return r;
    }
    double columna(int venta, const char* nombre) {
        return db().scalar(QStringLiteral("SELECT %1 FROM ventas WHERE id = ?").arg(nombre), {venta}).toDouble();
    }
};

QStringList como_texto(const std::vector<LineaPago>& lineas) {
    QStringList r;
    for (const LineaPago& l : lineas)
        r << QStringLiteral("%1 %2 %3 %4")
                 .arg(l.opcion.nombre(), fmt_2dec(l.importe), fmt_2dec(l.recargo), l.referencia);
    return r;
}

}  // namespace

// The account, a credit card in 3 instalments and cash in one sale: each line kept with its
// surcharge and reference, the three columns their sums, the total with the surcharge, the
// account debited its part.
TEST_F(PagosVenta, ASaleSplitThreeWaysIsRecordedWithItsLines) {
    const VentaRegistrada r =
        vender("ARR", 10, {{"Cuenta corriente", 200}, {"Crédito 3 cuotas", 500, "lote 12"}}, 500, VECINO);
    EXPECT_EQ(como_texto(pagos_de_venta(db(), r.venta_id)),
              (QStringList{"Efectivo 300.00 0.00 ", "Crédito 3 cuotas 500.00 50.00 lote 12",
                           "Cuenta corriente 200.00 0.00 "}));
    EXPECT_DOUBLE_EQ(columna(r.venta_id, "subtotal"), 1000);
    EXPECT_DOUBLE_EQ(columna(r.venta_id, "total"), 1050);
    EXPECT_DOUBLE_EQ(columna(r.venta_id, "pago_efectivo"), 300);
    EXPECT_DOUBLE_EQ(columna(r.venta_id, "pago_tarjeta"), 550);
    EXPECT_DOUBLE_EQ(columna(r.venta_id, "pago_cta_cte"), 200);
    EXPECT_DOUBLE_EQ(columna(r.venta_id, "vuelto"), 200);
    EXPECT_DOUBLE_EQ(saldo_entidad(db(), TIPO_CLIENTE, VECINO), 200);
    EXPECT_DOUBLE_EQ(r.total, 1050);
    EXPECT_EQ(r.pago.forma_pago, "Efectivo, Crédito 3 cuotas y Cta. Cte.");
}

// Lines worked out for another cart (a line scanned meanwhile on a parked copy, a stale
// dialog) are refused whole: no sale, no line, no stock moved.
TEST_F(PagosVenta, LinesThatNoLongerCoverTheCartAreRefused) {
    const VentaEnCurso v = carrito("ARR", 2);
    const Pago para_dos = pago(v, {{"Débito", 200, "1"}}, 0);
    const VentaEnCurso otro = carrito("ARR", 3);
    EXPECT_THROW(registrar_venta(db(), {}, otro, caja, para_dos), Rechazo);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM ventas").toInt(), 0);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM pagos_venta").toInt(), 0);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT stock FROM articulos WHERE codigo = 'ARR'").toDouble(), 100);
}

// Credit notes give back by the lines the sale was paid with, in the same shares, each with
// its share of that way's surcharge; the note that completes the return empties every way to
// the cent, surcharge included.
TEST_F(PagosVenta, CreditNotesGiveBackByTheSameLinesAndShares) {
    struct Caso {
        const char* que;
        const char* codigo;
        double cantidad;
        std::vector<Otro> otros;
        double entregado;
        double primera;  // units the first note gives back; the second gives back the rest
        QStringList lineas_primera;
    };
    const Caso casos[] = {
        {"cash and 3 instalments",
         "ARR",
         3,
         {{"Crédito 3 cuotas", 180, "9"}},
         120,
         1,
         {"Efectivo 40.00 0.00 ", "Crédito 3 cuotas 60.00 6.00 9"}},
        {"debit and 6 instalments, odd cents",
         "YER",
         3,
         {{"Débito", 33.33, "1"}, {"Crédito 6 cuotas", 66.66, "2"}},
         0,
         1,
         {"Débito 11.11 0.00 1", "Crédito 6 cuotas 22.22 4.00 2"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        const VentaRegistrada venta = vender(c.codigo, c.cantidad, c.otros, c.entregado);
        const NotaCreditoRegistrada primera = devolver(venta.venta_id, c.primera);
        EXPECT_EQ(como_texto(primera.importes.pagos), c.lineas_primera);
        long long suma = 0;
        for (const LineaPago& l : primera.importes.pagos) suma += en_centavos(l.cobrado());
        EXPECT_EQ(suma, en_centavos(primera.importes.total)) << "the lines add up to what goes back";
        EXPECT_DOUBLE_EQ(columna(primera.id, "recargo"), 0.0) << "the card's surcharge goes back on its line";
        EXPECT_EQ(en_centavos(columna(primera.id, "pago_tarjeta")),
                  -en_centavos(primera.importes.reintegro.pago_tarjeta));

        devolver(venta.venta_id, c.cantidad - c.primera);
        for (const auto& [via, neto] : neto_por_via(venta.venta_id)) {
            EXPECT_EQ(neto.first, 0) << qPrintable(via) << ": nothing left of what it charged";
            EXPECT_EQ(neto.second, 0) << qPrintable(via) << ": nor of its surcharge";
        }
    }
}

// Each way's share of the surcharge is rounded on its own and the note's total as a whole; a
// sale without a discount or surcharge of its own never gets a cent of one on its notes, and
// what each note's lines give back is its total.
TEST_F(PagosVenta, ANoteNeverShowsAnAdjustmentTheSaleDidNotHave) {
    for (int gramos = 50; gramos < 1000; gramos += 50) {
        SCOPED_TRACE(gramos);
        const VentaRegistrada venta = vender("QUE", 1, {{"Crédito 6 cuotas", 9.72, "1"}}, 19.67);
        ASSERT_DOUBLE_EQ(venta.total, 31.14);
        const NotaCreditoRegistrada nota = devolver(venta.venta_id, gramos / 1000.0);
        EXPECT_DOUBLE_EQ(columna(nota.id, "descuento"), 0.0);
        EXPECT_DOUBLE_EQ(columna(nota.id, "recargo"), 0.0);
        long long lineas = 0;
        for (const LineaPago& l : pagos_de_venta(db(), nota.id)) lineas += en_centavos(l.cobrado());
        EXPECT_EQ(lineas, en_centavos(columna(nota.id, "total")));
        devolver(venta.venta_id, (1000 - gramos) / 1000.0);
        for (const auto& [via, neto] : neto_por_via(venta.venta_id))
            EXPECT_EQ(neto, std::make_pair(0LL, 0LL)) << qPrintable(via);
    }
}

// The account's part given back in cash (the customer paid the account since): it goes out as
// cash of its own, with no surcharge; the card part goes back to the card with its coupon.
TEST_F(PagosVenta, TheAccountsPartGivenBackInCash) {
    const VentaRegistrada venta = vender("ARR", 2, {{"Cuenta corriente", 100}, {"Débito", 50, "cupón 77"}}, 50, VECINO);
    const NotaCreditoRegistrada nota = devolver(venta.venta_id, 2, true);
    EXPECT_EQ(como_texto(nota.importes.pagos),
              (QStringList{"Efectivo 50.00 0.00 ", "Efectivo 100.00 0.00 ", "Débito 50.00 0.00 cupón 77"}));
    EXPECT_DOUBLE_EQ(saldo_entidad(db(), TIPO_CLIENTE, VECINO), 100) << "the account is not credited";
    EXPECT_DOUBLE_EQ(columna(nota.id, "pago_efectivo"), -150);
}

// The note's ticket names the way each part goes back.
TEST_F(PagosVenta, TheTicketsListEachWayAndItsSurcharge) {
    const VentaRegistrada venta = vender("ARR", 3, {{"Crédito 3 cuotas", 180, "lote\t9"}}, 150);
    const auto t = construir_ticket_txt(db(), {}, venta.venta_id, 150, 0, venta.pago.vuelto, venta.pago.forma_pago);
    ASSERT_TRUE(t);
    const QStringList todas = t->texto.split('\n');
    const QStringList pagos = todas.mid(todas.indexOf(QRegularExpression("^SUBTOTAL:.*")), 10);
    EXPECT_EQ(pagos, (QStringList{
                         "SUBTOTAL:                          $300.00",
                         "Recargo Crédito 3 cuotas 10 %:     +$18.00",
                         "==========================================",
                         "TOTAL A PAGAR:                     $318.00",
                         "------------------------------------------",
                         "FORMA DE PAGO: Efectivo y Crédito 3 cuotas",
                         "PAGO CON EFECTIVO: $150.00",
                         "PAGO CON CRÉDITO 3 CUOTAS: $198.00",
                         "  REF.: lote 9",
                         "VUELTO: $30.00",
                     }));

    const NotaCreditoRegistrada nota = devolver(venta.venta_id, 1);
    const auto tn = construir_ticket_txt(db(), {}, nota.id, 0, 0, 0, QString());
    ASSERT_TRUE(tn);
    EXPECT_TRUE(tn->texto.contains("\nRecargo Crédito 3 cuotas 10 %:      +$6.00\n")) << qPrintable(tn->texto);
    EXPECT_TRUE(tn->texto.contains("EN EFECTIVO: $40.00\nANULADO EN CRÉDITO 3 CUOTAS: $66.00\n"))
        << qPrintable(tn->texto);

    // On a 32-column roll a long label and its amount go on two lines: neither is cut.
    const auto angosto =
        construir_ticket_txt(db(), {{"ticket_ancho_chars", "32"}}, venta.venta_id, 150, 0, venta.pago.vuelto, {});
    ASSERT_TRUE(angosto);
    EXPECT_TRUE(angosto->texto.contains("\nRecargo Crédito 3 cuotas 10 %:\n                         +$18.00\n"))
        << qPrintable(angosto->texto);
    EXPECT_TRUE(angosto->texto.contains("\nPAGO CON CRÉDITO 3 CUOTAS:\n                         $198.00\n"))
        << qPrintable(angosto->texto);
}

// The Z lists each way and plan with its sales and total (net of notes), the cards' total
// apart from cash, and the surcharges inside; a register paid only in cash and on the account
// keeps the Z it always had.
TEST_F(PagosVenta, TheZByWayOfPayment) {
    vender("ARR", 1, {}, 100);
    EXPECT_FALSE(calcular_resumen_z(db(), caja)->con_otros_medios());
    EXPECT_FALSE(construir_resumen_z_txt(CierreCaja{*calcular_resumen_z(db(), caja)}, {}).contains("POR MEDIO"));

    vender("ARR", 1, {{"Débito", 50, "1"}}, 50);
    const VentaRegistrada credito = vender("ARR", 3, {{"Crédito 3 cuotas", 180, "2"}}, 120);
    vender("ARR", 2, {{"Transferencia", 200, "3"}}, 0);
    devolver(credito.venta_id, 1);

    const ResumenZ z = *calcular_resumen_z(db(), caja);
    QStringList medios;
    for (const VentasMedio& m : z.por_medio)
        medios << QStringLiteral("%1 (%2) %3 %4")
                      .arg(m.nombre)
                      .arg(m.cantidad)
                      .arg(fmt_2dec(m.total), fmt_2dec(m.recargo));
    EXPECT_EQ(medios, (QStringList{"Efectivo (3) 230.00 0.00", "Débito (1) 50.00 0.00",
                                   "Crédito 3 cuotas (1) 132.00 12.00", "Transferencia (1) 200.00 0.00"}));
    EXPECT_DOUBLE_EQ(z.ventas_efectivo, 230);
    EXPECT_DOUBLE_EQ(z.ventas_tarjeta, 382);
    EXPECT_DOUBLE_EQ(z.total_ventas, 612);

    const QString texto = construir_resumen_z_txt(CierreCaja{z}, {});
    const QStringList lineas = texto.split('\n');
    const int desde = static_cast<int>(lineas.indexOf("POR MEDIO DE PAGO"));
    ASSERT_GE(desde, 0) << qPrintable(texto);
    EXPECT_EQ(lineas.mid(desde, 7), (QStringList{
                                        "POR MEDIO DE PAGO",
                                        "  Efectivo (3)                   $230.00",
                                        "  Débito (1)                      $50.00",
                                        "  Crédito 3 cuotas (1)           $132.00",
                                        "  Transferencia (1)              $200.00",
                                        "  Total tarjetas                 $182.00",
                                        "  Recargos incluidos              $12.00",
                                    }));
}

// A shop whose sales were recorded before the payment lines: the layout step gives each sale
// and note its lines from its three columns, the card part under a card of its own, inactive.
TEST_F(PagosVenta, SalesRecordedBeforeTheLinesGetThemFromTheirColumns) {
    const int venta = vender("ARR", 5, {{"Débito", 150, "1"}, {"Cuenta corriente", 100}}, 250, VECINO).venta_id;
    const int nota = devolver(venta, 1).id;
    const int en_efectivo = vender("ARR", 1, {}, 100).venta_id;
    // As an older program left it: no lines, no percentage column, layout version 11.
    escribir_sql(db(), "DROP TABLE ahorros_venta");  // nor what later steps made
    escribir_sql(db(), "DROP TABLE promocion_articulos");
    escribir_sql(db(), "DROP TABLE promociones");
    escribir_sql(db(), "DELETE FROM pagos_venta");
    escribir_sql(db(), "ALTER TABLE pagos_venta DROP COLUMN recargo_pct");
    if (db().en_servidor()) escribir_sql(db(), "UPDATE version_esquema SET version = 11");
    else escribir_sql(db(), "PRAGMA user_version = 11");

    ejecutar_pasos_arranque(db(), std::nullopt);  // the next start of the upgraded program
    {
        TiendaTemporal nueva;  // every later step given too
        ASSERT_EQ(version_de_esquema(db()), version_de_esquema(nueva.db()));
    }
    EXPECT_EQ(como_texto(pagos_de_venta(db(), venta)),
              (QStringList{"Efectivo 250.00 0.00 ", "Tarjeta 150.00 0.00 ", "Cuenta corriente 100.00 0.00 "}));
    long long nota_suma = 0;
    for (const LineaPago& l : pagos_de_venta(db(), nota)) nota_suma += en_centavos(l.cobrado());
    EXPECT_EQ(nota_suma, en_centavos(columna(nota, "total")));
    EXPECT_EQ(como_texto(pagos_de_venta(db(), en_efectivo)), (QStringList{"Efectivo 100.00 0.00 "}));
    const auto medios = listar_medios_pago(db());
    const auto anterior =
        std::find_if(medios.begin(), medios.end(), [](const MedioPago& m) { return m.nombre == "Tarjeta"; });
    ASSERT_NE(anterior, medios.end());
    EXPECT_FALSE(anterior->activo) << "never offered at the counter";
    for (const int id : {venta, nota, en_efectivo}) {
        long long suma = 0;
        for (const LineaPago& l : pagos_de_venta(db(), id)) suma += en_centavos(l.cobrado());
        EXPECT_EQ(suma, en_centavos(columna(id, "total"))) << id;
    }
    // A note on such a sale gives back by its lines like any other.
    devolver(venta, 4);
    for (const auto& [via, neto] : neto_por_via(venta)) EXPECT_EQ(neto.first, 0) << qPrintable(via);
    EXPECT_TRUE(construir_ticket_txt(db(), {}, venta, 250, 150, 0, "Efectivo y Tarjeta", true)
                    ->texto.contains("\nPAGO CON TARJETA: $150.00\n"))
        << "an older sale's reprint reads as it always did";
}

// "Ventas por medio de pago" and the day's report: each way's figures add up to the sales'
// totals of the period, a method or a plan narrows it, and the day's footer names each way.
TEST_F(PagosVenta, TheReportByWayAddsUpToTheSales) {
    vender("ARR", 1, {}, 100);
    vender("ARR", 1, {{"Débito", 50, "1"}}, 50);
    const VentaRegistrada credito = vender("ARR", 3, {{"Crédito 3 cuotas", 180, "2"}}, 120);
    vender("YER", 3, {{"Crédito 6 cuotas", 99.99, "3"}}, 0);
    devolver(credito.venta_id, 1);
    const RangoFechas hoy = rango_de(QDate::currentDate(), QDate::currentDate());

    QStringList filas;
    long long suma = 0;
    for (const VentasPorMedio& v : ventas_por_medio_de_pago(db(), hoy)) {
        filas << QStringLiteral("%1 %2/%3 %4 %5 %6")
                     .arg(v.nombre)
                     .arg(v.ventas)
                     .arg(v.notas)
                     .arg(fmt_2dec(v.importe), fmt_2dec(v.recargo), fmt_2dec(v.total));
        suma += en_centavos(v.total);
    }
    EXPECT_EQ(filas,
              (QStringList{"Efectivo 3/1 230.00 0.00 230.00", "Débito 1/0 50.00 0.00 50.00",
                           "Crédito 3 cuotas 1/1 120.00 12.00 132.00", "Crédito 6 cuotas 1/0 99.99 18.00 117.99"}));
    EXPECT_EQ(suma, en_centavos(db().scalar("SELECT SUM(total) FROM ventas").toDouble()));

    const int credito_id = db().scalar("SELECT id FROM medios_pago WHERE tipo = 'credito'").toInt();
    ASSERT_EQ(ventas_por_medio_de_pago(db(), hoy, credito_id).size(), 2u);
    const auto tres = ventas_por_medio_de_pago(db(), hoy, credito_id, 3);
    ASSERT_EQ(tres.size(), 1u);
    EXPECT_EQ(tres[0].nombre, "Crédito 3 cuotas");
    EXPECT_TRUE(ventas_por_medio_de_pago(db(), rango_de(QDate(2020, 1, 1), QDate(2020, 1, 31))).empty());

    EXPECT_EQ(reporte_ventas_dia(db(), QDate::currentDate()).pie,
              "Total del día: $529,99 · Efectivo: $230,00 · Débito: $50,00 · Crédito 3 cuotas: $132,00 · "
              "Crédito 6 cuotas: $117,99");
}
