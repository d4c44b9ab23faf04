#include "configuracion.h"
#include "db.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace pos;
using pos::test::TiendaTemporal;

TEST(Configuracion, SaveAndLoadRoundTrip) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    guardar_config(db, {{"moneda", QStringLiteral("US$")}, {"ticket_pie_pagina", std::nullopt},
                        {"moneda", QStringLiteral("$")}});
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

TEST(Configuracion, FailedSaveRaisesAndCommitsNothing) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    db.exec_script("CREATE TRIGGER no_moneda BEFORE INSERT ON configuracion WHEN NEW.clave = 'moneda' "
                   "BEGIN SELECT RAISE(ABORT, 'prohibido'); END;");
    EXPECT_THROW(guardar_config(db, {{"nombre_negocio", QStringLiteral("X")}, {"moneda", QStringLiteral("$")}}),
                 DbError);
    db.rollback();
    EXPECT_FALSE(cargar_config(db).contains("nombre_negocio"));
}

TEST(Configuracion, FiscalFlagIsExactlyOneAfterTrimming) {
    const std::pair<std::optional<QString>, bool> casos[] = {
        {QStringLiteral("1"), true},     {QStringLiteral(" 1 "), true},  {QStringLiteral("true"), false},
        {QStringLiteral("yes"), false},  {QStringLiteral("2"), false},   {QStringLiteral(""), false},
        {std::nullopt, false},
    };
    for (const auto& [valor, esperado] : casos) {
        ConfigMap c;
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
