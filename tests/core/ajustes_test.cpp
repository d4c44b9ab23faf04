/*
 * Tests the shop settings: business data, printer, voucher numbering, and the texts a cashier
 * reads when something fails. The saving tests write to a TiendaTemporal of their own, read back
 * with cargar_config and compare, so no test depends on another. Refusals are checked twice: the
 * exception must name the right key, and the stored configuration must be unchanged. Printer
 * listing goes through a fake of the system services, so no real printer is needed.
 */
#include "core/configuracion/ajustes.h"
#include "core/base/errores.h"
#include "core/caja/caja.h"
#include "core/ventas/comprobantes.h"
#include "fake_os.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::FakeOsServices;
using pos::test::TiendaTemporal;

namespace {

// The numbering keys as stored, in table order.
QStringList numeracion_en_base(Db& db) {
    const ConfigMap c = cargar_config(db);
    QStringList t;
    // A missing key shows as "-", so a refused save that created a key would be noticed as well as
    // one that changed a value.
    for (const auto& n : TIPOS_CON_NUMERACION) t << c.value(n.clave_prefijo, "-") << c.value(n.clave_proximo, "-");
    return t;
}

// A sale with just enough in it to count as an issued voucher: only type and number matter here,
// the amounts are zero.
void venta(Db& db, const QString& tipo, const QString& nro) {
    escribir_sql(
        db,
        "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, subtotal, total) VALUES (?, ?, 1, 0, 0)",
        {tipo, nro});
}

}  // namespace

TEST(DatosDelNegocio, StoredTrimmedWithDollarForABlankCurrency) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    // The fields go by position: name, CUIT, address, phone, currency, ticket footer and
    // denominations. The currency is two blanks, which must come back as "$", and the
    // denominations repeat 500 on purpose.
    guardar_datos_negocio(db, {"  Kiosco Luz ", " 20-12345678-9 ", "Av. Siempreviva 742", "", "  ",
                               "\n  ¡Gracias por su compra!\n  Vuelva pronto  \n\n", " 1000 500,500 0.5 "});
    EXPECT_FALSE(db.en_transaccion());
    const DatosNegocio d = datos_negocio(cargar_config(db));
    EXPECT_EQ(d.nombre_negocio, "Kiosco Luz");
    EXPECT_EQ(d.cuit_negocio, "20-12345678-9");
    EXPECT_EQ(d.telefono_negocio, "");
    EXPECT_EQ(d.moneda, "$");
    EXPECT_EQ(d.ticket_pie_pagina, "¡Gracias por su compra!\n  Vuelva pronto");  // inner lines kept as typed
    EXPECT_EQ(d.denominaciones, "1000, 500, 0.5");                               // largest first, once each
}

