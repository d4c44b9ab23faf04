#include "core/personas/cuentacorriente.h"
#include "core/base/db.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

TEST(CuentaCorriente, BalanceAndRunningBalanceRoundedAtEveryStep) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    EXPECT_DOUBLE_EQ(saldo_entidad(db, TIPO_CLIENTE, 7), 0.0);
    EXPECT_TRUE(extracto(db, TIPO_CLIENTE, 7).empty());

    Transaccion tx(db);                                                // the caller's unit of work
    registrar_movimiento(db, TIPO_CLIENTE, 7, "Venta TF-1", 100.005);  // stored as 100.00 (ties to even on the double)
    registrar_movimiento(db, TIPO_CLIENTE, 7, "Pago recibido", 0.0, 30.10);
    registrar_movimiento(db, TIPO_PROVEEDOR, 7, "Compra 1", 999.0);  // another kind of account
    tx.commit();

    const auto mov = extracto(db, TIPO_CLIENTE, 7);
    ASSERT_EQ(mov.size(), 2u);
    EXPECT_DOUBLE_EQ(mov[0].debe, 100.0);
    EXPECT_DOUBLE_EQ(mov[0].saldo, 100.0);
    EXPECT_DOUBLE_EQ(mov[1].haber, 30.10);
    EXPECT_DOUBLE_EQ(mov[1].saldo, 69.90);
    EXPECT_DOUBLE_EQ(saldo_entidad(db, TIPO_CLIENTE, 7), 69.90);
    EXPECT_DOUBLE_EQ(saldo_entidad(db, TIPO_PROVEEDOR, 7), 999.0);
}

TEST(CuentaCorriente, EqualTimestampsKeepInsertionOrder) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    for (const char* concepto : {"C", "A", "B"}) {
        escribir_sql(db,
                     "INSERT INTO cta_cte_movimientos (entidad_tipo, entidad_id, fecha, concepto, debe) "
                     "VALUES ('cliente', 2, '2026-01-01 10:00:00', ?, 1)",
                     {concepto});
    }
    escribir_sql(db,
                 "INSERT INTO cta_cte_movimientos (entidad_tipo, entidad_id, fecha, concepto, debe) "
                 "VALUES ('cliente', 2, '2025-12-31 23:59:59', 'antes', 1)");
    QStringList orden;
    for (const auto& m : extracto(db, TIPO_CLIENTE, 2)) orden << m.concepto;
    EXPECT_EQ(orden, QStringList({"antes", "C", "A", "B"}));
}

TEST(CuentaCorriente, AMovementRolledBackWithItsSaleLeavesNothing) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    {
        Transaccion tx(db);
        registrar_movimiento(db, TIPO_CLIENTE, 2, "Venta X", 50.0);
    }
    EXPECT_DOUBLE_EQ(saldo_entidad(db, TIPO_CLIENTE, 2), 0.0);
}

// A payment is compared with the balance in whole cents: the whole balance is taken exactly at
// any size (binary fractions make 0.1 + 0.2 more than 0.3), one cent more is refused, and so is
// nothing or less than nothing; a refusal writes nothing.
TEST(CuentaCorriente, APaymentTakesTheWholeBalanceToTheCentAndNotOneCentMore) {
    for (const double saldo : {0.30, 2000.50, 123456.79, 9999999.99}) {
        TiendaTemporal tienda;
        Db& db = tienda.db();
        {
            Transaccion tx(db);
            // Owed in two movements whose sum in binary is not the balance in cents.
            registrar_movimiento(db, TIPO_CLIENTE, 2, "Venta 1", saldo - 0.10);
            registrar_movimiento(db, TIPO_CLIENTE, 2, "Venta 2", 0.10);
            tx.commit();
        }
        for (const double malo : {saldo + 0.01, 0.0, -0.01}) {
            EXPECT_THROW(registrar_pago_cuenta(db, TIPO_CLIENTE, 2, malo), Rechazo) << saldo << " " << malo;
            EXPECT_EQ(extracto(db, TIPO_CLIENTE, 2).size(), 2u) << saldo << " " << malo;
        }
        EXPECT_NO_THROW(registrar_pago_cuenta(db, TIPO_CLIENTE, 2, saldo)) << saldo;
        EXPECT_DOUBLE_EQ(saldo_entidad(db, TIPO_CLIENTE, 2), 0.0) << saldo;
    }
}
