/*
 * Checks the route of a scale sticker from its 13 digits to a charged cart line. A ConfigBalanza
 * layout tells decodificar_codigo_balanza how to cut the code; pieza_de_balanza turns the decoded
 * weight or printed price into a quantity, a unit price and an optional amount, and Carrito adds
 * that to a line. The settings tests cover where the layout comes from: typed text is validated,
 * saved, loaded as a ConfigMap and parsed, with defaults for unreadable values. The last test
 * finds the article a decoded PLU stands for.
 */
#include "core/ventas/balanza.h"
#include "core/base/esquema.h"

#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/catalogo/articulos.h"
#include "core/configuracion/ajustes.h"
#include "core/ventas/carrito.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

// The default layout of a shop that switched scale stickers on.
ConfigBalanza encendida() {
    // A ConfigBalanza starts switched off, and decoding with it untouched gives inactiva, so
    // activa has to be set before the layout matters.
    ConfigBalanza c;
    c.activa = true;
    return c;
}

// The value digits are money here, and decimales places the decimal point: 04560 reads as 4560
// with 0 decimals and as 4.56 with 3.
ConfigBalanza en_precio(int decimales) {
    ConfigBalanza c;
    c.activa = true;
    c.modo = ModoBalanza::precio;
    c.decimales_precio = decimales;
    return c;
}

ArticuloVenta queso() {
    ArticuloVenta a;
    a.id = 5;
    a.codigo = QStringLiteral("123");
    a.descripcion = QStringLiteral("Queso Cremoso");
    a.precio_unitario = 8999.99;
    a.stock = 20;
    return a;
}

}  // namespace

// ---------------------------------------------------------------- decoding

TEST(CodigoBalanza, DecodesTheStickerOrSaysWhyNot) {
    // This layout cuts 2000123012551 into prefix 20, PLU 00123, value 01255 and check digit 1; a
    // weight has three decimals, so the value is 1.255 kg. The check digit is the EAN-13 one: the
    // first twelve digits weighted 1 and 3 in turn add up to 12 + 3 x 9 = 39, and 1 more reaches a
    // multiple of ten.
    ConfigBalanza defecto;  // the default layout, switched on
    defecto.activa = true;
    ConfigBalanza sin_verificar = defecto;
    sin_verificar.verificar_digito = false;
    ConfigBalanza apagada = defecto;
    apagada.activa = false;
    // 9800123404553 is cut into 98, 0012, a skipped 3, value 40455 and check digit 3. The value is
    // counted back from the check digit, so a spare digit falls between the PLU and the value.
    ConfigBalanza prefijo_98 = defecto;  // a 4-digit PLU; the digit after it (a price check on some scales) is skipped
    prefijo_98.prefijos = {"98"};
    prefijo_98.largo_plu = 4;
    // This uses 2 + 5 + 4 + 1 = 12 digits, so one is spare: the 0 in front of 1255 is skipped and
    // the weight is still 1.255.
    ConfigBalanza valor_4 = defecto;
    valor_4.digitos_valor = 4;
    // With prefix 2 chosen instead, the same sticker would give PLU 0001 rather than 0123.
    ConfigBalanza tres_digitos = defecto;  // the longest prefix wins, so the PLU starts after "200"
    tres_digitos.prefijos = {"2", "200"};
    tres_digitos.largo_plu = 4;

    // The layout is held by value, so a row keeps its own copy and can be built in place with
    // en_precio.
    struct Caso {
        const char* nombre;
        const char* codigo;
        ConfigBalanza config;
        MotivoBalanza motivo;
        const char* plu;
        double valor;
    };
    // A wrong length or a letter counts as "not a sticker", not as a bad check digit. A zero
    // weight has its own outcome and still carries the PLU, unlike the refusals.
    const Caso casos[] = {
        {"never switched on", "2000123012551", ConfigBalanza{}, MotivoBalanza::inactiva, "", 0},
        {"weight, default layout", "2000123012551", defecto, MotivoBalanza::valido, "00123", 1.255},
        {"last prefix of the range", "2900123012554", defecto, MotivoBalanza::valido, "00123", 1.255},
        {"bad check digit", "2000123012552", defecto, MotivoBalanza::digito_invalido, "", 0},
        {"bad check digit, not verified", "2000123012552", sin_verificar, MotivoBalanza::valido, "00123", 1.255},
        {"prefix not configured", "9800123012550", defecto, MotivoBalanza::no_es_balanza, "", 0},
        {"12 digits", "200012301255", defecto, MotivoBalanza::no_es_balanza, "", 0},
        {"14 digits", "20001230125510", defecto, MotivoBalanza::no_es_balanza, "", 0},
        {"not only digits", "20001230125a1", defecto, MotivoBalanza::no_es_balanza, "", 0},
        {"zero weight", "2000123000008", defecto, MotivoBalanza::valor_cero, "00123", 0},
        {"turned off", "2000123012551", apagada, MotivoBalanza::inactiva, "", 0},
        {"price, 2 decimals", "2000123012551", en_precio(2), MotivoBalanza::valido, "00123", 12.55},
        {"price, no decimals", "2000123045603", en_precio(0), MotivoBalanza::valido, "00123", 4560},
        {"price, 3 decimals", "2000123045603", en_precio(3), MotivoBalanza::valido, "00123", 4.56},
        {"other prefix and PLU length", "9800123404553", prefijo_98, MotivoBalanza::valido, "0012", 40.455},
        {"default prefix with a changed list", "2000123012551", prefijo_98, MotivoBalanza::no_es_balanza, "", 0},
        {"4 value digits", "2000123012551", valor_4, MotivoBalanza::valido, "00123", 1.255},
        {"longest prefix", "2000123012551", tres_digitos, MotivoBalanza::valido, "0123", 1.255},
    };
    for (const Caso& c : casos) {
        const CodigoBalanza r = decodificar_codigo_balanza(QString::fromLatin1(c.codigo), c.config);
        EXPECT_EQ(r.motivo, c.motivo) << c.nombre;
        // For the other outcomes just the reason is compared; the empty PLU and the 0 in those
        // rows are fillers.
        if (r.motivo == MotivoBalanza::valido || r.motivo == MotivoBalanza::valor_cero) {
            EXPECT_EQ(r.plu, QString::fromLatin1(c.plu)) << c.nombre;
            EXPECT_EQ(r.valor, c.valor) << c.nombre;  // exactly the decimal the digits say
        }
    }
}

