// Promotions kept by the shop and applied to a sale: the rows and their checks, the sale
// stored at the prices charged with what each promotion saved, the ticket's lines, a credit
// note of promoted units, and a discount for paying with a chosen method.
#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/impresion/ticket.h"
#include "core/impresion/ticket_pdf.h"
#include "core/ventas/devoluciones.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/promociones_datos.h"
#include "core/ventas/ventas.h"
#include "core/ventas/ventas_datos.h"
#include "core/ventas/ventas_en_espera.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

// A fixed day handed to the promotion calls, so the weekdays and dates in the tables do not depend
// on the clock.
const QDate HOY(2026, 12, 16);  // a Wednesday

// GoogleTest builds a new fixture for each test, so each one starts with its own temporary shop,
// three articles, an open register and none of the promotions another test stored. The helpers
// follow a sale through its steps: guardar stores promotions, carrito loads them into a sale,
// vender charges and records it, devolver returns units of it.
struct PromocionesVenta : ::testing::Test {
    TiendaTemporal tienda;
    Db& db() { return tienda.db(); }
    int caja = 0;
    int gaseosa = 0, agua = 0, yogur = 0;
    void SetUp() override {
        // The department goes in first because the yogurt is pointed at it below.
        escribir_sql(db(), "INSERT INTO departamentos (id, nombre) VALUES (7, 'Lácteos')");
        gaseosa = tienda.agregar_articulo("1", "GAS", "Gaseosa cola 2.25 L", 1500.0, 100.0, 0, 0, 900.0);
        agua = tienda.agregar_articulo("2", "AGU", "Agua mineral 2 L", 1000.0, 100.0, 0, 0, 500.0);
        // The price of 33.33 is there for the rounding: three units are 99.99, and 20 % of that is
        // 19.998, which has to come out as 20.00.
        yogur = tienda.agregar_articulo("3", "YOG", "Yogur bebible", 33.33, 100.0, 0, 0, 20.0);
        escribir_sql(db(), "UPDATE articulos SET departamento_id = 7 WHERE id = ?", {yogur});
        // Sales and credit notes are recorded against this open register.
        caja = abrir_caja(db(), tienda.agregar_cajero("Ana", "1111", ROL_CAJERO), 1000.0);
    }
    // Leaves the id unset, so guardar stores a new row, and leaves scope, days, dates and
    // combinable at their defaults. Tests change those fields on the result before saving.
    Promocion nueva(const char* nombre, TipoPromocion tipo, std::vector<int> articulos, int cantidad, int paga,
                    double porcentaje = 0) {
        Promocion p;
        p.nombre = QString::fromUtf8(nombre);
        p.tipo = tipo;
        p.articulos = std::move(articulos);
        p.cantidad = cantidad;
        p.paga = paga;
        p.porcentaje = porcentaje;
        return p;
    }
    // Returns the id of the stored row. p is not modified, so a test that wants to change that row
    // later must copy the id into p itself.
    int guardar(const Promocion& p) { return guardar_promocion(db(), p); }
    // Starts a sale with the stored promotions and adds each article at its list price. The
    // promotions are read here, so a test has to save them before calling this. The codes must
    // exist, as the lookup result is used without a check.
    VentaEnCurso carrito(const std::vector<std::pair<const char*, double>>& lineas) {
        VentaEnCurso v;
        v.fijar_promociones(promociones_vigentes_desde(db(), HOY), HOY);
        for (const auto& [codigo, cantidad] : lineas) {
            const auto a = buscar_articulo_por_codigo(db(), QString::fromUtf8(codigo));
            v.carrito.agregar(*a, cantidad, a->precio_unitario);
        }
        return v;
    }
    // As the counter offers it for the sale `v` (the ways' promotions capped by what they cover).
    OpcionPago opcion(const char* nombre, const VentaEnCurso* v = nullptr) {
        auto opciones = opciones_de_pago(listar_medios_pago(db(), true));
        // Without a sale there are no amounts to limit the promotion, so an empty TopeDeMedio goes
        // in; a test that pays with a promoted way passes its sale.
        aplicar_promociones_de_medio(opciones, promociones_vigentes_desde(db(), HOY), HOY,
                                     v ? v->topes_de_medio() : TopeDeMedio{});
        for (const OpcionPago& o : opciones)
            if (o.nombre() == QString::fromUtf8(nombre)) return o;
        // ADD_FAILURE does not stop the test: it is marked as failed and carries on with an empty
        // option.
        ADD_FAILURE() << "no such way: " << nombre;
        return {};
    }
    // Charges the sale: the ways in otros pay the amounts asked of them and cash covers the rest.
    // With a total of 2500 and 1000 asked of debit, cash pays 1500. The computed payment lines are
    // what gets recorded with the sale.
    VentaRegistrada vender(const VentaEnCurso& v, const std::vector<PedidoPago>& otros = {}) {
        const CobroCalculado c = calcular_cobro(v.totales().total, otros, opcion("Efectivo"), 0);
        Pago p;
        p.lineas = c.lineas;
        return registrar_venta(db(), {}, v, caja, p);
    }
    // Adds up the stored rows directly in the database, so the amounts can be checked against the
    // sale's header independently of the code that reads sales.
    double suma_lineas(int venta) {
        return db().scalar("SELECT SUM(importe) FROM detalle_ventas WHERE venta_id = ?", {venta}).toDouble();
    }
    // Turns quantities by article code into quantities by sale line, which is what the request
    // needs. Codes the sale does not have are skipped silently, and if two lines shared a code
    // each would get the full quantity. The sale is read again on every call, so a second credit
    // note starts from what the first one left.
    NotaCreditoRegistrada devolver(int venta, const std::map<QString, double>& por_codigo) {
        PedidoDevolucion p;
        p.venta_id = venta;
        p.caja_id = caja;
        const auto vendida = venta_devolvible(db(), venta);
        for (const LineaDevolvible& l : vendida->lineas)
            if (por_codigo.count(l.codigo)) p.cantidades[l.linea_id] = por_codigo.at(l.codigo);
        return registrar_devolucion(db(), {}, p);
    }
};