// The bills and coins of the closing's count: amounts separated by commas or blanks (a point
// for cents), largest first; what cannot be read is refused when typed, and a stored list
// that cannot be read gives the Argentine one.
TEST(DatosDelNegocio, BillsAndCoinsOfTheCount) {
    struct Caso {
        const char* texto;
        std::optional<std::vector<double>> lista;
    };
    // nullopt means refused as a whole: one bad entry, as in "1000, mil", spoils the list. The
    // second case mixes semicolon, blank and tab and repeats 20, which is kept once. Zero,
    // negatives, amounts under a cent and "nan" are refused too.
    const Caso casos[] = {
        {"20000, 10000, 2000", std::vector<double>{20000, 10000, 2000}},
        {"10;20 20\t0.25", std::vector<double>{20, 10, 0.25}},
        {"", std::nullopt},
        {"1000, mil", std::nullopt},
        {"1000, 0", std::nullopt},
        {"-500", std::nullopt},
        {"0.001", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const Caso& c : casos) EXPECT_EQ(leer_denominaciones(QString::fromUtf8(c.texto)), c.lista) << c.texto;
    // Without the key the default list applies, from 20000 down to 1.
    EXPECT_EQ(denominaciones({}).front(), 20000);
    EXPECT_EQ(denominaciones({}).back(), 1);
    // A stored text that cannot be read falls back to the same 13 values instead of failing.
    EXPECT_EQ(denominaciones({{"caja_denominaciones", "basura"}}).size(), 13u);

    TiendaTemporal tienda;
    tienda.configurar_negocio("Almacén Don Pepe");
    try {
        guardar_datos_negocio(tienda.db(), {"Almacén Don Pepe", "", "", "", "$", "", "1000, cien"});
        FAIL() << "an unreadable list was stored";
    } catch (const DatoRechazado& r) {
        EXPECT_EQ(r.clave(), "caja_denominaciones");
    }
    // The key was not there before the refused save, so its absence shows that nothing was
    // written.
    EXPECT_FALSE(cargar_config(tienda.db()).contains("caja_denominaciones"));
    // A blank list is not an error when saving, although leer_denominaciones refuses an empty
    // text: the default list is stored, written out in full.
    guardar_datos_negocio(tienda.db(), {"Almacén Don Pepe", "", "", "", "$", "", "  "});
    EXPECT_EQ(cargar_config(tienda.db()).value("caja_denominaciones"),
              "20000, 10000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1");
}

TEST(DatosDelNegocio, BlankNameIsRefusedAndNothingIsStored) {
    TiendaTemporal tienda;
    tienda.configurar_negocio("Almacén Don Pepe");
    try {
        // All the other fields differ from what is stored, so a partial save would show up below.
        guardar_datos_negocio(tienda.db(), {"   ", "20-1", "Calle 1", "555", "US$", "Chau", ""});
        FAIL() << "a blank name was stored";
    } catch (const DatoRechazado& r) {
        EXPECT_EQ(r.titulo(), "Dato requerido");
        EXPECT_STREQ(r.what(), "El nombre del comercio no puede estar vacío.");
        EXPECT_EQ(r.clave(), "nombre_negocio");
    }
    const ConfigMap c = cargar_config(tienda.db());
    EXPECT_EQ(c.value("nombre_negocio"), "Almacén Don Pepe");
    // This key was not set before, so finding it would mean that the save wrote part of the data
    // before refusing.
    EXPECT_FALSE(c.contains("cuit_negocio"));
    EXPECT_FALSE(tienda.db().en_transaccion());
}

TEST(Impresora, WidthChoiceAndWhatIsStored) {
    // Only the exact text "32" selects the narrow paper. A missing key, another number, a leading
    // blank and plain letters all read as 80 mm.
    const struct {
        std::optional<QString> guardado;
        int elegido;
    } lecturas[] = {{std::nullopt, ANCHO_80MM}, {"32", ANCHO_58MM},  {"42", ANCHO_80MM},
                    {"40", ANCHO_80MM},         {" 32", ANCHO_80MM}, {"abc", ANCHO_80MM}};
    for (const auto& c : lecturas) {
        ConfigMap config;
        if (c.guardado) config.insert("ticket_ancho_chars", *c.guardado);
        EXPECT_EQ(ancho_ticket_elegido(config), c.elegido) << c.guardado.value_or("(sin clave)").toStdString();
    }

    // One store serves the three saves, so each must overwrite the one before. The odd width 40 is
    // stored as "42", never as typed.
    TiendaTemporal tienda;
    const struct {
        int ancho;
        const char* guardado;
    } escrituras[] = {{ANCHO_58MM, "32"}, {ANCHO_80MM, "42"}, {40, "42"}};
    for (const auto& c : escrituras) {
        guardar_impresora(tienda.db(), "  Termica Caja 1 ", c.ancho);
        const ConfigMap config = cargar_config(tienda.db());
        EXPECT_EQ(config.value("ticket_ancho_chars"), c.guardado) << c.ancho;
        EXPECT_EQ(config.value("impresora_nombre"), "Termica Caja 1");
    }
}

namespace {
// Throws where the fake would return a list, to show that the failure stops inside
// listar_impresoras_sistema.
struct OsSinServicioDeImpresion : FakeOsServices {
    QStringList listar_impresoras() override { throw std::runtime_error("cups no responde"); }
};
}  // namespace

TEST(Impresora, SystemPrintersSortedDistinctAndNeverFailing) {
    FakeOsServices os;
    // Six entries become three: the empty and the blank name are dropped, Zebra is kept once, and
    // the rest come out in alphabetical order.
    os.impresoras = {"Zebra", "Epson TM-T20", "", "Zebra", "  ", "Brother"};
    EXPECT_EQ(listar_impresoras_sistema(os), QStringList({"Brother", "Epson TM-T20", "Zebra"}));
    os.impresoras.clear();
    EXPECT_TRUE(listar_impresoras_sistema(os).isEmpty());
    OsSinServicioDeImpresion caido;
    EXPECT_TRUE(listar_impresoras_sistema(caido).isEmpty());
}

TEST(Numeracion, FirstFaultInTableOrderStopsTheSaveAndStoresNothing) {
    // A set that would be accepted; each case spoils one row of it, so the refusal can only come
    // from the fault under test.
    const std::vector<NumeracionIngresada> buenas = {{"TF", "1"}, {"FA", "1"}, {"FB", "1"}, {"NC", "1"}};
    struct Caso {
        const char* nombre;
        size_t fila;
        NumeracionIngresada valor;
        const char* titulo;
        const char* texto;
        const char* clave;
    };
    // Each case gives the row to spoil, its new value and the exact message and key expected. The
    // two large numbers fail differently: 1000000000000 fits in 64 bits but is one above the
    // highest start accepted, while the 23-digit one does not fit at all.
    const Caso casos[] = {
        {"cero",
         0,
         {"TF", "0"},
         "Dato inválido",
         "El próximo número de «TICKET FISCAL» debe ser un entero positivo.",
         "num_proximo_ticket"},
        {"negativo",
         1,
         {"FA", "-3"},
         "Dato inválido",
         "El próximo número de «FACTURA A» debe ser un entero positivo.",
         "num_proximo_factura_a"},
        {"letras",
         2,
         {"FB", "abc"},
         "Dato inválido",
         "El próximo número de «FACTURA B» debe ser un entero positivo.",
         "num_proximo_factura_b"},
        {"vacío",
         0,
         {"TF", "  "},
         "Dato inválido",
         "El próximo número de «TICKET FISCAL» debe ser un entero positivo.",
         "num_proximo_ticket"},
        {"decimal",
         0,
         {"TF", "1.5"},
         "Dato inválido",
         "El próximo número de «TICKET FISCAL» debe ser un entero positivo.",
         "num_proximo_ticket"},
        {"demasiado grande",
         0,
         {"TF", "1000000000000"},
         "Dato inválido",
         "El próximo número de «TICKET FISCAL» debe ser un entero positivo.",
         "num_proximo_ticket"},
        {"fuera de rango",
         0,
         {"TF", "99999999999999999999999"},
         "Dato inválido",
         "El próximo número de «TICKET FISCAL» debe ser un entero positivo.",
         "num_proximo_ticket"},
        {"prefijo vacío",
         1,
         {"  ", "5"},
         "Dato requerido",
         "El prefijo de «FACTURA A» no puede estar vacío.",
         "num_prefijo_factura_a"},
    };
    // A fresh store for each case, so one that wrongly saved could not affect the next.
    for (const auto& c : casos) {
        TiendaTemporal tienda;
        const QStringList antes = numeracion_en_base(tienda.db());
        auto filas = buenas;
        filas[c.fila] = c.valor;
        // For faults in rows 0 and 1 the FB prefix is blanked as well, giving two faults at once;
        // the title, text and key expected are still those of the earlier row. In row 2 the case's
        // own fault is left alone.
        filas[2].prefijo = c.fila < 2 ? "" : filas[2].prefijo;  // a later fault never wins over the first
        try {
            guardar_numeracion(tienda.db(), filas);
            // ADD_FAILURE records the failure and goes on, so the remaining cases still run; FAIL
            // would leave the test here.
            ADD_FAILURE() << c.nombre << ": stored";
        } catch (const DatoRechazado& r) {
            EXPECT_EQ(r.titulo(), c.titulo) << c.nombre;
            EXPECT_STREQ(r.what(), QString(c.texto).toUtf8().constData()) << c.nombre;
            EXPECT_EQ(r.clave(), c.clave) << c.nombre;
        }
        EXPECT_EQ(numeracion_en_base(tienda.db()), antes) << c.nombre;
        EXPECT_FALSE(tienda.db().en_transaccion()) << c.nombre;
    }
}

TEST(Numeracion, StoredUpperCasedAndPlainThenStartingPointsOnlyMoveForward) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    EXPECT_EQ(numeracion_guardada({}).front().prefijo, "TF");
    EXPECT_EQ(numeracion_guardada({}).front().proximo, "1");

    // Prefixes are trimmed and upper-cased, and numbers are stored as plain integers: "007"
    // becomes 7 and "+3" becomes 3.
    guardar_numeracion(db, {{" tk ", "007"}, {"fa", " 12 "}, {"Fb", "+3"}, {" nc", "05"}});
    EXPECT_EQ(numeracion_en_base(db), QStringList({"TK", "7", "FA", "12", "FB", "3", "NC", "5"}));
    // The stored 7 is padded to eight digits when the voucher number is built.
    EXPECT_EQ(siguiente_numero_comprobante(db, cargar_config(db), "TICKET FISCAL"), "TK-00000007");

    // With tickets already issued up to 42, a higher start jumps ahead and a lower one changes nothing.
    venta(db, "TICKET FISCAL", "TK-00000042");
    // The next number is the larger of the configured start and the last issued plus one. With 42
    // issued, 500 gives 500, while 10, 42 and 43 all give 43. Going from 500 back to 10 also shows
    // that an unused high start leaves no trace.
    const struct {
        const char* proximo;
        const char* siguiente;
    } casos[] = {{"500", "TK-00000500"}, {"10", "TK-00000043"}, {"42", "TK-00000043"}, {"43", "TK-00000043"}};
    for (const auto& c : casos) {
        guardar_numeracion(db, {{"TK", c.proximo}, {"FA", "1"}, {"FB", "1"}, {"NC", "1"}});
        EXPECT_EQ(siguiente_numero_comprobante(db, cargar_config(db), "TICKET FISCAL"), c.siguiente) << c.proximo;
    }
    // The largest accepted start still leaves room for the next number.
    guardar_numeracion(db, {{"TK", QString::number(PROXIMO_MAXIMO)}, {"FA", "1"}, {"FB", "1"}, {"NC", "1"}});
    // Twelve digits come out whole: the padding to eight is a minimum width and cuts nothing.
    EXPECT_EQ(siguiente_numero_comprobante(db, cargar_config(db), "TICKET FISCAL"), "TK-999999999999");
}