// The text describes a sample code under the layout given, so the same function has to word a good
// reading, a refusal and an empty box.
TEST(CodigoBalanza, SampleDescriptionForTheSettingsTab) {
    // Spaces around the code are ignored. The weight is written with a decimal comma, while the
    // price below has a point and two decimals even when the sticker carries none.
    EXPECT_EQ(describir_codigo_balanza(" 2000123012551 ", encendida()), QStringLiteral("PLU 00123 · Peso 1,255 kg"));
    EXPECT_EQ(describir_codigo_balanza("2000123045603", en_precio(0)), QStringLiteral("PLU 00123 · Precio 4560.00"));
    EXPECT_EQ(describir_codigo_balanza("2000123012552", encendida()),
              QStringLiteral("El dígito verificador no coincide."));
    // Seven digits cannot be a sticker, so the message names the two conditions, length and
    // prefix, instead of the check digit.
    EXPECT_EQ(describir_codigo_balanza("7790001", encendida()),
              QStringLiteral("No es un código de balanza (13 dígitos con uno de los prefijos)."));
    // No code typed yet is not an error: the description stays empty rather than showing the
    // refusal above.
    EXPECT_EQ(describir_codigo_balanza("", encendida()), QString());
}

// ---------------------------------------------------------------- pieces and the cart

