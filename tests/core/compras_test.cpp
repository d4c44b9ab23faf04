#include "core/compras/compras.h"
#include "core/base/db.h"
#include "core/personas/cuentacorriente.h"
#include "core/personas/proveedores.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

struct Compras : ::testing::Test {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    int proveedor_id = 0;
    void SetUp() override {
        Proveedor p;
        p.nombre = "Mayorista";
        proveedor_id = guardar_proveedor(db, std::nullopt, p);
    }
    ArticuloCompra articulo(int id) { return *articulo_compra(db, id); }
    DatosCompra datos(const QString& nro = {}, bool credito = false, const QString& fecha = "15/03/2026") {
        DatosCompra d;
        d.proveedor_id = proveedor_id;
        d.nro_factura = nro;
        d.a_credito = credito;
        d.fecha = fecha;
        return d;
    }
    int compras() { return db.scalar("SELECT COUNT(*) FROM compras").toInt(); }
};

}  // namespace

TEST_F(Compras, SameArticleAddsUpAtTheSameCostAndKeepsAnotherCostOnALineOfItsOwn) {
    const int a = tienda.agregar_articulo("1", "A1", "Fideos", 20, 0);
    const int b = tienda.agregar_articulo("2", "B1", "Arroz", 20, 0);
    std::vector<LineaCompra> lineas;
    agregar_linea(lineas, articulo(a), 2, 10.0);
    agregar_linea(lineas, articulo(b), 1, 7.5);
    agregar_linea(lineas, articulo(a), 3, 10.001);  // the same cost to the cent
    agregar_linea(lineas, articulo(a), 4, 12.0);    // another cost: never dropped
    ASSERT_EQ(lineas.size(), 3u);
    EXPECT_EQ(lineas[0].articulo_id, a);
    EXPECT_DOUBLE_EQ(lineas[0].cantidad, 5);
    EXPECT_DOUBLE_EQ(lineas[0].precio_costo, 10.0);
    EXPECT_EQ(lineas[2].articulo_id, a);
    EXPECT_DOUBLE_EQ(lineas[2].cantidad, 4);
    EXPECT_DOUBLE_EQ(lineas[2].precio_costo, 12.0);
    EXPECT_DOUBLE_EQ(total_compra(lineas), 50.0 + 7.5 + 48.0);  // the invoice's total

    // Stored as typed: both lines, the supplier's debit at the invoice's total, and the
    // article left at the cost of its last line.
    const int compra = registrar_compra(db, datos({}, /*credito*/ true), lineas);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM detalle_compras WHERE compra_id = ?", {compra}).toInt(), 3);
    EXPECT_DOUBLE_EQ(saldo_entidad(db, TIPO_PROVEEDOR, proveedor_id), 105.5);
    EXPECT_DOUBLE_EQ(articulo(a).precio_costo, 12.0);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT stock FROM articulos WHERE id = ?", {a}).toDouble(), 9.0);
}

TEST_F(Compras, PriceQuestionOnlyWhenTheCostMovesFivePercentOrMore) {
    const struct {
        double costo_anterior;
        double precio;
        double costo_nuevo;
        bool pregunta;
    } casos[] = {
        {0.0, 150.0, 80.0, false},                                   // no previous cost: nothing to compare
        {100.0, 150.0, 104.99, false}, {100.0, 150.0, 105.0, true},  // exactly 5 %
        {100.0, 150.0, 95.0, true},                                  // a fall counts as well
        {100.0, 0.0, 200.0, false},                                  // no sale price to change
        {0.2, 10.0, 0.21, false},                                    // 5 % but within a cent
    };
    for (const auto& c : casos) {
        const int id = tienda.agregar_articulo({}, {}, "Art", c.precio, 0, 0, 0, c.costo_anterior);
        std::vector<LineaCompra> lineas;
        agregar_linea(lineas, articulo(id), 1, c.costo_nuevo);
        const auto cambios = cambios_de_costo(db, lineas);
        ASSERT_EQ(cambios.size(), c.pregunta ? 1u : 0u) << c.costo_anterior << " -> " << c.costo_nuevo;
        if (c.pregunta) {
            EXPECT_DOUBLE_EQ(cambios[0].costo_anterior, c.costo_anterior);
            EXPECT_DOUBLE_EQ(cambios[0].precio_actual, c.precio);
        }
        escribir_sql(db, "DELETE FROM articulos WHERE id = ?", {id});
    }
}

