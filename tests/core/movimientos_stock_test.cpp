// The stock's history: every path that changes an article's stock leaves its movement with its
// cause, and the movements add up to the stock, on either engine.
#include "core/catalogo/movimientos_stock.h"
#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/catalogo/csv_import.h"
#include "core/compras/compras.h"
#include "core/ventas/devoluciones.h"
#include "core/ventas/ventas.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

struct Stock : ::testing::Test {
    TiendaTemporal t;
    Db& db() { return t.db(); }
    int yerba = 0, caja = 0;

    void SetUp() override {
        yerba = t.agregar_articulo("779", "YER", "Yerba", 100.0, 3.0, 0, 0, 60.0);
        const int ana = t.agregar_cajero("Ana", "1111", ROL_CAJERO);
        db().actor() = Actor{"caja-1", ana, "Ana", std::nullopt, {}};
        caja = abrir_caja(db(), ana, 0.0);
    }
    double stock(int articulo) {
        return db().scalar("SELECT stock FROM articulos WHERE id = ?", {articulo}).toDouble();
    }
    int vender(int articulo, double cantidad) {
        VentaEnCurso v;
        const auto a = buscar_articulo_por_codigo(
            db(), db().scalar("SELECT codigo FROM articulos WHERE id = ?", {articulo}).toString());
        v.carrito.agregar(*a, cantidad, a->precio_unitario);
        return registrar_venta(db(), {}, v, caja, Pago{0.0, 0.0, 0.0, 0.0, {}}).venta_id;
    }
    void devolver_todo(int venta) {
        PedidoDevolucion p;
        p.venta_id = venta;
        p.caja_id = caja;
        const VentaDevolvible devolvible = *venta_devolvible(db(), venta);
        for (const LineaDevolvible& l : devolvible.lineas) p.cantidades[l.linea_id] = l.vendida - l.devuelta;
        registrar_devolucion(db(), {}, p);
    }
    // Every article's movements add up to its stock, and the last one left that stock.
    void la_historia_cierra() {
        for (const Registro& a : db().registros("SELECT id, codigo, stock FROM articulos WHERE stock IS NOT NULL")) {
            SCOPED_TRACE(a.texto("codigo").toStdString());
            const auto suma = db().registro(
                "SELECT COALESCE(SUM(cantidad), 0) AS suma, COUNT(*) AS n FROM movimientos_stock WHERE articulo_id = ?",
                {a.entero32("id")});
            EXPECT_NEAR(suma->real("suma"), a.real("stock"), 0.0005);
            if (suma->entero32("n") > 0) {
                EXPECT_NEAR(db().scalar("SELECT stock_resultante FROM movimientos_stock WHERE articulo_id = ? "
                                        "ORDER BY id DESC LIMIT 1",
                                        {a.entero32("id")})
                                .toDouble(),
                            a.real("stock"), 0.0005);
            }
        }
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM movimientos_stock WHERE causa = 'sin_causa'").toInt(), 0);
        if (!db().en_servidor()) {
            EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM contexto_stock").toInt(), 0) << "a unit's cause outlived it";
        }
    }
    QStringList causas(int articulo) {
        QStringList r;
        for (const MovimientoStock& m : historial_stock(db(), articulo, QDate(2000, 1, 1), QDate(2100, 1, 1)))
            r << QStringLiteral("%1 %2 → %3").arg(m.causa).arg(m.cantidad).arg(m.stock_resultante);
        return r;
    }
};

}  // namespace