TEST(PiezaPesada, WeightOrPricedPieceAsTheCartTakesIt) {
    // A weight sticker leaves importe unset, which tells the caller that quantity times unit price
    // decides the charge. The weight becomes the quantity unchanged.
    const CodigoBalanza peso = decodificar_codigo_balanza("2000123012551", encendida());
    const PiezaPesada p = pieza_de_balanza(peso, 8999.99);
    EXPECT_EQ(p.cantidad, 1.255);
    EXPECT_EQ(p.precio_unitario, 8999.99);
    EXPECT_FALSE(p.importe);

    struct Caso {
        const char* nombre;
        double precio_unitario;
        double cantidad, precio_linea;
    };
    // A price sticker works backwards: the quantity is the printed price divided by the unit
    // price, rounded to three decimals, and importe keeps the printed price because the rounded
    // quantity cannot reproduce it.
    const CodigoBalanza precio = decodificar_codigo_balanza("2000123045603", en_precio(0));  // $ 4560
    // 4560 / 99999999 is about 0.00005, which three decimals would turn into 0, so the quantity is
    // raised to 0.001. With a unit price of 0 there is nothing to divide by: the piece becomes one
    // unit at the printed price.
    const Caso casos[] = {
        {"quantity to 3 decimals", 8999.99, 0.507, 8999.99},   // 4560 / 8999.99 = 0.50667
        {"at least one gram", 99999999.0, 0.001, 99999999.0},  // would round to 0
        {"article without price", 0.0, 1.0, 4560.0},
    };
    for (const Caso& c : casos) {
        const PiezaPesada q = pieza_de_balanza(precio, c.precio_unitario);
        EXPECT_EQ(q.cantidad, c.cantidad) << c.nombre;
        EXPECT_EQ(q.precio_unitario, c.precio_linea) << c.nombre;
        // ASSERT rather than EXPECT, because the next line dereferences importe and must not run
        // when it is empty.
        ASSERT_TRUE(q.importe) << c.nombre;
        EXPECT_EQ(*q.importe, 4560.0) << c.nombre;  // the printed price, whatever the quantity
    }
}

// A line's amount is kept apart from its quantity: stickers add their printed price to it, and
// typing a quantity discards that sum and goes back to quantity times unit price.
TEST(PiezaPesada, TwoPriceStickersChargeWhatTheyPrintThenATypedQuantityRepricesTheLine) {
    Carrito c;
    const ArticuloVenta a = queso();
    // 0.507 and 0.357 are the rounded quantities for 4560 and 3210.55 at 8999.99. Both calls land
    // on one line because the article is the same.
    c.agregar_con_importe(a, 0.507, 8999.99, 4560.0);
    c.agregar_con_importe(a, 0.357, 8999.99, 3210.55);
    ASSERT_EQ(c.lineas().size(), 1u);
    EXPECT_DOUBLE_EQ(c.lineas()[0].cantidad, 0.864);
    // Recomputing from the quantity would give 0.864 x 8999.99 = 7775.99, more than the 7770.55
    // the two stickers print. Amounts are compared in whole cents to keep floating-point noise
    // out.
    EXPECT_EQ(en_centavos(c.lineas()[0].importe), 777055);  // 4560 + 3210.55, not 0.864 x 8999.99
    // The cart total has to come from the line's stored amount too, or the ticket would disagree
    // with its own line.
    EXPECT_EQ(en_centavos(calcular_totales(c, 0, 0).total), 777055);
    // An ordinary scan of the same article adds what its units cost.
    c.agregar(a, 1, 1.0);
    // The line already exists, so the 1.0 passed as third argument does not reprice it: 8999.99 is
    // added and the sticker amounts stay as they were.
    EXPECT_EQ(en_centavos(c.lineas()[0].importe), 777055 + 899999);
    // A typed quantity prices the whole line again.
    c.cambiar_cantidad(a.id, 2);
    // 2 x 8999.99 = 17999.98; nothing of the 7770.55 survives. The scan that follows brings the
    // line to 3 x 8999.99 = 26999.97.
    EXPECT_EQ(en_centavos(c.lineas()[0].importe), 1799998);
    c.agregar(a, 1, 1.0);
    EXPECT_EQ(en_centavos(c.lineas()[0].importe), 2699997);
}

