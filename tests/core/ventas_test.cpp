/*
 * Checks a sale from the arithmetic of its payment to the rows it stores: the change, the split
 * between account, card and cash, and the one transaction that writes the sale, its lines, the
 * stock and the account entry. Tests of refused or failing sales count the rows of the tables,
 * because such a sale must leave nothing behind. The fixture keeps one sale in progress: a test
 * fills its cart, `venta` sets customer and voucher on it, and `registrar_venta` records it. The
 * last test records from two threads, each with its own connection, to show that voucher numbers
 * stay unique between tills.
 */
#include "core/ventas/ventas.h"
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "core/personas/cuentacorriente.h"
#include "core/ventas/comprobantes.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

// Each row feeds the same amounts to the three functions. Change comes out of the cash alone: 120
// by card and 10 in cash for a total of 100 give back 10, not 30.
TEST(Cobro, ChangeAndSplitOfThePayment) {
    struct Caso {
        const char* nombre;
        double total, efectivo, tarjeta, cta;
        // Empty when the amounts do not cover the total; 0.0 means they cover it with nothing to
        // give back.
        std::optional<double> vuelto;
        double pago_cta, pago_tarjeta, pago_efectivo;
        const char* forma;
    };
    const Caso casos[] = {
        {"efectivo con vuelto", 100, 150, 0, 0, 50.0, 0, 0, 100, "Efectivo"},
        {"tarjeta y efectivo precargado", 100, 100, 100, 0, 100.0, 0, 100, 0, "Efectivo y Tarjeta"},
        {"cuenta y efectivo", 100, 60, 0, 40, 0.0, 40, 0, 60, "Efectivo y Cta. Cte."},
        {"cuenta de más", 100, 0, 0, 250, 0.0, 100, 0, 0, "Cta. Cte."},
        {"tarjeta de más no es vuelto", 100, 10, 120, 0, 10.0, 0, 100, 0, "Efectivo y Tarjeta"},
        {"insuficiente", 100, 0, 0, 0, std::nullopt, 0, 0, 100, "Efectivo"},
        {"centavos", 10.01, 10, 0.01, 0, 0.0, 0, 0.01, 10, "Efectivo y Tarjeta"},
        // An exact split whose double sum falls short of the total by a hair.
        {"efectivo y tarjeta exactos", 4050.57, 3670.79, 379.78, 0, 0.0, 0, 379.78, 3670.79, "Efectivo y Tarjeta"},
        // Account first, then card, cash as the remainder.
        {"tarjeta y cuenta a la vez", 100, 20, 30, 50, 0.0, 50, 30, 20, "Efectivo y Tarjeta y Cta. Cte."},
        {"tarjeta y cuenta cubren de más", 100, 0, 80, 50, 0.0, 50, 50, 0, "Tarjeta y Cta. Cte."},
        // Amounts whose hundredfold is not exact in binary (0.29 * 100 = 28.999…): rounded to
        // the cent, never cut.
        {"0.29 y 0.71 exactos", 1.00, 0.29, 0.71, 0, 0.0, 0, 0.71, 0.29, "Efectivo y Tarjeta"},
        {"1.15 justos", 1.15, 1.15, 0, 0, 0.0, 0, 0, 1.15, "Efectivo"},
        {"4.35 entre cuenta y efectivo", 4.35, 0.29, 0, 4.06, 0.0, 4.06, 0, 0.29, "Efectivo y Cta. Cte."},
        {"un centavo menos que 4.35", 4.35, 4.34, 0, 0, std::nullopt, 0, 0, 4.35, "Efectivo"},
    };
    for (const auto& c : casos) {
        const auto v = calcular_vuelto(c.total, c.efectivo, c.tarjeta, c.cta);
        EXPECT_EQ(v.has_value(), c.vuelto.has_value()) << c.nombre;
        // A mismatch was already reported above; this only keeps an empty optional from being
        // dereferenced.
        if (v && c.vuelto) {
            EXPECT_DOUBLE_EQ(*v, *c.vuelto) << c.nombre;
        }
        // The cash handed over is not an argument: cash is whatever the other two leave of the
        // total, which is why "insuficiente" gives 100. With a total of 100, account 50 and card
        // 80, the card is cut to the remaining 50.
        const RepartoPago r = repartir_pago(c.total, c.tarjeta, c.cta);
        EXPECT_DOUBLE_EQ(r.pago_cta_cte, c.pago_cta) << c.nombre;
        EXPECT_DOUBLE_EQ(r.pago_tarjeta, c.pago_tarjeta) << c.nombre;
        EXPECT_DOUBLE_EQ(r.pago_efectivo, c.pago_efectivo) << c.nombre;
        // The wording follows the amounts handed over, not the split: with 100 in cash and 100 by
        // card it names both, though the cash part recorded is 0. With no amount at all it says
        // "Efectivo".
        EXPECT_EQ(forma_de_pago(c.efectivo, c.tarjeta, c.cta), QString::fromUtf8(c.forma)) << c.nombre;
    }
}