// Each path that changes the stock, with the cause it leaves.
TEST_F(Stock, EveryPathLeavesItsMovementAndTheHistoryAddsUp) {
    const struct {
        const char* que;
        const char* causa;
        std::function<void(Stock&)> hacer;
    } casos[] = {
        {"venta", causa_stock::VENTA, [](Stock& s) { s.vender(s.yerba, 1); }},
        {"nota de crédito", causa_stock::NOTA_CREDITO, [](Stock& s) { s.devolver_todo(s.vender(s.yerba, 1)); }},
        {"compra", causa_stock::COMPRA,
         [](Stock& s) {
             DatosCompra d;
             d.proveedor_id = 1;
             d.fecha = QDate::currentDate().toString("dd/MM/yyyy");
             d.tipo_factura = "A";
             LineaCompra l;
             l.articulo_id = s.yerba;
             l.cantidad = 10;
             l.precio_costo = 55;
             registrar_compra(s.db(), d, {l});
         }},
        {"edición", causa_stock::EDICION,
         [](Stock& s) {
             Articulo a = *obtener_articulo(s.db(), s.yerba);
             a.stock = 40;
             guardar_articulo(s.db(), a);
         }},
        {"alta con stock", causa_stock::EDICION,
         [](Stock& s) {
             Articulo a;
             a.codigo_barras = "780";
             a.codigo = "MAT";
             a.descripcion = "Mate";
             a.precio_unitario = 10;
             a.stock = 7;
             guardar_articulo(s.db(), a);
         }},
        {"importación", causa_stock::IMPORTACION,
         [](Stock& s) {
             importar_csv_utf8(s.db(),
                               "codigo_barras;codigo;descripcion;precio_unitario;stock\n"
                               "779;YER;Yerba;100;25\n781;AZU;Azúcar;50;12\n");
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        const long long antes = db().scalar("SELECT COALESCE(MAX(id), 0) FROM movimientos_stock").toLongLong();
        c.hacer(*this);
        const auto nuevos =
            db().registros("SELECT causa, cajero, terminal FROM movimientos_stock WHERE id > ?", {antes});
        ASSERT_FALSE(nuevos.empty());
        bool hallada = false;
        for (const Registro& m : nuevos) {
            hallada |= m.texto("causa") == QLatin1String(c.causa);
            EXPECT_EQ(m.texto("cajero"), "Ana");
            EXPECT_EQ(m.texto("terminal"), "caja-1");
        }
        EXPECT_TRUE(hallada);
        la_historia_cierra();
    }
}

// A sale of more than there was: the stock stays at 0 and a movement of its own says how much
// was missing; its return then brings back what was sold, and the history still explains it.
TEST_F(Stock, ASaleWithShortStockAndItsReturnExplainTheFigure) {
    const int venta = vender(yerba, 5);  // 3 in stock
    EXPECT_DOUBLE_EQ(stock(yerba), 0.0);
    devolver_todo(venta);
    EXPECT_DOUBLE_EQ(stock(yerba), 5.0);
    EXPECT_EQ(causas(yerba),
              QStringList({"saldo_inicial 3 → 3", "venta -5 → -2", "sin_stock 2 → 0", "nota_credito 5 → 5"}));
    la_historia_cierra();
    const auto solo_ventas = historial_stock(db(), yerba, QDate(2000, 1, 1), QDate(2100, 1, 1), causa_stock::VENTA);
    ASSERT_EQ(solo_ventas.size(), 1u);
    EXPECT_EQ(solo_ventas[0].venta_id, venta);
}

// The history records what happened even when nobody said why, and the tests never allow it.
TEST_F(Stock, AChangeWithoutACauseIsStillRecorded) {
    escribir_sql(db(), "UPDATE articulos SET stock = 9 WHERE id = ?", {yerba});
    EXPECT_EQ(db().scalar("SELECT causa FROM movimientos_stock ORDER BY id DESC LIMIT 1").toString(), "sin_causa");
    if (!db().en_servidor()) {
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM contexto_stock").toInt(), 0) << "a unit's cause never outlives it";
    }
}

// An existing shop gets one opening movement per article when the history begins.
TEST(StockInicial, AnExistingShopStartsWithItsStockAsOpeningBalance) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal t;
    const int a = t.agregar_articulo("1", "A", "Arroz", 10, 4.5);
    const int b = t.agregar_articulo("2", "B", "Fideos", 10, 0);
    Db& db = t.db();
    // As before this version: no history yet (nor what later steps made).
    db.exec_script(
        "DROP TRIGGER stock_movido; DROP TRIGGER stock_de_alta; DROP TABLE contexto_stock; "
        "DROP TABLE movimientos_stock; DROP TABLE recuento_lineas; DROP TABLE recuentos; DROP TABLE ahorros_venta; "
        "DROP TABLE promocion_articulos; DROP TABLE promociones; DROP TABLE pagos_venta; DROP TABLE planes_cuotas; "
        "DROP TABLE medios_pago; PRAGMA user_version = 7");
    ejecutar_pasos_arranque(db, std::nullopt);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM movimientos_stock WHERE articulo_id = ? AND causa = 'saldo_inicial' "
                        "AND cantidad = 4.5",
                        {a})
                  .toInt(),
              1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM movimientos_stock WHERE articulo_id = ?", {b}).toInt(), 0);
    TiendaTemporal nueva;
    EXPECT_EQ(version_de_esquema(db), version_de_esquema(nueva.db())) << "every later step given too";

    // The history was moved to its table kept by article: what it had is there with its ids, and
    // the next movement takes the next one.
    EXPECT_TRUE(db.scalar("SELECT sql FROM sqlite_master WHERE name = 'movimientos_stock'")
                    .toString()
                    .contains("WITHOUT ROWID"));
    const long long ultimo = db.scalar("SELECT max(id) FROM movimientos_stock").toLongLong();
    ajustar_stock(db, b, 3, "Otro: apareció");
    EXPECT_EQ(db.scalar("SELECT id FROM movimientos_stock WHERE articulo_id = ?", {b}).toLongLong(), ultimo + 1);
}

// An adjustment by hand: one movement with its reason, the audit trail with before and after,
// and the refusals that keep a wrong one out.
TEST_F(Stock, AnAdjustmentWritesItsReasonAndItsEvent) {
    EXPECT_DOUBLE_EQ(ajustar_stock(db(), yerba, -2, "Rotura"), 1.0);
    const auto ultimo = historial_stock(db(), yerba, QDate(2000, 1, 1), QDate(2100, 1, 1), causa_stock::AJUSTE);
    ASSERT_EQ(ultimo.size(), 1u);
    EXPECT_DOUBLE_EQ(ultimo[0].cantidad, -2);
    EXPECT_EQ(ultimo[0].motivo, "Rotura");
    EXPECT_EQ(ultimo[0].cajero, "Ana");
    const auto evento = db().registro("SELECT antes, despues FROM auditoria WHERE accion = 'ajuste_stock'");
    ASSERT_TRUE(evento);
    EXPECT_EQ(evento->texto("antes"), "3");
    EXPECT_EQ(evento->texto("despues"), "1");

    EXPECT_THROW(ajustar_stock(db(), yerba, 0, "Rotura"), Rechazo);
    EXPECT_THROW(ajustar_stock(db(), yerba, 1, "  "), Rechazo);
    EXPECT_THROW(ajustar_stock(db(), 9999, 1, "Otro: encontrado"), Rechazo);
    EXPECT_FALSE(db().en_transaccion());
}