// ---------------------------------------------------------------- the rows

TEST_F(PromocionesVenta, APromotionIsStoredWithItsArticlesDaysAndDatesAndAudited) {
    Promocion p = nueva("Miércoles de lácteos", TipoPromocion::porcentaje, {}, 0, 0, 20);
    p.alcance = AlcancePromocion::departamento;
    p.departamento_id = 7;
    // Bit 0 is Monday, so this is Wednesday only.
    p.dias = 1u << 2;
    p.desde = QDate(2026, 12, 1);
    p.hasta = QDate(2026, 12, 31);
    p.combinable = true;
    const int id = guardar(p);
    // The repeated gaseosa is deliberate: the stored list must hold it once.
    Promocion dos = nueva("2x1 Gaseosas", TipoPromocion::lleva_paga, {gaseosa, agua, gaseosa}, 2, 1);
    const int id_dos = guardar(dos);

    const auto leida = promocion(db(), id);
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->nombre, QStringLiteral("Miércoles de lácteos"));
    EXPECT_EQ(leida->alcance, AlcancePromocion::departamento);
    EXPECT_EQ(leida->departamento_id, 7);
    EXPECT_EQ(leida->dias, 1u << 2);
    EXPECT_EQ(leida->desde, QDate(2026, 12, 1));
    EXPECT_EQ(leida->hasta, QDate(2026, 12, 31));
    EXPECT_TRUE(leida->combinable);
    EXPECT_EQ(promocion(db(), id_dos)->articulos, (std::vector<int>{gaseosa, agua}));  // once each
    EXPECT_EQ(listar_promociones(db()).front().id, id_dos);                            // newest first

    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM auditoria WHERE accion = 'promocion_alta'").toInt(), 2);
    // guardar tells a change from a new promotion by the id. With it set, the same row is updated
    // and audited as promocion_cambio instead of promocion_alta.
    p.id = id;
    p.porcentaje = 25;
    guardar(p);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM auditoria WHERE accion = 'promocion_cambio'").toInt(), 1);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM auditoria WHERE accion = 'configuracion'").toInt(), 0)
        << "the counter's mark of the change is no setting anyone changed";
    EXPECT_DOUBLE_EQ(promocion(db(), id)->porcentaje, 25.0);
}