TEST(PiezaPesada, TwoWeightStickersChargeTheSummedWeightAtTheUnitPrice) {
    Carrito c;
    const ArticuloVenta a = queso();
    // These pieces have no importe, so they go in through agregar and not agregar_con_importe. The
    // quantities add up to 1.255 + 0.750 = 2.005 on a single line.
    for (const char* codigo : {"2000123012551", "2000123007502"}) {  // 1.255 kg and 0.750 kg
        const PiezaPesada p = pieza_de_balanza(decodificar_codigo_balanza(codigo, encendida()), a.precio_unitario);
        c.agregar(a, p.cantidad, p.precio_unitario);
    }
    ASSERT_EQ(c.lineas().size(), 1u);
    EXPECT_DOUBLE_EQ(c.lineas()[0].cantidad, 2.005);
    // The amount is rounded to cents: 18044.97995 becomes 18044.98.
    EXPECT_EQ(en_centavos(c.lineas()[0].importe), 1804498);  // 2.005 x 8999.99 = 18044.97995
}

// ---------------------------------------------------------------- settings

TEST(ConfigBalanza, DefaultsStoredValuesAndUnreadableOnes) {
    // An empty map stands for a shop that has stored nothing; each key left out takes its default.
    const ConfigBalanza d = config_balanza({});
    EXPECT_FALSE(d.activa);  // a shop switches them on
    EXPECT_EQ(d.prefijos, QStringList({"20", "21", "22", "23", "24", "25", "26", "27", "28", "29"}));
    EXPECT_EQ(d.largo_plu, 5);
    EXPECT_EQ(d.modo, ModoBalanza::peso);
    EXPECT_EQ(d.digitos_valor, 5);
    EXPECT_EQ(d.decimales_precio, 2);
    EXPECT_TRUE(d.verificar_digito);

    // Settings are stored as text, with "1" and "0" for the switches. Prefixes keep their order
    // and their leading zero, so 02 must stay a string. This layout fills the code exactly: 2 + 4
    // + 6 + 1 = 13.
    const ConfigBalanza s = config_balanza({{"balanza_activa", "1"},
                                            {"balanza_prefijos", "98, 02"},
                                            {"balanza_largo_plu", "4"},
                                            {"balanza_modo", "precio"},
                                            {"balanza_digitos_valor", "6"},
                                            {"balanza_decimales_precio", "0"},
                                            {"balanza_verificar_digito", "0"}});
    EXPECT_TRUE(s.activa);
    EXPECT_EQ(s.prefijos, QStringList({"98", "02"}));
    EXPECT_EQ(s.largo_plu, 4);
    EXPECT_EQ(s.modo, ModoBalanza::precio);
    EXPECT_EQ(s.digitos_valor, 6);
    EXPECT_EQ(s.decimales_precio, 0);
    EXPECT_FALSE(s.verificar_digito);

    // An unreadable value falls back to its own default instead of failing the load, so a damaged
    // setting cannot stop the counter from starting up its configuration.
    const ConfigBalanza m = config_balanza({{"balanza_prefijos", "2x"},
                                            {"balanza_largo_plu", "abc"},
                                            {"balanza_modo", "kilos"},
                                            {"balanza_digitos_valor", "9"}});
    EXPECT_EQ(m.prefijos, d.prefijos);
    EXPECT_EQ(m.largo_plu, 5);
    EXPECT_EQ(m.modo, ModoBalanza::peso);
    EXPECT_EQ(m.digitos_valor, 5);
    // A stored layout longer than the code never reads stickers.
    EXPECT_FALSE(
        config_balanza({{"balanza_activa", "1"}, {"balanza_prefijos", "200"}, {"balanza_largo_plu", "6"}}).activa);
}