namespace {

// Starts each test with two articles, a named customer (id 2) and an open register. Customer 1,
// the default of `venta`, is the anonymous one.
struct RegistroDeVenta : ::testing::Test {
    TiendaTemporal tienda;
    VentaEnCurso v_;
    // Refers to the cart inside `v_`, so `v_` must be declared first. Lines added through it are
    // the ones `venta` hands over, also after `nueva()`.
    Carrito& carrito = v_.carrito;
    int arroz = 0;
    int yerba = 0;
    void SetUp() override {
        // Only 2 in stock, so that a test can sell more than there is; the final 30 is the cost
        // that the sale line must take over.
        arroz = tienda.agregar_articulo("1", "ARR", "Arroz", 50.0, 2.0, 0, 0, 30.0);
        yerba = tienda.agregar_articulo("2", "YER", "Yerba", 25.0, 10.0, 0, 0, 12.5);
        escribir_sql(tienda.db(), "INSERT INTO clientes (id, nombre) VALUES (2, 'Vecino')");
        caja = abrir_caja(tienda.db(), tienda.agregar_cajero("Ana", "1111", ROL_CAJERO), 0.0);
    }
    int caja = 0;
    // Reads the article from the database at each call. Any id other than `arroz` gives the yerba.
    ArticuloVenta art(int id) { return *buscar_articulo_por_codigo(tienda.db(), id == arroz ? "ARR" : "YER"); }
    // Returns the shared `v_`, not a copy, and keeps the lines already in its cart. The number set
    // here is only what the till shows; the recorded one may differ.
    VentaEnCurso& venta(int cliente = 1) {
        Cliente c;
        c.id = cliente;
        v_.set_cliente(c);
        v_.tipo_comprobante = "TICKET FISCAL";
        v_.nro_comprobante = "TF-00000001";
        return v_;
    }
    // Fills in only card and account, since the cash part stored with the sale is worked out from
    // the total.
    static Pago pago(double tarjeta, double cta_cte) { return Pago{0.0, tarjeta, cta_cte, 0.0, {}}; }
    int contar(const char* tabla) {
        return tienda.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).toInt();
    }
};

}  // namespace