TEST_F(Compras, RecordingRaisesStockReplacesCostAndAppliesChosenPrices) {
    const int a = tienda.agregar_articulo("1", "A1", "Fideos", 150, 4, 140, 130, 100);
    const int b = tienda.agregar_articulo("2", "B1", "Arroz", 80, 0, 0, 0, 50);
    std::vector<LineaCompra> lineas;
    agregar_linea(lineas, articulo(a), 6, 110);
    agregar_linea(lineas, articulo(b), 2.5, 60);
    const int id = registrar_compra(db, datos("0001-123", false, "5/3/2026"), lineas, {{a, 170.0}});
    EXPECT_FALSE(db.en_transaccion());

    const auto fa =
        db.query_one("SELECT stock, precio_costo, precio_unitario, precio_lista2 FROM articulos WHERE id = ?", {a});
    EXPECT_DOUBLE_EQ((*fa)[0].toDouble(), 10);
    EXPECT_DOUBLE_EQ((*fa)[1].toDouble(), 110);
    EXPECT_DOUBLE_EQ((*fa)[2].toDouble(), 170);
    EXPECT_DOUBLE_EQ((*fa)[3].toDouble(), 140);  // other lists untouched
    const auto fb = db.query_one("SELECT stock, precio_costo, precio_unitario FROM articulos WHERE id = ?", {b});
    EXPECT_DOUBLE_EQ((*fb)[0].toDouble(), 2.5);
    EXPECT_DOUBLE_EQ((*fb)[2].toDouble(), 80);  // no price given: kept

    const auto c =
        db.query_one("SELECT fecha, proveedor_id, tipo_factura, nro_factura, total FROM compras WHERE id = ?", {id});
    EXPECT_EQ((*c)[0].toString(), "05/03/2026");  // stored in the form the history reads
    EXPECT_EQ((*c)[1].toInt(), proveedor_id);
    EXPECT_EQ((*c)[2].toString(), "C");
    EXPECT_EQ((*c)[3].toString(), "0001-123");
    EXPECT_DOUBLE_EQ((*c)[4].toDouble(), 810);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM detalle_compras WHERE compra_id = ?", {id}).toInt(), 2);
    EXPECT_DOUBLE_EQ(saldo_entidad(db, TIPO_PROVEEDOR, proveedor_id), 0.0);  // not on credit
}

TEST_F(Compras, CreditDebitsTheSupplierWithNumberOrPurchaseId) {
    const int a = tienda.agregar_articulo("1", "A1", "Fideos", 150, 0);
    std::vector<LineaCompra> lineas;
    agregar_linea(lineas, articulo(a), 2, 12.5);
    const int con_numero = registrar_compra(db, datos("  FC-77 ", true), lineas);
    const int sin_numero = registrar_compra(db, datos("", true), lineas);
    const auto mov = extracto(db, TIPO_PROVEEDOR, proveedor_id);
    ASSERT_EQ(mov.size(), 2u);
    EXPECT_EQ(mov[0].concepto, "Compra FC-77");
    EXPECT_EQ(mov[1].concepto, QStringLiteral("Compra %1").arg(sin_numero));
    EXPECT_DOUBLE_EQ(mov[1].saldo, 50.0);
    EXPECT_EQ(db.scalar("SELECT compra_id FROM cta_cte_movimientos WHERE concepto = 'Compra FC-77'").toInt(),
              con_numero);
    EXPECT_TRUE(db.scalar("SELECT nro_factura FROM compras WHERE id = ?", {sin_numero}).isNull());
}

