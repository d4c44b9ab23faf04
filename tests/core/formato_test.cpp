#include "core/base/formato.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pos;

TEST(Redondeo, RoundsTheStoredDoubleWithTiesToEven) {
    struct Caso {
        double entrada;
        double esperado;
    };
    const Caso casos[] = {
        {2.675, 2.67},  // stored just below the half
        {1.005, 1.0},   // likewise
        {0.125, 0.12},  // exact tie goes to the even digit
        {0.375, 0.38},  // exact tie goes to the even digit
        {9.999, 10.0},
        {-2.675, -2.67},
        {100.0, 100.0},
        // Far beyond any shop, still exact: a short buffer once cut these digits.
        {1e70, 1e70},
        {-1.5e300, -1.5e300},
        {123456789.125, 123456789.12},
    };
    for (const auto& c : casos) EXPECT_DOUBLE_EQ(redondear2(c.entrada), c.esperado) << c.entrada;
}

TEST(TextosDeDinero, ThreeFormsOfTheSameAmount) {
    EXPECT_EQ(fmt_moneda(12.5), "$ 12.50");
    EXPECT_EQ(fmt_moneda(2.675, "US$"), "US$ 2.67");
    EXPECT_EQ(fmt_moneda_pegado(12.5), "$12.50");
    EXPECT_EQ(fmt_moneda_pegado(-0.001), "$-0.00");
    struct Caso {
        double x;
        const char* texto;
    };
    const Caso ar[] = {{1234.5, "1.234,50"},
                       {0.5, "0,50"},
                       {2500, "2.500,00"},
                       {999.5, "999,50"},
                       {-12.5, "-12,50"},
                       {1000000.25, "1.000.000,25"},
                       {-1234567.891, "-1.234.567,89"},
                       {0, "0,00"}};
    for (const auto& c : ar) EXPECT_EQ(fmt_money_ar(c.x), QString::fromUtf8(c.texto)) << c.x;
}

TEST(TextosDeCantidad, DropTrailingZerosAndPoint) {
    EXPECT_EQ(fmt_cantidad(2.5), "2.5");
    EXPECT_EQ(fmt_cantidad(3.0), "3");
    EXPECT_EQ(fmt_cantidad(0.25), "0.25");
    EXPECT_EQ(fmt_cantidad(1.999), "1.999");  // a weighed article keeps its grams
    EXPECT_EQ(fmt_cantidad(1.255), "1.255");
    EXPECT_EQ(fmt_cantidad(1.2554), "1.255");
    EXPECT_EQ(fmt_cantidad(10.0), "10");

    EXPECT_EQ(_fmt_num(10.0), "10");
    EXPECT_EQ(_fmt_num(10.5), "10.5");
    EXPECT_EQ(_fmt_num(2.25), "2.25");
    EXPECT_EQ(_fmt_num(3.999), "4");
    EXPECT_EQ(_fmt_num(0.001), "0");
    EXPECT_EQ(_fmt_num(QVariant()), "0");
    EXPECT_EQ(_fmt_num(QStringLiteral("abc")), "0");
    EXPECT_EQ(_fmt_num(QVariant::fromValue<qlonglong>(7)), "7");
}

TEST(TextosDeCantidad, ShortestExactFormKeepsAPoint) {
    EXPECT_EQ(fmt_real_corto(10.0), "10.0");
    EXPECT_EQ(fmt_real_corto(2.5), "2.5");
    EXPECT_EQ(fmt_real_corto(0.1), "0.1");
    EXPECT_EQ(fmt_real_corto(0.1 + 0.2), "0.30000000000000004");
}