// Typed text is parsed to a list and written back in a tidy form. Three prefixes in a row become a
// range, two stay separate, and 03 typed again after 02-04 is dropped.
TEST(ConfigBalanza, PrefixListsAsTheOwnerTypesThem) {
    struct Caso {
        const char* texto;
        QStringList prefijos;
        const char* escrito;
    };
    // Unreadable text gives an empty list, the same as no text. That covers a range whose ends
    // differ in length (20-2), one that runs backwards, a letter, a four-digit prefix and a
    // doubled dash.
    const Caso casos[] = {
        {"20-29", {"20", "21", "22", "23", "24", "25", "26", "27", "28", "29"}, "20-29"},
        {" 20, 21 ,27;28 ", {"20", "21", "27", "28"}, "20, 21, 27, 28"},
        {"2", {"2"}, "2"},
        {"02-04, 03", {"02", "03", "04"}, "02-04"},
        {"", {}, ""},
        {"20-2", {}, ""},
        {"29-20", {}, ""},
        {"2a", {}, ""},
        {"2000", {}, ""},
        {"20--29", {}, ""},
    };
    for (const Caso& c : casos) {
        const QStringList p = leer_prefijos_balanza(QString::fromLatin1(c.texto));
        EXPECT_EQ(p, c.prefijos) << c.texto;
        EXPECT_EQ(escribir_prefijos_balanza(p), QString::fromLatin1(c.escrito)) << c.texto;
    }
}

TEST(ConfigBalanza, SavedTogetherAndReadBackAsTheCounterUsesIt) {
    TiendaTemporal t;
    // The fields are the raw texts of the form, in the order activa, prefixes, PLU length, mode,
    // value digits, price decimals, check digit.
    guardar_config_balanza(t.db(), {true, " 98 , 21-23", "4", "precio", "6", "0", false});
    EXPECT_FALSE(t.db().en_transaccion());
    const ConfigMap stored = cargar_config(t.db());
    // The tidy form is stored, not the text as typed, and the range is expanded again on reading.
    EXPECT_EQ(stored.value("balanza_prefijos"), "98, 21-23");
    const ConfigBalanza c = config_balanza(stored);
    EXPECT_EQ(c.prefijos, QStringList({"98", "21", "22", "23"}));
    EXPECT_EQ(c.modo, ModoBalanza::precio);
    // The changed layout now reads a sticker the default one refuses, and the other way round.
    const CodigoBalanza r = decodificar_codigo_balanza("9800123404553", c);
    // 98, 0012, 340455 and 3 use up the 13 digits, so the 3 skipped under a five-digit value now
    // belongs to the price.
    ASSERT_TRUE(r.valido());
    EXPECT_EQ(r.plu, "0012");
    EXPECT_EQ(r.valor, 340455.0);  // the 6 digits before the check digit, no decimals
    EXPECT_FALSE(decodificar_codigo_balanza("2000123012551", c).valido());
}

TEST(ConfigBalanza, FirstBadFieldIsRefusedAndNothingIsStored) {
    struct Caso {
        const char* nombre;
        TextosBalanza textos;
        const char* clave;
    };
    // Each row has one bad field, and clave names the setting to blame. The last row's values are
    // acceptable one by one but need 3 + 5 + 5 + 1 = 14 digits, and the PLU length gets the blame.
    const Caso casos[] = {
        {"prefix list", {true, "2a", "5", "peso", "5", "2", true}, "balanza_prefijos"},
        {"empty prefix list", {true, " ", "5", "peso", "5", "2", true}, "balanza_prefijos"},
        {"PLU length 0", {true, "20-29", "0", "peso", "5", "2", true}, "balanza_largo_plu"},
        {"PLU length 1,5", {true, "20-29", "1,5", "peso", "5", "2", true}, "balanza_largo_plu"},
        {"mode", {true, "20-29", "5", "kilos", "5", "2", true}, "balanza_modo"},
        {"value digits", {true, "20-29", "5", "peso", "7", "2", true}, "balanza_digitos_valor"},
        {"price decimals", {true, "20-29", "5", "precio", "5", "4", true}, "balanza_decimales_precio"},
        {"does not fit", {true, "200", "5", "peso", "5", "2", true}, "balanza_largo_plu"},
    };
    // One shop serves the whole table, so a value stored by one row would also show up in the rows
    // after it.
    TiendaTemporal t;
    for (const Caso& c : casos) {
        try {
            guardar_config_balanza(t.db(), c.textos);
            // Reached when the save did not throw. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << c.nombre << ": stored";
        } catch (const DatoRechazado& r) {
            EXPECT_EQ(r.titulo(), "Balanza") << c.nombre;
            EXPECT_EQ(r.clave(), c.clave) << c.nombre;
        }
        EXPECT_FALSE(t.db().en_transaccion()) << c.nombre;
        // A fresh shop has no balanza_activa row, so its absence shows that the refused save wrote
        // no switch.
        EXPECT_FALSE(cargar_config(t.db()).contains("balanza_activa")) << c.nombre;
    }
}

