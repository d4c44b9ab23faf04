/*
 * Checks how settings are saved, loaded and read, each test on a temporary shop or a hand-built
 * ConfigMap. guardar_config writes inside a Transaccion that the caller opens and commits;
 * cargar_config then returns what is stored. One test goes on to register a sale, because a
 * refused save must leave the same connection usable.
 */
#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/catalogo/articulos.h"
#include "core/ventas/ventas.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace pos;
using pos::test::TiendaTemporal;

TEST(Configuracion, SaveAndLoadRoundTrip) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    Transaccion tx(db);
    // The list names moneda twice and gives one key no value: the first must end as a single row,
    // the second as a key that is present with empty text.
    guardar_config(
        db, {{"moneda", QStringLiteral("US$")}, {"ticket_pie_pagina", std::nullopt}, {"moneda", QStringLiteral("$")}});
    EXPECT_TRUE(db.en_transaccion());  // the caller owns the unit of work
    tx.commit();
    EXPECT_FALSE(db.en_transaccion());
    const ConfigMap c = cargar_config(db);
    EXPECT_EQ(c.value("moneda"), "$");  // the later value wins, one row
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM configuracion WHERE clave = 'moneda'").toInt(), 1);
    EXPECT_TRUE(c.contains("ticket_pie_pagina"));
    EXPECT_EQ(c.value("ticket_pie_pagina"), "");
}

TEST(Configuracion, CurrencySymbolDefaultsToPeso) {
    EXPECT_EQ(simbolo_moneda({}), "$");
    EXPECT_EQ(simbolo_moneda({{"moneda", "US$"}}), "US$");
}

// A failed settings save used to leave its implicit transaction open, so the next
// sale failed with "cannot start a transaction within a transaction".
TEST(Configuracion, FailedSaveLeavesNoOpenTransactionAndTheNextSaleRecords) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    Db& db = tienda.db();
    const int agua = tienda.agregar_articulo("1", "A", "Agua", 10.0, 5.0);
    db.exec_script(
        "CREATE TRIGGER no_moneda BEFORE INSERT ON configuracion WHEN NEW.clave = 'moneda' "
        "BEGIN SELECT RAISE(ABORT, 'prohibido'); END;");
    try {
        Transaccion tx(db);
        // Only moneda is refused, but the exception destroys tx before commit, so nombre_negocio
        // has to be undone with it.
        guardar_config(db, {{"nombre_negocio", QStringLiteral("X")}, {"moneda", QStringLiteral("$")}});
        tx.commit();
        ADD_FAILURE() << "the trigger should have refused the save";
    } catch (const DbError&) {
    }
    EXPECT_FALSE(db.en_transaccion());
    EXPECT_FALSE(cargar_config(db).contains("nombre_negocio"));

    VentaEnCurso venta;
    venta.carrito.agregar(*buscar_articulo_por_codigo(db, "A"), 1, 10.0);
    const VentaRegistrada r = registrar_venta(db, {}, venta, std::nullopt, Pago{10.0, 0, 0, 0, {}});
    EXPECT_GT(r.venta_id, 0);
    // One unit sold out of 5 leaves 4. The -1 makes an article that cannot be found fail the
    // comparison.
    EXPECT_DOUBLE_EQ(stock_articulo(db, agua).value_or(-1), 4.0);
}

TEST(Configuracion, FiscalFlagIsExactlyOneAfterTrimming) {
    const std::pair<std::optional<QString>, bool> casos[] = {
        {QStringLiteral("1"), true},    {QStringLiteral(" 1 "), true}, {QStringLiteral("true"), false},
        {QStringLiteral("yes"), false}, {QStringLiteral("2"), false},  {QStringLiteral(""), false},
        {std::nullopt, false},
    };
    for (const auto& [valor, esperado] : casos) {
        ConfigMap c;
        // A nullopt case leaves the key out of the map altogether, which differs from storing an
        // empty text; both must read as off.
        if (valor) c.insert("fiscal_activo", *valor);
        EXPECT_EQ(fiscal_activo(c), esperado) << valor.value_or("<ausente>").toStdString();
    }
}

TEST(Configuracion, EmitterDataTrimmedAndEmptyWhenAbsent) {
    const DatosEmisor d = datos_emisor({{"fiscal_cuit", " 20-12345678-9 "}, {"fiscal_cert_path", "/c.pem"}});
    EXPECT_EQ(d.cuit, "20-12345678-9");
    EXPECT_EQ(d.punto_venta, "");
    EXPECT_EQ(d.cert_path, "/c.pem");
    EXPECT_EQ(d.key_path, "");
}