// A cashier never reads the engine's words: each failure of the database is told in Spanish
// with what to do; the program's own texts pass as they are.
TEST(TextoParaLaCaja, EachFailureOfTheDatabaseInSpanish) {
    // Each text is produced by a function, so the error is built and translated while its own case
    // runs. dice holds only a fragment of the expected message, which leaves the rest of the
    // wording free.
    const struct {
        const char* nombre;
        std::function<QString()> texto;
        const char* dice;
    } casos[] = {
        {"ocupada", [] { return texto_para_la_caja(DbError("database is locked", 5, DbError::Causa::ocupada)); },
         "otra caja está guardando"},
        {"tiempo de espera del servidor",
         [] {
             return texto_para_la_caja(
                 DbError("ERROR: canceling statement due to lock timeout", 5, DbError::Causa::ocupada));
         },
         "esperá unos segundos"},
        {"sin conexión",
         [] { return texto_para_la_caja(DbError("server closed the connection", 10, DbError::Causa::sin_conexion)); },
         "No hay conexión con la base de datos"},
        {"otra", [] { return texto_para_la_caja(DbError("disk I/O error", 10)); }, "avisá a quien administra"},
        {"duplicado",
         [] { return texto_para_la_caja(DatoDuplicado("UNIQUE constraint failed", 19, "articulos", "codigo")); },
         "(codigo)"},
        {"rechazo", [] { return texto_para_la_caja(Rechazo("Caja", "No hay caja abierta.")); }, "No hay caja abierta."},
    };
    // Each case is checked both ways: the Spanish fragment must be there, and the words of the
    // engine must not. Every DbError above carries at least one of the listed English words, so
    // passing its raw text through would fail.
    for (const auto& c : casos) {
        const QString t = c.texto();
        EXPECT_TRUE(t.contains(QString::fromUtf8(c.dice))) << c.nombre << ": " << t.toStdString();
        for (const char* ingles : {"database", "locked", "canceling", "connection", "disk", "constraint"})
            EXPECT_FALSE(t.contains(QLatin1String(ingles))) << c.nombre << ": " << t.toStdString();
    }
}