TEST_F(PromocionesVenta, APromotionThatMakesNoSenseIsRefusedNamingItsField) {
    // cambio spoils one thing in a valid 2x1, and campo is the field the refusal must name, which
    // is how a caller can tell where the mistake is.
    struct Caso {
        const char* que;
        std::function<void(Promocion&)> cambio;
        const char* campo;
    };
    const Caso casos[] = {
        {"sin nombre", [](Promocion& p) { p.nombre = "  "; }, "nombre"},
        {"2x3", [](Promocion& p) { p.paga = 3; }, "cantidad"},
        {"1x1", [](Promocion& p) { p.cantidad = 1; }, "cantidad"},
        {"segunda unidad al 0 %",
         [](Promocion& p) {
             p.tipo = TipoPromocion::unidad_con_descuento;
             p.porcentaje = 0;
         },
         "porcentaje"},
        {"precio 0",
         [](Promocion& p) {
             p.tipo = TipoPromocion::precio_por_cantidad;
             // The quantity is made valid so that the price, which nueva never sets, is the only
             // thing left to refuse.
             p.cantidad = 6;
         },
         "precio"},
        {"más de 100 %",
         [](Promocion& p) {
             p.tipo = TipoPromocion::porcentaje;
             p.porcentaje = 120;
         },
         "porcentaje"},
        {"sin artículos", [](Promocion& p) { p.articulos.clear(); }, "articulos"},
        {"departamento sin elegir", [](Promocion& p) { p.alcance = AlcancePromocion::departamento; }, "departamento"},
        {"ningún día", [](Promocion& p) { p.dias = 0; }, "dias"},
        {"fechas al revés",
         [](Promocion& p) {
             p.desde = QDate(2026, 12, 20);
             p.hasta = QDate(2026, 12, 10);
         },
         "hasta"},
        {"medio de pago en un 2x1", [](Promocion& p) { p.medio_id = 1; }, "tipo"},
    };
    for (const Caso& c : casos) {
        // A fresh valid promotion for each case, so one case's change does not carry over to the
        // next.
        Promocion p = nueva("2x1", TipoPromocion::lleva_paga, {gaseosa}, 2, 1);
        c.cambio(p);
        try {
            guardar(p);
            ADD_FAILURE() << c.que << ": stored";
        } catch (const DatoRechazado& e) {
            // Another type of exception is not caught here and fails the test, so this also checks
            // that the refusal is a DatoRechazado.
            EXPECT_EQ(e.clave(), QString::fromUtf8(c.campo)) << c.que;
        }
    }
    // A refusal must leave nothing behind: all the cases share one database, and a row stored by
    // any of them would show up here.
    EXPECT_TRUE(listar_promociones(db()).empty());
}

TEST_F(PromocionesVenta, TheListSaysWhetherEachRunsIsDueLaterIsOverOrIsOff) {
    struct Caso {
        const char* que;
        std::optional<QDate> desde, hasta;
        unsigned dias;
        bool activa;
        EstadoPromocion estado;
    };
    // 0x7F sets the seven day bits, so only the dates and the switch decide in those rows. HOY is
    // a Wednesday: a promotion for Thursdays (bit 3) is within its dates but not running, and
    // counts as programada just like one that starts on Monday the 21st. The last day still
    // counts, so one ending on HOY is activa and one ending the day before is vencida.
    const Caso casos[] = {
        {"sin fechas", std::nullopt, std::nullopt, 0x7F, true, EstadoPromocion::activa},
        {"empieza el lunes", QDate(2026, 12, 21), std::nullopt, 0x7F, true, EstadoPromocion::programada},
        {"los jueves", std::nullopt, std::nullopt, 1u << 3, true, EstadoPromocion::programada},
        {"terminó ayer", std::nullopt, QDate(2026, 12, 15), 0x7F, true, EstadoPromocion::vencida},
        {"termina hoy", std::nullopt, HOY, 0x7F, true, EstadoPromocion::activa},
        {"apagada", std::nullopt, std::nullopt, 0x7F, false, EstadoPromocion::inactiva},
    };
    for (const Caso& c : casos) {
        Promocion p = nueva("x", TipoPromocion::porcentaje, {gaseosa}, 0, 0, 10);
        p.desde = c.desde;
        p.hasta = c.hasta;
        p.dias = c.dias;
        p.activa = c.activa;
        // The state is worked out from the promotion and the day alone; nothing is stored in this
        // test.
        EXPECT_EQ(estado_promocion(p, HOY), c.estado) << c.que;
    }
}

TEST_F(PromocionesVenta, OnlyAPromotionNoSaleUsedCanBeDeleted) {
    const int sin_usar = guardar(nueva("3x2 Agua", TipoPromocion::lleva_paga, {agua}, 3, 2));
    const int usada = guardar(nueva("2x1 Gaseosas", TipoPromocion::lleva_paga, {gaseosa}, 2, 1));
    // Two gaseosas are enough for the 2x1 to save something, so the stored sale refers to it.
    // There is no water in the cart, so the 3x2 stays unused.
    vender(carrito({{"GAS", 2}}));
    eliminar_promocion(db(), sin_usar);
    EXPECT_FALSE(promocion(db(), sin_usar));
    EXPECT_THROW(eliminar_promocion(db(), usada), Rechazo);
    // The refused deletion must leave the row in place, because the sale's saving still points to
    // it.
    EXPECT_TRUE(promocion(db(), usada));
}

// ---------------------------------------------------------------- the sale

