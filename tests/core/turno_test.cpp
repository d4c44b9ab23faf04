// A shift's money besides its sales (cash movements, account payments through the drawer),
// the X reading, and the carts each till keeps (the one being typed, the parked ones).
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/caja/caja.h"
#include "core/caja/movimientos_caja.h"
#include "core/personas/cuentacorriente.h"
#include "core/ventas/venta_en_curso.h"
#include "core/ventas/ventas_en_espera.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

int contar(Db& db, const char* tabla) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabla))).toInt();
}

class Turno : public ::testing::Test {
protected:
    void SetUp() override {
        cajera = tienda.agregar_cajero("Ana", "1111", ROL_CAJERO);
        supervisor = tienda.agregar_cajero("Sofía", "2222", ROL_SUPERVISOR);
        caja = abrir_caja(db(), cajera, 1000.0);
        cliente = escribir_sql(db(), "INSERT INTO clientes (nombre) VALUES ('Marta')");
        proveedor = escribir_sql(db(), "INSERT INTO proveedores (nombre) VALUES ('Distribuidora Sur')");
    }
    Db& db() { return tienda.db(); }
    // A cash sale of `total` into the register.
    void venta_en_efectivo(double total) {
        escribir_sql(db(),
                     "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, subtotal, total, "
                     "pago_efectivo, caja_id) VALUES ('TICKET FISCAL', 'X', 1, ?, ?, ?, ?)",
                     {total, total, total, caja});
    }
    void deuda(const QString& tipo, int id, double importe) {
        pos::test::en_una_unidad(db(), [&] { registrar_movimiento(db(), tipo, id, "Venta", importe, 0.0); });
    }
    double esperado() { return calcular_resumen_z(db(), caja)->efectivo_esperado; }

    TiendaTemporal tienda;
    int cajera = 0, supervisor = 0, caja = 0, cliente = 0, proveedor = 0;
};

}  // namespace

// Every way money goes in or out of the drawer counts in the expected cash, and the Z names
// each: a customer paying $ 2000,50 of her account in cash is in the drawer at the closing.
TEST_F(Turno, TheExpectedCashCountsEveryMovementOfTheDrawer) {
    venta_en_efectivo(500.0);
    deuda(TIPO_CLIENTE, cliente, 5000.0);
    deuda(TIPO_PROVEEDOR, proveedor, 800.0);
    registrar_movimiento_caja(db(), caja, TipoMovimientoCaja::ingreso, 200.0, "Cambio del banco", cajera, {});
    registrar_movimiento_caja(db(), caja, TipoMovimientoCaja::retiro, 300.0, "Al cofre", cajera, supervisor);
    registrar_movimiento_caja(db(), caja, TipoMovimientoCaja::gasto, 50.25, "Soda", cajera, supervisor);
    registrar_pago_cuenta_en_caja(db(), TIPO_CLIENTE, cliente, 2000.50, MedioCobro::efectivo, caja, cajera);
    registrar_pago_cuenta_en_caja(db(), TIPO_CLIENTE, cliente, 100.0, MedioCobro::tarjeta, caja, cajera);
    registrar_pago_cuenta_en_caja(db(), TIPO_CLIENTE, cliente, 99.99, MedioCobro::transferencia, caja, cajera);
    registrar_pago_cuenta_en_caja(db(), TIPO_PROVEEDOR, proveedor, 150.0, MedioCobro::efectivo, caja, cajera);

    const ResumenZ z = *calcular_resumen_z(db(), caja);
    EXPECT_DOUBLE_EQ(z.efectivo_esperado, 1000 + 500 + 200 - 300 - 50.25 + 2000.50 - 150);
    EXPECT_EQ(z.movimientos.cant_cobros_cuenta, 3);
    EXPECT_DOUBLE_EQ(z.movimientos.cobros_cuenta_tarjeta, 100.0);
    EXPECT_DOUBLE_EQ(z.movimientos.cobros_cuenta_transferencia, 99.99);
    EXPECT_DOUBLE_EQ(z.total_ventas, 500.0);  // payments are not sales
    EXPECT_DOUBLE_EQ(saldo_entidad(db(), TIPO_CLIENTE, cliente), 5000 - 2000.50 - 100 - 99.99);
    EXPECT_DOUBLE_EQ(saldo_entidad(db(), TIPO_PROVEEDOR, proveedor), 650.0);

    const CierreCaja cierre = cerrar_caja(db(), caja, 3200.25);
    EXPECT_DOUBLE_EQ(cierre.diferencia, 0.0);
    const QString texto = construir_resumen_z_txt(cierre, {});
    for (const char* renglon : {"Cobros de cuenta corriente (3)", "  + Ingresos", "  + Cobros cta. cte.", "  - Retiros",
                                "  - Gastos", "  - Pagos a proveedores", "$2000.50", "$3200.25"}) {
        EXPECT_TRUE(texto.contains(QString::fromUtf8(renglon))) << renglon << "\n" << texto.toStdString();
    }
    // The stored closing and its Z written again say the same.
    EXPECT_DOUBLE_EQ(cierre_guardado(db(), caja)->cierre.efectivo_esperado, 3200.25);
}