TEST(LecturaDeNumeros, StrictDecimalParsing) {
    struct Caso {
        const char* texto;
        std::optional<double> esperado;
    };
    const Caso casos[] = {
        {"1.5", 1.5},
        {" 2 ", 2.0},
        {"-1", -1.0},
        {".5", 0.5},
        {"3.", 3.0},
        {"1,5", {}},
        {"abc", {}},
        {"", {}},
        {"1.2.3", {}},
        {"inf", {}},
        {"nan", {}},
        {"1e400", {}},
        {"12abc", {}},
        {"0x10", {}},
        // No exponents and nothing beyond what a shop can type: "1e308" once filled a cart with "$ inf".
        {"1e308", {}},
        {"1e3", {}},
        {"+2", 2.0},
        {"999999999999", 999999999999.0},
        {"1000000000000.5", {}},
    };
    for (const auto& c : casos) {
        const auto r = parse_decimal(QString::fromUtf8(c.texto));
        EXPECT_EQ(r.has_value(), c.esperado.has_value()) << c.texto;
        if (r && c.esperado) {
            EXPECT_DOUBLE_EQ(*r, *c.esperado) << c.texto;
        }
    }
    EXPECT_EQ(parse_entero(" 500 "), 500);
    EXPECT_FALSE(parse_entero("abc").has_value());
    EXPECT_FALSE(parse_entero("1.5").has_value());
}

TEST(LecturaDeNumeros, KeystrokeFilterOfNumericFields) {
    const std::pair<const char*, bool> casos[] = {
        {"", true},    {"12", true},   {"12.5", true}, {".", true},   {"1.2.3", false},
        {"-1", false}, {"1,5", false}, {"1a", false},  {" 1", false},
    };
    for (const auto& [texto, ok] : casos) EXPECT_EQ(_es_decimal_parcial(QString::fromUtf8(texto)), ok) << texto;
}

// The C library follows the desktop's locale in the program (es_AR writes "12,50"); the
// suite also runs under es_AR.UTF-8, where these once came out with commas or cut short.
TEST(NumerosSinLocale, FormatsAndReadsAreTheSameUnderAnyLocale) {
    EXPECT_EQ(fmt_2dec(12.5), "12.50");
    EXPECT_EQ(fmt_money_ar(1234.5), "1.234,50");
    EXPECT_EQ(parse_decimal("350.50"), 350.5);
    EXPECT_DOUBLE_EQ(redondear2(1.255), 1.25);
    EXPECT_EQ(en_centavos(3670.79) + en_centavos(379.78), en_centavos(4050.57));
}

// Cents are rounded, never cut: these hundredfolds are not exact in binary.
TEST(Redondeo, WholeCentsOfAmountsNotExactInBinary) {
    const std::pair<double, long long> casos[] = {{0.29, 29},   {1.15, 115},  {4.35, 435}, {0.57, 57},
                                                  {1.005, 100}, {-0.29, -29}, {2.675, 267}};
    for (const auto& [monto, centavos] : casos) EXPECT_EQ(en_centavos(monto), centavos) << monto;
    EXPECT_EQ(en_centavos(0.29) + en_centavos(0.71), en_centavos(1.00));
}

// A stored number shown for editing reads back as the same double.
TEST(TextosDeCantidad, ExactFormOfAStoredNumber) {
    const struct {
        double x;
        int decimales;
        const char* texto;
    } casos[] = {{12.345, 2, "12.345"}, {2500, 2, "2500.00"}, {2500.5, 2, "2500.50"},
                 {9.745, 0, "9.745"},   {12, 0, "12"},        {0.1 + 0.2, 2, "0.30000000000000004"},
                 {1e-5, 0, "0.00001"}};
    for (const auto& c : casos) {
        EXPECT_EQ(fmt_exacto(c.x, c.decimales), c.texto) << c.texto;
        EXPECT_EQ(parse_decimal(fmt_exacto(c.x, c.decimales)), c.x) << c.texto;
    }
}

// What goes to a ticket, a label, an export or a printer carries no control character.
TEST(TextoParaImprimir, ControlCharactersNeverLeave) {
    const std::pair<const char*, const char*> casos[] = {
        {"Yerba \x1b@ 1kg", "Yerba @ 1kg"},  // ESC @ resets a receipt printer
        {"Cajón\x1bp\x19\x1a abierto", "Cajónp abierto"},
        {"dos\nlíneas\tcon\rtodo", "dos líneas con todo"},
        {"borrar\x7f y C1 \xc2\x85 \xc2\x9b", "borrar y C1  "},
        {"Peña ¡Gracias! $", "Peña ¡Gracias! $"},
    };
    for (const auto& [entrada, salida] : casos) {
        EXPECT_EQ(sin_controles(QString::fromUtf8(entrada)), QString::fromUtf8(salida)) << entrada;
    }
}