// A cart kept before lines carried their department gets it back when it is taken up again, so
// "20 % en lácteos" sees its yogurt.
TEST_F(PromocionesVenta, AKeptCartsLinesGetTheirDepartmentBack) {
    Promocion p = nueva("20 % lácteos", TipoPromocion::porcentaje, {}, 0, 0, 20);
    p.alcance = AlcancePromocion::departamento;
    p.departamento_id = 7;
    guardar(p);
    VentaEnCurso v = carrito({{"YOG", 3}});
    // A copy of the lines, as a kept cart would hold them, so the department can be removed
    // without touching the sale.
    std::vector<LineaCarrito> guardadas = v.carrito.lineas();
    guardadas[0].departamento_id.reset();  // as an older version kept it
    // lineas_vigentes fills the lines in again from the catalogue and reponer puts them in the
    // cart. The totals are read only afterwards, when the department is back.
    v.carrito.reponer(lineas_vigentes(db(), guardadas, nullptr));
    EXPECT_EQ(v.carrito.lineas()[0].departamento_id, 7);
    EXPECT_DOUBLE_EQ(v.totales().promociones, 20.0);  // 20 % of 99.99
}

TEST_F(PromocionesVenta, ASaleIsStoredAtThePricesChargedWithWhatEachPromotionSaved) {
    guardar(nueva("2x1 Gaseosas", TipoPromocion::lleva_paga, {gaseosa}, 2, 1));
    guardar(nueva("2da al 50 % Agua", TipoPromocion::unidad_con_descuento, {agua}, 2, 0, 50));
    // Three gaseosas make one pair, so one goes free (1500); the second water is half price (500);
    // the yogurt has no promotion and must come through unchanged.
    VentaEnCurso v = carrito({{"GAS", 3}, {"AGU", 2}, {"YOG", 1}});
    v.fijar_descuento(10);  // after the promotions

    // Here subtotal is the cart at list prices. The promotions come off first and the 10 % is
    // taken on what is left: 6533.33 − 2000 = 4533.33, less 453.33, gives 4080.
    const TotalesVenta t = v.totales();
    EXPECT_DOUBLE_EQ(t.subtotal, 6533.33);    // 4500 + 2000 + 33.33
    EXPECT_DOUBLE_EQ(t.promociones, 2000.0);  // 1500 + 500
    EXPECT_DOUBLE_EQ(t.ajuste, -453.33);      // 10 % of 4533.33
    EXPECT_DOUBLE_EQ(t.total, 4080.0);

    const VentaRegistrada r = vender(v);
    EXPECT_DOUBLE_EQ(r.total, 4080.0);
    EXPECT_DOUBLE_EQ(r.ahorro_total, 2000.0);
    const auto guardada = leer_venta(db(), r.venta_id);
    // The stored subtotal is already net of promotions, unlike the one in TotalesVenta (6533.33).
    // The discount is stored as a positive amount, while ajuste carried it as a negative.
    EXPECT_DOUBLE_EQ(guardada->subtotal, 4533.33);
    EXPECT_DOUBLE_EQ(guardada->descuento, 453.33);
    // The rows add up to the subtotal and not to the total: 3000 + 1500 + 33.33. The 10 % belongs
    // to the whole sale and is not spread over the lines.
    EXPECT_DOUBLE_EQ(suma_lineas(r.venta_id), guardada->subtotal);
    const auto lineas = detalle_venta(db(), r.venta_id);
    ASSERT_EQ(lineas.size(), 3u);
    EXPECT_DOUBLE_EQ(lineas[0].importe, 3000.0);  // three at 1500, one free
    // The unit price stays at list price, so on a promoted line quantity by price is more than the
    // amount: 3 × 1500 against 3000. The difference is the line's saving, kept apart.
    EXPECT_DOUBLE_EQ(lineas[0].precio_unitario, 1500.0);
    EXPECT_DOUBLE_EQ(lineas[1].importe, 1500.0);
    EXPECT_DOUBLE_EQ(lineas[2].importe, 33.33);
    const auto ahorros = ahorros_de_venta(db(), r.venta_id);
    // Only lines that saved something get a row, so the yogurt has none.
    ASSERT_EQ(ahorros.size(), 2u);
    // Each saving refers to the stored line by its row id, which is what lets the ticket print it
    // under the right article.
    EXPECT_EQ(ahorros[0].linea_id, lineas[0].id);
    EXPECT_EQ(ahorros[0].nombre, QStringLiteral("2x1 Gaseosas"));
    EXPECT_DOUBLE_EQ(ahorros[0].ahorro, 1500.0);
    EXPECT_EQ(ahorros[1].linea_id, lineas[1].id);
    EXPECT_DOUBLE_EQ(ahorros[1].ahorro, 500.0);
}