// What is refused leaves nothing behind: no movement, no account entry.
TEST_F(Turno, ARefusedMovementStoresNothing) {
    venta_en_efectivo(100.0);
    deuda(TIPO_CLIENTE, cliente, 50.0);
    deuda(TIPO_PROVEEDOR, proveedor, 5000.0);
    const int cerrada = abrir_caja(db(), cajera, 0.0);
    cerrar_caja(db(), cerrada, 0.0);
    struct Caso {
        const char* que;
        std::function<void()> hacer;
        const char* dice;
    };
    const Caso casos[] = {
        {"retiro sin supervisor",
         [&] { registrar_movimiento_caja(db(), caja, TipoMovimientoCaja::retiro, 10, "", cajera, {}); },
         "autorización de un supervisor"},
        {"gasto sin supervisor",
         [&] { registrar_movimiento_caja(db(), caja, TipoMovimientoCaja::gasto, 10, "", cajera, {}); },
         "autorización de un supervisor"},
        {"importe cero",
         [&] { registrar_movimiento_caja(db(), caja, TipoMovimientoCaja::ingreso, 0.004, "", cajera, {}); },
         "mayor a cero"},
        {"más de lo que hay en el cajón",
         [&] { registrar_movimiento_caja(db(), caja, TipoMovimientoCaja::retiro, 1100.01, "", cajera, supervisor); },
         "no se pueden sacar"},
        {"caja cerrada",
         [&] { registrar_movimiento_caja(db(), cerrada, TipoMovimientoCaja::ingreso, 10, "", cajera, {}); },
         "ya fue cerrada"},
        {"cobro en efectivo sin caja",
         [&] { registrar_pago_cuenta_en_caja(db(), TIPO_CLIENTE, cliente, 10, MedioCobro::efectivo, {}, cajera); },
         "No hay una caja abierta"},
        {"cobro en efectivo en una caja cerrada",
         [&] { registrar_pago_cuenta_en_caja(db(), TIPO_CLIENTE, cliente, 10, MedioCobro::efectivo, cerrada, cajera); },
         "ya fue cerrada"},
        {"cobro mayor a la deuda",
         [&] { registrar_pago_cuenta_en_caja(db(), TIPO_CLIENTE, cliente, 50.01, MedioCobro::efectivo, caja, cajera); },
         "supera el saldo"},
        {"proveedor pagado con más de lo que hay",
         [&] {
             registrar_pago_cuenta_en_caja(db(), TIPO_PROVEEDOR, proveedor, 1100.01, MedioCobro::efectivo, caja,
                                           cajera);
         },
         "no se pueden sacar"},
    };
    for (const Caso& c : casos) {
        try {
            c.hacer();
            ADD_FAILURE() << c.que << ": no se rechazó";
        } catch (const Rechazo& r) {
            EXPECT_TRUE(QString::fromUtf8(r.what()).contains(QString::fromUtf8(c.dice))) << c.que << ": " << r.what();
        }
        EXPECT_EQ(contar(db(), "movimientos_caja"), 0) << c.que;
        EXPECT_EQ(contar(db(), "cta_cte_movimientos"), 2) << c.que;
        EXPECT_FALSE(db().en_transaccion()) << c.que;
    }
    // A card payment needs no drawer: without a register it is the account's alone.
    registrar_pago_cuenta_en_caja(db(), TIPO_CLIENTE, cliente, 10, MedioCobro::tarjeta, {}, cajera);
    EXPECT_EQ(contar(db(), "movimientos_caja"), 0);
    EXPECT_DOUBLE_EQ(saldo_entidad(db(), TIPO_CLIENTE, cliente), 40.0);
}