TEST_F(RegistroDeVenta, SaleLinesStockAndAccountInOneUnit) {
    carrito.agregar(art(arroz), 3, 50.0);  // more than the 2 in stock
    carrito.agregar(art(yerba), 1, 25.0);
    VentaEnCurso& v = venta(2);
    // The subtotal is 3 × 50 + 25 = 175; 10 % takes off 17.5 and leaves 157.5, of which 40 go on
    // the account and 117.5 are cash.
    v.fijar_descuento(10);
    const VentaRegistrada r = registrar_venta(tienda.db(), {}, v, caja, pago(0.0, 40.0));
    EXPECT_EQ(r.nro_comprobante, "TF-00000001");
    EXPECT_FALSE(tienda.db().en_transaccion());

    const auto fila = tienda.db().query_one(
        "SELECT nro_comprobante, cliente_id, subtotal, descuento, total, "
        "pago_efectivo, pago_cta_cte, caja_id FROM ventas WHERE id = ?",
        {r.venta_id});
    EXPECT_DOUBLE_EQ((*fila)[3].toDouble(), 17.5);
    EXPECT_DOUBLE_EQ((*fila)[4].toDouble(), 157.5);  // the discount is in the total
    EXPECT_DOUBLE_EQ((*fila)[5].toDouble(), 117.5);
    EXPECT_DOUBLE_EQ((*fila)[6].toDouble(), 40.0);
    EXPECT_EQ((*fila)[7].toInt(), caja);
    // Selling 3 with 2 in stock is accepted, and the stock stops at 0 instead of going down to -1.
    EXPECT_DOUBLE_EQ(tienda.db().scalar("SELECT stock FROM articulos WHERE id = ?", {arroz}).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(tienda.db().scalar("SELECT stock FROM articulos WHERE id = ?", {yerba}).toDouble(), 9.0);
    EXPECT_DOUBLE_EQ(
        tienda.db().scalar("SELECT precio_costo FROM detalle_ventas WHERE articulo_id = ?", {arroz}).toDouble(), 30.0);
    // Only the part left on the account becomes debt, not the whole total.
    const auto mov = extracto(tienda.db(), TIPO_CLIENTE, 2);
    ASSERT_EQ(mov.size(), 1u);
    EXPECT_EQ(mov[0].concepto, "Venta TF-00000001");
    EXPECT_DOUBLE_EQ(mov[0].debe, 40.0);
    EXPECT_EQ(tienda.db().scalar("SELECT venta_id FROM cta_cte_movimientos").toInt(), r.venta_id);

    // The next sale of the type takes the next number.
    v.nueva();
    // `venta` sets TF-00000001 again, a number already taken, so the result shows that the number
    // is assigned while recording.
    carrito.agregar(art(yerba), 1, 25.0);
    EXPECT_EQ(registrar_venta(tienda.db(), {}, venta(), caja, pago(0, 0)).nro_comprobante, "TF-00000002");
}

// Another till closed the register while this one was selling: the sale is refused
// inside the recording transaction and nothing is stored; the cart is untouched.
TEST_F(RegistroDeVenta, ASaleIntoARegisterAlreadyClosedIsRefusedWhole) {
    carrito.agregar(art(yerba), 2, 25.0);
    cerrar_caja(tienda.db(), caja, 0.0);
    // Nothing in the cart or the payment tells that the register is closed, so `registrar_venta`
    // has to find it out from the database.
    EXPECT_THROW(registrar_venta(tienda.db(), {}, venta(1), caja, pago(0, 0)), Rechazo);
    EXPECT_FALSE(tienda.db().en_transaccion());
    EXPECT_EQ(contar("ventas"), 0);
    EXPECT_DOUBLE_EQ(tienda.db().scalar("SELECT stock FROM articulos WHERE id = ?", {yerba}).toDouble(), 10.0);
    EXPECT_EQ(carrito.lineas().size(), 1u);
}

// No number follows this one, and giving it out again would make two vouchers share it. The row
// inserted by hand is the one counted at the end.
TEST_F(RegistroDeVenta, TheLargestVoucherNumberIsRefusedInsteadOfRepeating) {
    escribir_sql(tienda.db(),
                 "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, total) VALUES "
                 "('TICKET FISCAL', 'TF-999999999999', 1, 0)");
    carrito.agregar(art(yerba), 1, 25.0);
    EXPECT_THROW(registrar_venta(tienda.db(), {}, venta(1), caja, pago(0, 0)), Rechazo);
    EXPECT_EQ(contar("ventas"), 1);
}

// Nobody to charge: a part on the account for the anonymous customer is refused, not
// recorded as money that nobody owes.
TEST_F(RegistroDeVenta, TheAnonymousCustomerNeverGetsALedgerRow) {
    // Comes to 4 × 25 = 100, the whole of which is then put on the account.
    carrito.agregar(art(yerba), 4, 25.0);
    EXPECT_THROW(registrar_venta(tienda.db(), {}, venta(1), caja, pago(0.0, 100.0)), Rechazo);
    EXPECT_EQ(contar("cta_cte_movimientos"), 0);
    EXPECT_EQ(contar("ventas"), 0);
}

TEST_F(RegistroDeVenta, AFailureOnTheSecondLineLeavesNothing) {
    SOLO_EN_ARCHIVO();
    carrito.agregar(art(arroz), 1, 50.0);
    carrito.agregar(art(yerba), 1, 25.0);
    // The trigger lets the rice line in and fails on the yerba, so the failure comes in the middle
    // of the recording and the rollback has work to undo.
    tienda.db().exec_script(
        QStringLiteral("CREATE TRIGGER falla_segunda BEFORE INSERT ON detalle_ventas WHEN NEW.articulo_id = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;")
            .arg(yerba));
    // A database failure comes out as DbError, unlike a sale refused by a rule, which is a
    // Rechazo. The 75 on the account of customer 2 would be a valid debt, so its absence below is
    // due to the rollback.
    EXPECT_THROW(registrar_venta(tienda.db(), {}, venta(2), caja, pago(0.0, 75.0)), DbError);
    EXPECT_FALSE(tienda.db().en_transaccion());
    EXPECT_EQ(contar("ventas"), 0);
    EXPECT_EQ(contar("detalle_ventas"), 0);
    EXPECT_EQ(contar("cta_cte_movimientos"), 0);
    EXPECT_DOUBLE_EQ(tienda.db().scalar("SELECT stock FROM articulos WHERE id = ?", {arroz}).toDouble(), 2.0);
}

// A sale is never stored without its own number. An unreadable last number (typed by
// hand into an old file) refuses the sale and says how to go on; once the next number is
// set past every readable one, sales continue from there.
TEST_F(RegistroDeVenta, UnreadableLastNumberRefusesTheSaleUntilTheNextNumberIsSet) {
    // The unreadable number goes in last. The highest readable one is 41, which is where the 42 in
    // the message comes from.
    for (const char* nro : {"TF-00000007", "TF-00000041", "TF-0000000A"}) {
        escribir_sql(tienda.db(),
                     "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, total) VALUES "
                     "('TICKET FISCAL', ?, 1, 0)",
                     {nro});
    }
    carrito.agregar(art(yerba), 1, 25.0);
    // Caught by hand instead of with EXPECT_THROW because the title and the text are checked too.
    try {
        registrar_venta(tienda.db(), {}, venta(2), caja, pago(0, 25.0));
        ADD_FAILURE() << "la venta no debía registrarse";
    } catch (const Rechazo& r) {
        EXPECT_EQ(r.titulo(), "Numeración dañada");
        const QString texto = QString::fromUtf8(r.what());
        EXPECT_TRUE(texto.contains("«TF-0000000A»")) << r.what();
        EXPECT_TRUE(texto.contains("el próximo número de TICKET FISCAL en 42 o más")) << r.what();
    }
    EXPECT_EQ(contar("ventas"), 3);
    EXPECT_EQ(contar("cta_cte_movimientos"), 0);
    EXPECT_FALSE(tienda.db().en_transaccion());

    // A starting point at or under a readable number changes nothing; past them, sales go on.
    ConfigMap config{{"num_proximo_ticket", "41"}};
    EXPECT_THROW(registrar_venta(tienda.db(), config, venta(2), caja, pago(0, 25.0)), Rechazo);
    config["num_proximo_ticket"] = "42";
    const VentaRegistrada r = registrar_venta(tienda.db(), config, venta(2), caja, pago(0, 25.0));
    EXPECT_EQ(r.nro_comprobante, "TF-00000042");
    // The setting still says 42 and the unreadable row is still there, yet the count goes on from
    // the sale just stored, so the setting need not be raised after each sale.
    EXPECT_EQ(siguiente_numero_comprobante(tienda.db(), config, "TICKET FISCAL"), "TF-00000043");
}

TEST(VentasConcurrentes, TwoTillsNeverRepeatAVoucherNumber) {
    TiendaTemporal tienda;
    const int id = tienda.agregar_articulo("1", "A", "Agua", 10.0, 1000.0);
    tienda.db();  // database ready before the tills start
    constexpr int VENTAS_POR_CAJA = 40;
    // Runs in each thread with a connection of its own. Exceptions are caught here because one
    // that leaves a thread's function ends the whole program; the text is kept for the main thread
    // to check.
    auto caja = [&](std::vector<QString>* numeros, std::string* error) {
        try {
            Db db(tienda.db_path());
            VentaEnCurso v;
            ArticuloVenta a = *buscar_articulo_por_codigo(db, "A");
            // The same cart is recorded 40 times, since recording does not empty it.
            v.carrito.agregar(a, 1.5, 10.0);
            v.tipo_comprobante = "TICKET FISCAL";
            v.nro_comprobante = "TF-00000001";  // both tills show the same number
            for (int i = 0; i < VENTAS_POR_CAJA; ++i)
                numeros->push_back(registrar_venta(db, {}, v, std::nullopt, Pago{}).nro_comprobante);
        } catch (const std::exception& e) {
            *error = e.what();
        }
    };
    std::vector<QString> a, b;
    std::string error_a, error_b;
    std::thread t1(caja, &a, &error_a);
    std::thread t2(caja, &b, &error_b);
    // The vectors and error texts may be read only once both threads have ended.
    t1.join();
    t2.join();
    // Stops here if a till failed, as the totals below assume that both completed their sales.
    ASSERT_EQ(error_a, "");
    ASSERT_EQ(error_b, "");

    Db& db = tienda.db();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ventas").toInt(), 2 * VENTAS_POR_CAJA);
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT nro_comprobante) FROM ventas").toInt(), 2 * VENTAS_POR_CAJA);
    // 80 sales of 1.5 take 120 and leave 880. A till overwriting the other's stock update would
    // leave more.
    EXPECT_DOUBLE_EQ(db.scalar("SELECT stock FROM articulos WHERE id = ?", {id}).toDouble(),
                     1000.0 - 1.5 * 2 * VENTAS_POR_CAJA);
    std::set<QString> todos(a.begin(), a.end());
    todos.insert(b.begin(), b.end());
    EXPECT_EQ(todos.size(), size_t(2 * VENTAS_POR_CAJA));  // what each till was told was recorded
    // The set sorts as text, which agrees with the numeric order thanks to the padding to eight
    // digits. With 80 different numbers, a highest of TF-00000080 also means that none was
    // skipped.
    EXPECT_EQ(*todos.rbegin(), QStringLiteral("TF-%1").arg(2 * VENTAS_POR_CAJA, 8, 10, QLatin1Char('0')));
}