TEST_F(PromocionesVenta, AScanWithNoPromotionCostsWhatItCostsWithout) {
    guardar(nueva("2x1 Gaseosas", TipoPromocion::lleva_paga, {gaseosa}, 2, 1));
    // The 2x1 is running but the cart has none of its article: 2000 + 99.99 must go through
    // untouched, with no saving rows stored.
    const VentaEnCurso v = carrito({{"AGU", 2}, {"YOG", 3}});
    EXPECT_DOUBLE_EQ(v.totales().promociones, 0.0);
    EXPECT_DOUBLE_EQ(v.totales().total, 2099.99);
    const VentaRegistrada r = vender(v);
    EXPECT_TRUE(ahorros_de_venta(db(), r.venta_id).empty());
    EXPECT_DOUBLE_EQ(suma_lineas(r.venta_id), 2099.99);
}

TEST_F(PromocionesVenta, TheTicketShowsEachSavingUnderItsLineAndWhatTheCustomerSaved) {
    guardar(nueva("2x1 Gaseosas", TipoPromocion::lleva_paga, {gaseosa}, 2, 1));
    const VentaRegistrada r = vender(carrito({{"GAS", 2}, {"AGU", 1}}));
    const auto t = construir_ticket_txt(db(), {}, r.venta_id, r.total, 0, 0, QStringLiteral("Efectivo"));
    ASSERT_TRUE(t);
    const QStringList filas = t->texto.split('\n');
    // Finds the first ticket row that starts with the text, ignoring indentation, or gives −1. The
    // positions are compared below to check the order of the rows.
    const auto fila = [&](const QString& empieza) {
        for (int i = 0; i < filas.size(); ++i)
            if (filas[i].trimmed().startsWith(empieza)) return i;
        return -1;
    };
    const int gas = fila(QStringLiteral("Gaseosa cola"));
    ASSERT_GE(gas, 0);
    // The ticket prints 3000, what the two units cost before the 2x1, although the line is stored
    // at the 1500 charged; the row below takes the difference off.
    EXPECT_TRUE(filas[gas].endsWith(QStringLiteral("3000.00"))) << qPrintable(filas[gas]);  // at its prices
    EXPECT_EQ(fila(QStringLiteral("2x1 Gaseosas")), gas + 1);
    EXPECT_TRUE(filas[gas + 1].endsWith(QStringLiteral("-$1500.00"))) << qPrintable(filas[gas + 1]);
    // What is left after promotions: 3000 + 1000 − 1500.
    EXPECT_TRUE(filas[fila(QStringLiteral("SUBTOTAL:"))].endsWith(QStringLiteral("$2500.00")));
    const int ahorro = fila(QStringLiteral("USTED AHORRÓ:"));
    ASSERT_GT(ahorro, fila(QStringLiteral("VUELTO:")));
    EXPECT_TRUE(filas[ahorro].endsWith(QStringLiteral("$1500.00")));

    // Without promotions the ticket says nothing of them.
    const VentaRegistrada sin = vender(carrito({{"AGU", 1}}));
    const auto t_sin = construir_ticket_txt(db(), {}, sin.venta_id, sin.total, 0, 0, QStringLiteral("Efectivo"));
    // The shortened word matches the heading whatever its ending, so any mention of savings would
    // be caught.
    EXPECT_FALSE(t_sin->texto.contains(QStringLiteral("AHORR")));
}

// The PDF ticket of the sale just recorded: the line at its prices, the saving under it, and
// what the customer saved (read back with pdftotext).
TEST_F(PromocionesVenta, ThePdfTicketShowsTheSavingsToo) {
    guardar(nueva("2x1 Gaseosas", TipoPromocion::lleva_paga, {gaseosa}, 2, 1));
    const VentaRegistrada r = vender(carrito({{"GAS", 2}, {"AGU", 1}}));
    // The ticket data is built from the sale as registrar_venta returned it, without going to the
    // database, so that result must already carry the list prices and the savings.
    const VentaData datos = armar_venta_data(r, {}, QStringLiteral("Ana"));
    ASSERT_EQ(datos.items.size(), 2u);
    EXPECT_DOUBLE_EQ(datos.items[0].importe, 3000.0);
    EXPECT_DOUBLE_EQ(datos.subtotal, 2500.0);
    QProcess texto;
    // -layout keeps the columns side by side as printed, which the expressions below rely on, and
    // the final "-" sends the text to standard output.
    texto.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), generar_ticket_pdf(datos, tienda.dir()), QStringLiteral("-")});
    ASSERT_TRUE(texto.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(texto.readAllStandardOutput());
    if (pdf.isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
    // The line break inside the expression matters: the saving has to be on the row right after
    // its article, not just somewhere in the ticket.
    EXPECT_TRUE(
        pdf.contains(QRegularExpression(QStringLiteral("Gaseosa cola 2\\.25 L +2 +1500\\.00 +3000\\.00\\n +2x1 "
                                                       "Gaseosas +-1500\\.00\\n"))))
        << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QRegularExpression(QStringLiteral("Usted ahorró: +\\$ 1500\\.00")))) << pdf.toStdString();
}