// The X is the Z's reading of a register still open: the same figures, titled as partial,
// without a count or a difference, and the register stays open.
TEST_F(Turno, TheXReadsTheOpenRegisterAndClosesNothing) {
    venta_en_efectivo(250.5);
    registrar_movimiento_caja(db(), caja, TipoMovimientoCaja::retiro, 200.0, "Cofre", cajera, supervisor);
    escribir_sql(db(), "INSERT INTO ventas_en_espera (terminal, en_espera, contenido) VALUES ('caja-2', 1, '{}')");
    const QString x =
        construir_informe_x_txt(*calcular_resumen_z(db(), caja), {}, QDateTime(QDate(2026, 12, 17), QTime(13, 5)));
    EXPECT_TRUE(x.contains("INFORME X - LECTURA PARCIAL"));
    EXPECT_TRUE(x.contains("Lectura:    2026-12-17 13:05:00"));
    EXPECT_TRUE(x.contains("  = Efectivo esperado") && x.contains("$1050.50")) << x.toStdString();
    EXPECT_TRUE(x.contains("Ventas en espera:")) << x.toStdString();
    EXPECT_FALSE(x.contains("DIFERENCIA"));
    EXPECT_FALSE(x.contains("declarado"));
    EXPECT_TRUE(caja_sigue_abierta(db(), caja));
}

// ---------------------------------------------------------------- carts kept by till

namespace {

class Carritos : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 50; ++i) {
            ids.push_back(tienda.agregar_articulo(QStringLiteral("779%1").arg(i, 10, 10, QLatin1Char('0')),
                                                  QString::number(i), QStringLiteral("Artículo Ñ %1").arg(i),
                                                  10.0 + i * 0.01, 100));
        }
    }
    void cargar(VentaEnCurso& v, int lineas) {
        for (int i = 0; i < lineas; ++i) {
            const auto a = buscar_articulo_por_codigo(tienda.db(), QString::number(i + 1));
            v.carrito.agregar(*a, 1.5, a->precio_unitario);
        }
    }
    TiendaTemporal tienda;
    std::vector<int> ids;
};

}  // namespace

// A cart comes back exactly as it went: lines (a sticker's amount too), customer, list,
// voucher and adjustment, whatever the process locale; a damaged text gives nothing.
TEST_F(Carritos, ACartComesBackAsItWent) {
    VentaEnCurso v;
    cargar(v, 3);
    const auto pesado = buscar_articulo_por_codigo(tienda.db(), "4");
    v.carrito.agregar_con_importe(*pesado, 0.735, 1999.99, 1469.99);
    v.fijar_descuento(12.5);
    v.tipo_comprobante = "FACTURA B";
    Cliente marta;
    marta.id = 7;
    v.set_cliente(marta);
    const auto vuelta = carrito_de_texto(carrito_a_texto(carrito_de(v, "Lista 2")));
    ASSERT_TRUE(vuelta);
    ASSERT_EQ(vuelta->lineas.size(), 4u);
    const LineaCarrito& l = vuelta->lineas[3];
    EXPECT_EQ(l.id, pesado->id);
    EXPECT_EQ(l.descripcion, "Artículo Ñ 4");
    EXPECT_DOUBLE_EQ(l.cantidad, 0.735);
    EXPECT_DOUBLE_EQ(l.importe, 1469.99);
    EXPECT_TRUE(l.importe_etiqueta);
    EXPECT_DOUBLE_EQ(vuelta->lineas[0].precio_unitario, 10.01);
    EXPECT_EQ(vuelta->cliente_id, 7);
    EXPECT_EQ(vuelta->lista, "Lista 2");
    EXPECT_EQ(vuelta->tipo_comprobante, "FACTURA B");
    EXPECT_DOUBLE_EQ(vuelta->descuento_pct, 12.5);
    for (const char* danado : {"", "{", "[]", R"({"version":1,"lineas":[{"articulo_id":0,"cantidad":1}]})",
                               R"({"version":99,"lineas":[]})"}) {
        EXPECT_FALSE(carrito_de_texto(danado)) << danado;
    }
}