TEST_F(Compras, AFailureAfterTheLinesStoresNothingAndRetryingStoresOnce) {
    SOLO_EN_ARCHIVO();
    const int a = tienda.agregar_articulo("1", "A1", "Fideos", 150, 3, 0, 0, 100);
    db.exec_script(
        "CREATE TRIGGER falla_stock BEFORE UPDATE OF stock ON articulos "
        "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
    std::vector<LineaCompra> lineas;
    agregar_linea(lineas, articulo(a), 2, 120);
    EXPECT_THROW(registrar_compra(db, datos("X-1", true), lineas, {{a, 200.0}}), DbError);
    EXPECT_FALSE(db.en_transaccion());
    EXPECT_EQ(compras(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM detalle_compras").toInt(), 0);
    EXPECT_DOUBLE_EQ(saldo_entidad(db, TIPO_PROVEEDOR, proveedor_id), 0.0);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT precio_unitario FROM articulos WHERE id = ?", {a}).toDouble(), 150);

    db.exec_script("DROP TRIGGER falla_stock");
    registrar_compra(db, datos("X-1", true), lineas, {{a, 200.0}});
    EXPECT_EQ(compras(), 1);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT stock FROM articulos WHERE id = ?", {a}).toDouble(), 5);
    EXPECT_DOUBLE_EQ(saldo_entidad(db, TIPO_PROVEEDOR, proveedor_id), 240.0);
}

TEST_F(Compras, RefusalsBeforeAnythingIsWritten) {
    const int a = tienda.agregar_articulo("1", "A1", "Fideos", 150, 0);
    std::vector<LineaCompra> lineas;
    agregar_linea(lineas, articulo(a), 1, 10);
    DatosCompra sin_proveedor = datos();
    sin_proveedor.proveedor_id.reset();
    const struct {
        DatosCompra d;
        bool con_lineas;
        const char* texto;
    } casos[] = {
        {datos(), false, "Agregue al menos un artículo."},
        {sin_proveedor, true, "Seleccione un proveedor."},
        {datos({}, false, "31/02/2026"), true, "La fecha de la factura no es válida. Ingresala como dd/mm/aaaa."},
        {datos({}, false, "2026-03-01"), true, "La fecha de la factura no es válida. Ingresala como dd/mm/aaaa."},
        {datos({}, false, "hoy"), true, "La fecha de la factura no es válida. Ingresala como dd/mm/aaaa."},
        {datos({}, false, ""), true, "La fecha de la factura no es válida. Ingresala como dd/mm/aaaa."},
    };
    for (const auto& c : casos) {
        try {
            registrar_compra(db, c.d, c.con_lineas ? lineas : std::vector<LineaCompra>{});
            ADD_FAILURE() << c.texto;
        } catch (const Rechazo& e) {
            EXPECT_STREQ(e.what(), c.texto);
        }
    }
    EXPECT_EQ(compras(), 0);
    EXPECT_TRUE(leer_fecha_compra("29/02/2024"));
    EXPECT_FALSE(leer_fecha_compra("29/02/2026"));
}

TEST_F(Compras, HistoryFiltersByInclusiveDatesAndSupplierNewestFirst) {
    Proveedor otro;
    otro.nombre = "Otro";
    const int otro_id = guardar_proveedor(db, std::nullopt, otro);
    const int a = tienda.agregar_articulo("1", "A1", "Fideos", 150, 0);
    std::vector<LineaCompra> lineas;
    agregar_linea(lineas, articulo(a), 1, 10);
    auto registrar = [&](const QString& fecha, int prov) {
        DatosCompra d = datos({}, false, fecha);
        d.proveedor_id = prov;
        return registrar_compra(db, d, lineas);
    };
    const int c1 = registrar("01/03/2026", proveedor_id);
    const int c2 = registrar("15/03/2026", otro_id);
    const int c3 = registrar("31/03/2026", proveedor_id);
    const int c4 = registrar("15/03/2026", proveedor_id);
    const int c5 = registrar("01/04/2026", proveedor_id);
    // Rows from before dates were checked: one unreadable, one with the column's default.
    escribir_sql(db, "INSERT INTO compras (fecha, proveedor_id, total) VALUES ('ayer', ?, 1)", {proveedor_id});
    const int sin_fecha = static_cast<int>(db.last_insert_id());
    escribir_sql(db, "INSERT INTO compras (fecha, proveedor_id, total) VALUES ('2026-03-20 10:00:00', ?, 1)",
                 {proveedor_id});
    const int iso = static_cast<int>(db.last_insert_id());

    auto ids = [](const std::vector<CompraResumen>& v) {
        std::vector<int> r;
        for (const auto& c : v) r.push_back(c.id);
        return r;
    };
    const QDate marzo1(2026, 3, 1), marzo31(2026, 3, 31);
    EXPECT_EQ(ids(listar_compras(db, marzo1, marzo31)), (std::vector<int>{c3, iso, c4, c2, c1}));
    EXPECT_EQ(ids(listar_compras(db, marzo1, marzo31, otro_id)), (std::vector<int>{c2}));
    EXPECT_EQ(ids(listar_compras(db, QDate(2026, 3, 15), QDate(2026, 3, 15))), (std::vector<int>{c4, c2}));
    EXPECT_EQ(ids(listar_compras(db, std::nullopt, std::nullopt, proveedor_id)),
              (std::vector<int>{c5, c3, iso, c4, c1, sin_fecha}));
    EXPECT_EQ(ids(listar_compras(db, QDate(2026, 4, 1), std::nullopt)), (std::vector<int>{c5}));

    eliminar_proveedor(db, otro_id);
    const auto sueltas = listar_compras(db, QDate(2026, 3, 15), QDate(2026, 3, 15));
    ASSERT_EQ(sueltas.size(), 2u);
    EXPECT_FALSE(sueltas[1].proveedor_id);
    EXPECT_EQ(sueltas[1].proveedor, "");
}

TEST_F(Compras, DetailTextShowsUnitCostsAndCutsDescriptions) {
    const int a = tienda.agregar_articulo("1", "A1", "Galletitas de agua x 12 unidad", 150, 0);  // 30 characters
    std::vector<LineaCompra> lineas;
    agregar_linea(lineas, articulo(a), 2, 12.5);
    const int id = registrar_compra(db, datos(), lineas);
    const auto det = detalle_compra(db, id);
    ASSERT_EQ(det.size(), 1u);
    const QString esperado = QStringLiteral(
        "Código      Descripción                     Cant  P. Costo\n"
        "----------------------------------------------------------\n"
        "A1          Galletitas de agua x 12 un      2.00     12.50\n"
        "----------------------------------------------------------\n"
        "                                           TOTAL     25.00");
    EXPECT_EQ(texto_detalle_compra(det, 25.0), esperado);
}