// A credit note gives back what was paid for the units returned: each unit of a 2x1 cost half,
// and what is left of a line goes back whole when the rest returns, to the cent.
TEST_F(PromocionesVenta, ACreditNoteOfPromotedUnitsGivesBackWhatWasPaidForThem) {
    guardar(nueva("3x2 Yogur", TipoPromocion::lleva_paga, {yogur}, 3, 2));
    guardar(nueva("2x1 Gaseosas", TipoPromocion::lleva_paga, {gaseosa}, 2, 1));
    // Three yogurts pay two, 66.66, which is 22.22 a unit; two gaseosas pay one, 1500, which is
    // 750 a unit.
    const VentaRegistrada r = vender(carrito({{"YOG", 3}, {"GAS", 2}}));
    EXPECT_DOUBLE_EQ(r.total, 66.66 + 1500.0);

    struct Paso {
        const char* codigo;
        double cantidad;
        double devuelto;
    };
    // Each step is a credit note of its own, and the two articles alternate so that the remainder
    // of each line has to be tracked separately. After one yogurt is returned at 22.22, the other
    // two give back the rest of the line: 66.66 − 22.22 = 44.44.
    const Paso pasos[] = {{"GAS", 1, 750.0}, {"YOG", 1, 22.22}, {"YOG", 2, 44.44}, {"GAS", 1, 750.0}};
    double total_devuelto = 0;
    for (const Paso& p : pasos) {
        const NotaCreditoRegistrada nota = devolver(r.venta_id, {{QString::fromUtf8(p.codigo), p.cantidad}});
        EXPECT_DOUBLE_EQ(nota.importes.total, p.devuelto) << p.codigo << " " << p.cantidad;
        total_devuelto += nota.importes.total;
    }
    // Adding doubles can leave a tiny error, so the sum is rounded to cents before it is compared.
    EXPECT_DOUBLE_EQ(redondear2(total_devuelto), r.total);
}

// A 2x1 over two articles: each line carries its share of the free unit, so either comes back
// at what was paid for it, and both add up to the sale.
TEST_F(PromocionesVenta, ACreditNoteOfAMixedTwoForOneGivesBackEachLinesShare) {
    guardar(nueva("2x1 Bebidas", TipoPromocion::lleva_paga, {gaseosa, agua}, 2, 1));
    const VentaRegistrada r = vender(carrito({{"GAS", 1}, {"AGU", 1}}));  // the water goes free: 1000
    EXPECT_DOUBLE_EQ(r.total, 1500.0);
    const auto lineas = detalle_venta(db(), r.venta_id);
    // The free water is worth 1000 and is shared by amount, 1500 to 1000: the gaseosa takes 600 of
    // it and the water 400, so the lines are charged 900 and 600.
    EXPECT_DOUBLE_EQ(lineas[0].importe, 900.0);  // 1500 less 3/5 of 1000
    EXPECT_DOUBLE_EQ(lineas[1].importe, 600.0);
    // The water looked free at the counter, but its line was charged 600, and that is what comes
    // back.
    EXPECT_DOUBLE_EQ(devolver(r.venta_id, {{"AGU", 1}}).importes.total, 600.0);
    EXPECT_DOUBLE_EQ(devolver(r.venta_id, {{"GAS", 1}}).importes.total, 900.0);
}