// The cart being typed is one row per till, gone when the cart empties; another till's
// cart and parked sales are not this till's.
TEST_F(Carritos, EachTillKeepsItsOwnCartAndParkedSales) {
    Db& db = tienda.db();
    VentaEnCurso v;
    cargar(v, 3);
    guardar_carrito_en_curso(db, "caja-1", v, "Lista 1");
    cargar(v, 5);
    guardar_carrito_en_curso(db, "caja-1", v, "Lista 1");
    const auto sin_terminar = carrito_en_curso(db, "caja-1");
    ASSERT_TRUE(sin_terminar);
    EXPECT_EQ(sin_terminar->cant_lineas, 5);
    EXPECT_DOUBLE_EQ(sin_terminar->total, v.totales().total);
    EXPECT_FALSE(carrito_en_curso(db, "caja-2"));

    const int id = poner_en_espera(db, "caja-1", "Señora del perro", v, "Lista 1");
    EXPECT_FALSE(carrito_en_curso(db, "caja-1"));  // parked, no longer the cart being typed
    EXPECT_TRUE(ventas_en_espera(db, "caja-2").empty());
    const auto lista = ventas_en_espera(db, "caja-1");
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].nombre, "Señora del perro");
    EXPECT_EQ(lista[0].cant_lineas, 5);
    EXPECT_FALSE(retomar_venta_en_espera(db, "caja-2", id, VentaEnCurso{}, "Lista 1"));

    // Taking it back with another sale on the counter parks that one in its place.
    VentaEnCurso otra;
    cargar(otra, 2);
    guardar_carrito_en_curso(db, "caja-1", otra, "Lista 1");
    const auto retomada = retomar_venta_en_espera(db, "caja-1", id, otra, "Lista 1");
    ASSERT_TRUE(retomada);
    EXPECT_EQ(retomada->lineas.size(), 5u);
    EXPECT_FALSE(retomar_venta_en_espera(db, "caja-1", id, VentaEnCurso{}, "Lista 1"));  // taken once
    const auto quedan = ventas_en_espera(db, "caja-1");
    ASSERT_EQ(quedan.size(), 1u);
    EXPECT_EQ(quedan[0].cant_lineas, 2);
    EXPECT_TRUE(quedan[0].nombre.startsWith("Venta de las "));
    // The sale taken back is the till's kept cart from that commit on.
    ASSERT_TRUE(carrito_en_curso(db, "caja-1"));
    EXPECT_EQ(carrito_en_curso(db, "caja-1")->cant_lineas, 5);

    VentaEnCurso vacia;
    guardar_carrito_en_curso(db, "caja-1", otra, "Lista 1");
    guardar_carrito_en_curso(db, "caja-1", vacia, "Lista 1");
    EXPECT_FALSE(carrito_en_curso(db, "caja-1"));
    EXPECT_EQ(contar(db, "ventas_en_espera"), 1);
}

// An article deleted while its sale waited is left out when the sale comes back, and named.
TEST_F(Carritos, ALineWhoseArticleWasDeletedIsLeftOutAndNamed) {
    VentaEnCurso v;
    cargar(v, 3);
    escribir_sql(tienda.db(), "DELETE FROM articulos WHERE id = ?", {ids[1]});
    QStringList faltantes;
    const auto vigentes = lineas_vigentes(tienda.db(), v.carrito.lineas(), &faltantes);
    ASSERT_EQ(vigentes.size(), 2u);
    EXPECT_EQ(vigentes[1].id, ids[2]);
    EXPECT_EQ(faltantes, QStringList{"Artículo Ñ 2"});
}