// A new shop reads no scale stickers until it switches them on; a shop that already sold
// with this program keeps reading them after the update that made them opt-in.
TEST(ConfigBalanza, OffForANewShopAndKeptOnForAShopThatAlreadySold) {
    TiendaTemporal nueva;
    EXPECT_FALSE(config_balanza(cargar_config(nueva.db())).activa);

    // An older shop is imitated by removing the setting and setting the schema version back to 5,
    // so that the startup steps after it run again.
    TiendaTemporal vieja;
    vieja.agregar_articulo("7790000000017", "123", "Queso Cremoso", 8999.99, 20);
    Db& db = vieja.db();
    escribir_sql(db, "DELETE FROM configuracion WHERE clave = 'balanza_activa'");
    // The version lives in a table on a server database and in SQLite's user_version in a file, so
    // the test has to reset the one in use.
    if (db.en_servidor()) {
        escribir_sql(db, "UPDATE version_esquema SET version = 5");
    } else {
        escribir_sql(db, "PRAGMA user_version = 5");
    }
    ejecutar_pasos_arranque(db, std::nullopt);
    EXPECT_TRUE(config_balanza(cargar_config(db)).activa);

    // A shop that chose "off" keeps its choice through the same step.
    escribir_sql(db, "UPDATE configuracion SET valor = '0' WHERE clave = 'balanza_activa'");
    if (db.en_servidor()) {
        escribir_sql(db, "UPDATE version_esquema SET version = 5");
    } else {
        escribir_sql(db, "PRAGMA user_version = 5");
    }
    ejecutar_pasos_arranque(db, std::nullopt);
    // The step fills in a missing setting but leaves an existing row alone; overwriting it would
    // switch stickers back on against the owner's choice.
    EXPECT_FALSE(config_balanza(cargar_config(db)).activa);
}

// ---------------------------------------------------------------- article by PLU

TEST(ArticuloPorPlu, InternalCodeAsPrintedElseWithoutLeadingZeros) {
    // Two articles share the code 55 apart from leading zeros, which is what makes the order of
    // the two lookups visible.
    TiendaTemporal t;
    const int queso = t.agregar_articulo("7790000000017", "123", "Queso Cremoso", 8999.99, 20);
    const int jamon = t.agregar_articulo("7790000000024", "00777", "Jamón Cocido", 12000, 10);
    const int salame_corto = t.agregar_articulo("7790000000031", "55", "Salame", 15000, 5);
    const int salame_largo = t.agregar_articulo("7790000000048", "00055", "Salame Milán", 16000, 5);
    t.agregar_articulo("7790000000055", "0042", "Mortadela", 6000, 5);
    t.agregar_articulo("7790000000062", "0", "Varios", 1, 5);

    struct Caso {
        const char* plu;
        std::optional<int> id;
    };
    // The printed PLU is tried first, then the PLU without leading zeros. 055 matches nothing as
    // printed and becomes 55; 00042 becomes 42, which is not the stored 0042, so nothing is found.
    const Caso casos[] = {
        {"00123", queso},        {"123", queso},          {"00777", jamon},
        {"777", std::nullopt},    // only leading zeros are dropped, none are added
        {"00055", salame_largo},  // the code as printed wins over the short one
        {"055", salame_corto},   {"00042", std::nullopt}, {"99999", std::nullopt},
    };
    for (const Caso& c : casos) {
        const auto a = buscar_articulo_por_plu(t.db(), QString::fromLatin1(c.plu));
        EXPECT_EQ(a ? std::optional<int>(a->id) : std::nullopt, c.id) << c.plu;
    }
    // Dropping zeros must leave one digit: 00000 becomes 0 and finds that article, where an empty
    // code would not.
    const auto varios = buscar_articulo_por_plu(t.db(), "00000");
    ASSERT_TRUE(varios);
    EXPECT_EQ(varios->descripcion, "Varios");
}