// A way's promotion on the part paid that way, with the way's own surcharge or without, up to
// what no other promotion took when it does not combine: the surcharge and what the promotion
// took off are each rounded once, and the ticket's rows add up to the surcharge charged.
TEST_F(PromocionesVenta, AWaysPromotionWithItsOwnSurchargeAndItsCap) {
    // The whole way is kept, not just its id, because the loop saves it again with a different
    // surcharge.
    std::optional<MedioPago> debito;
    for (const MedioPago& m : listar_medios_pago(db(), true))
        if (m.tipo == TipoMedioPago::debito) debito = m;
    ASSERT_TRUE(debito);
    Promocion p = nueva("10 % con débito", TipoPromocion::porcentaje, {}, 0, 0, 10);
    p.alcance = AlcancePromocion::todos;
    p.medio_id = debito->id;
    // The id is kept so that each guardar(p) in the loop changes this promotion instead of adding
    // another one.
    p.id = guardar(p);
    guardar(nueva("2x1 Gaseosas", TipoPromocion::lleva_paga, {gaseosa}, 2, 1));
    const VentaEnCurso v = carrito({{"GAS", 2}, {"AGU", 1}});  // 2500: the water's 1000 has no promotion
    // The 2x1 took the gaseosa line, so a promotion that does not combine can only count on the
    // water.
    ASSERT_EQ(v.tope_de_medio(p), 1000.0);

    // con_debito is the amount asked of the debit before any surcharge. recargo is the net result,
    // the way's own surcharge less the promotion, and ahorro is the promotion's part alone.
    struct Caso {
        const char* que;
        double recargo_debito;
        bool combinable;
        double con_debito;
        double recargo, ahorro;
        QStringList filas;
        const char* elegido;
    };
    // The odd cents show why each part is rounded separately: 15 % of 1000.04 is 150.006, so
    // 150.01, and 10 % is 100.004, so 100.00, leaving 50.01. Rounding the net 5 % in one go would
    // give 50.00, a cent less than the printed rows add up to. In the second row the debit pays
    // 2500 but the cap is 1000, so it saves 100; once the promotion combines, the full 2500 counts
    // and it saves 250.
    const Caso casos[] = {
        {"part of what has no promotion",
         0,
         false,
         800,
         -80,
         80,
         {"10 % con débito -80.00"},
         "Débito (promoción −10 %)"},
        {"all of it: only the water's 1000", 0, false, 2500, -100, 100, {"10 % con débito -100.00"}, nullptr},
        {"all of it, combinable", 0, true, 2500, -250, 250, {"10 % con débito -250.00"}, nullptr},
        {"a way with 15 % of its own: each rounded once",
         15,
         true,
         1000.04,
         50.01,
         100.0,
         {"Recargo Débito 15 % 150.01", "10 % con débito -100.00"},
         "Débito (+15 %, promoción −10 %)"},
        {"a promotion that cancels the surcharge still shows both",
         10,
         true,
         1000,
         0,
         100,
         {"Recargo Débito 10 % 100.00", "10 % con débito -100.00"},
         nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        // Starts again from the way as first read, so only the surcharge differs between cases.
        MedioPago m = *debito;
        m.recargo = c.recargo_debito;
        guardar_medio_pago(db(), m);
        p.combinable = c.combinable;
        guardar(p);
        // The options are built after both saves, so they carry this case's surcharge and
        // promotion. The sale stays the same: its caps are worked out for the promotion handed to
        // them, which is why the combinable cases reach 2500 with a sale started before the
        // change.
        auto opciones = opciones_de_pago(listar_medios_pago(db(), true));
        aplicar_promociones_de_medio(opciones, promociones_vigentes_desde(db(), HOY), HOY, v.topes_de_medio());
        const auto con_debito = std::find_if(opciones.begin(), opciones.end(),
                                             [](const OpcionPago& o) { return o.tipo == TipoMedioPago::debito; });
        ASSERT_NE(con_debito, opciones.end());
        // A null elegido means the case does not check the label shown for the chosen way.
        if (c.elegido) {
            EXPECT_EQ(con_debito->nombre_con_recargo(), QString::fromUtf8(c.elegido));
        }
        const CobroCalculado cobro = calcular_cobro(
            v.totales().total, {{*con_debito, c.con_debito, QStringLiteral("1")}}, opcion("Efectivo"), 0);
        // The debit is the only way asked for, so it is the first and only entry of por_pedido;
        // cash covers whatever is left.
        const LineaPago& l = cobro.por_pedido[0];
        EXPECT_DOUBLE_EQ(l.recargo, c.recargo);
        EXPECT_DOUBLE_EQ(l.ahorro, c.ahorro);
        QStringList filas;
        // Each row becomes "text amount". A promotion and a surcharge that cancel out still have
        // to give two rows, even though the net is 0.
        for (const FilaRecargo& f : filas_de_recargo(l)) filas << f.texto + ' ' + fmt_2dec(f.importe);
        EXPECT_EQ(filas, c.filas);
    }
}

// "20 % en lácteos pagando con Débito": only what the dairy lines are charged gets it, whatever
// part the debit pays.
TEST_F(PromocionesVenta, AWaysPromotionOnADepartmentTakesOffOnlyWhatItCovers) {
    std::optional<int> debito;
    for (const MedioPago& m : listar_medios_pago(db(), true))
        if (m.tipo == TipoMedioPago::debito) debito = m.id;
    Promocion p = nueva("20 % lácteos con débito", TipoPromocion::porcentaje, {}, 0, 0, 20);
    p.alcance = AlcancePromocion::departamento;
    p.departamento_id = 7;
    p.medio_id = debito;
    p.id = guardar(p);
    VentaEnCurso v = carrito({{"GAS", 1}, {"YOG", 3}});  // 1500 + 99.99 of dairy
    v.fijar_descuento(10);                               // the dairy's share: 89.99
    // The sale's discount is taken off the dairy before the cap is set: 99.99 less 10 % is 89.991,
    // so 89.99. Without that step the promotion would also apply to money the customer is not
    // charged.
    EXPECT_EQ(v.tope_de_medio(p), 89.99);
    // The debit pays 1000, far more than the dairy costs, so the cap and not the amount paid
    // decides the saving.
    const VentaRegistrada r = vender(v, {{opcion("Débito", &v), 1000, QStringLiteral("7")}});
    EXPECT_DOUBLE_EQ(r.ahorro_total, 18.0);  // 20 % of 89.99
    // The sale before the debit's promotion: 1599.99 less 160.00 of discount is 1439.99.
    EXPECT_DOUBLE_EQ(r.total, redondear2(1439.99 - 18.0));
}

// "10 % pagando con Débito": off the part Débito pays, as a discount of that way; the ticket
// names the promotion and counts it in what the customer saved.
TEST_F(PromocionesVenta, PayingWithAPromotedMethodTakesItsPercentageOffThePartItPays) {
    std::optional<int> debito;
    for (const MedioPago& m : listar_medios_pago(db(), true))
        if (m.tipo == TipoMedioPago::debito) debito = m.id;
    ASSERT_TRUE(debito);
    Promocion p = nueva("10 % pagando con débito", TipoPromocion::porcentaje, {}, 0, 0, 10);
    p.alcance = AlcancePromocion::todos;
    p.medio_id = debito;
    const int id = guardar(p);
    guardar(nueva("2x1 Gaseosas", TipoPromocion::lleva_paga, {gaseosa}, 2, 1));

    const VentaEnCurso v = carrito({{"GAS", 2}, {"AGU", 1}});  // 2500 after the 2x1
    EXPECT_DOUBLE_EQ(v.totales().total, 2500.0);               // the method's promotion waits for the payment
    // The sale is passed for its caps: the 2x1 took the gaseosas, which leaves exactly the 1000 of
    // the water that the debit is about to pay.
    const OpcionPago con_debito = opcion("Débito", &v);
    EXPECT_EQ(con_debito.promocion_id, id);
    // A way's promotion travels as a negative surcharge, so the charge is worked out by the same
    // calculation as any surcharge.
    EXPECT_DOUBLE_EQ(con_debito.recargo_pct, -10.0);
    const VentaRegistrada r = vender(v, {{con_debito, 1000.0, QStringLiteral("0042")}});
    EXPECT_DOUBLE_EQ(r.total, 2400.0);  // 1500 cash, 900 by debit
    // 1500 from the 2x1 plus 100 from the debit: both kinds of saving count in the same figure.
    EXPECT_DOUBLE_EQ(r.ahorro_total, 1600.0);
    const auto ahorros = ahorros_de_venta(db(), r.venta_id);
    ASSERT_EQ(ahorros.size(), 2u);
    // This saving belongs to a payment and not to an article, so it has no line; it comes after
    // the savings of the lines.
    EXPECT_FALSE(ahorros[1].linea_id);
    EXPECT_EQ(ahorros[1].promocion_id, id);
    EXPECT_DOUBLE_EQ(ahorros[1].ahorro, 100.0);
    const auto pagos = pagos_de_venta(db(), r.venta_id);
    ASSERT_EQ(pagos.size(), 2u);
    // The payment keeps the name of the promotion, and the ticket has to show that name beside the
    // amount taken off.
    EXPECT_EQ(pagos[1].opcion.promocion, QStringLiteral("10 % pagando con débito"));

    const auto t = construir_ticket_txt(db(), {}, r.venta_id, 1500, 0, 0, QStringLiteral("Efectivo y Débito"));
    EXPECT_TRUE(t->texto.contains(QRegularExpression(QStringLiteral("10 % pagando con débito: +-\\$100\\.00"))))
        << qPrintable(t->texto);
    EXPECT_TRUE(t->texto.contains(QRegularExpression(QStringLiteral("USTED AHORRÓ: +\\$1600\\.00"))));
    // The other ways are offered as they are.
    EXPECT_FALSE(opcion("Crédito 1 cuota").promocion_id);
    EXPECT_THROW(eliminar_promocion(db(), id), Rechazo);  // its sale keeps it

    // A method no sale used but a promotion asks for is not deleted from under it.
    std::optional<int> transferencia;
    for (const MedioPago& m : listar_medios_pago(db(), true))
        if (m.tipo == TipoMedioPago::transferencia) transferencia = m.id;
    // With the id back at 0 this is stored as a second promotion, and the debit's one, which the
    // sale refers to, is left as it was.
    p.id = 0;
    p.nombre = QStringLiteral("5 % con transferencia");
    p.medio_id = transferencia;
    guardar(p);
    // A try block instead of EXPECT_THROW because the message matters: it has to name the way and
    // tell the user what to do first.
    try {
        eliminar_medio_pago(db(), *transferencia);
        ADD_FAILURE() << "deleted";
    } catch (const Rechazo& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Hay promociones que piden pagar con «Transferencia»: cambialas o eliminalas antes.");
    }
}

}  // namespace
