/*
 * Checks the expiry report and its daily alert against a temporary shop database: which articles
 * are listed, in what order and with what state, and how the settings behind the alert are read,
 * checked and stored. The fixture writes articles and settings with plain SQL, so a test can store
 * values that `guardar_dias_aviso` would refuse, such as a negative period. The reference day is
 * passed to the calls and not taken from the clock, so the results do not depend on when the tests
 * run. In the alert tests, acknowledging a day writes settings that the next question reads back.
 */
#include "core/reportes/vencimientos.h"
#include "core/base/db.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace pos;
using namespace pos::vencimientos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

// The dates stored by the tests are chosen around this day, so moving it changes the expected
// `dias` and lists.
const QDate HOY(2026, 3, 10);

struct Vencimientos : ::testing::Test {
    TiendaTemporal tienda;
    int proveedor = 0;
    void SetUp() override {
        escribir_sql(tienda.db(), "INSERT INTO proveedores (nombre) VALUES ('Distribuidora Sur')");
        proveedor = static_cast<int>(tienda.db().last_insert_id());
    }
    // `codigo` is stored as bar code too. `vence` is a QVariant so that a missing date, an empty
    // text and an impossible date can all be stored.
    void articulo(const QString& codigo, const QString& descripcion, double stock, const QVariant& vence,
                  bool con_proveedor = true) {
        escribir_sql(tienda.db(),
                     "INSERT INTO articulos (codigo_barras, codigo, descripcion, stock, fecha_vencimiento, "
                     "proveedor_id) VALUES (?, ?, ?, ?, ?, ?)",
                     {codigo, codigo, descripcion, stock, vence, con_proveedor ? QVariant(proveedor) : QVariant()});
    }
    // Overwrites an existing key, which lets a loop set the same one again and again.
    void config(const char* clave, const QString& valor) {
        escribir_sql(tienda.db(),
                     "INSERT INTO configuracion (clave, valor) VALUES (?, ?) "
                     "ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor",
                     {QString::fromLatin1(clave), valor});
    }
    // Keeps the order of the rows, so one comparison checks both the selection and the sorting.
    QStringList codigos(const std::vector<FilaVencimiento>& filas) {
        QStringList c;
        for (const auto& f : filas) c << f.codigo;
        return c;
    }
};

}  // namespace

// The sign picks the phrase and the number is shown without it: -3 gives "Vencido hace 3 días".
// Both 1 and -1 take the singular, and 0 has a phrase of its own.
TEST(TextoDias, WordsTheTimeLeftWithSingularAndPlural) {
    const std::pair<int, const char*> casos[] = {
        {0, "Vence hoy"},           {1, "Vence en 1 día"},       {5, "Vence en 5 días"},
        {-1, "Vencido hace 1 día"}, {-3, "Vencido hace 3 días"},
    };
    for (const auto& [dias, texto] : casos) EXPECT_EQ(texto_dias(dias), QString::fromUtf8(texto)) << dias;
}

// Blanks around the date are accepted, but month and day need two digits and nothing may follow.
// 2026-02-31 has the right form and is still refused, as February has no such day.
TEST(ParsearFecha, OnlyRealDatesInTheStoredForm) {
    EXPECT_EQ(parsear_fecha(" 2026-03-10 "), QDate(2026, 3, 10));
    for (const char* malo : {"", "2026-02-31", "2026-3-10", "10/03/2026", "2026-03-10x", "abcd-ef-gh"})
        EXPECT_FALSE(parsear_fecha(QString::fromLatin1(malo))) << malo;
}

TEST_F(Vencimientos, ListsPastTodayAndTheWarningWindowMostUrgentFirst) {
    articulo("PAS", "Leche entera", 3, "2026-03-07");    // three days ago
    articulo("AYE", "Yogur", 1, "2026-03-09");           // yesterday
    articulo("HOY", "Queso crema", 2, "2026-03-10");     // today
    articulo("MAN", "Manteca", 1, "2026-03-11", false);  // tomorrow, no supplier
    articulo("LIM", "Dulce de leche", 1, "2026-04-09");  // exactly at 30 days
    articulo("FUE", "Mermelada", 1, "2026-04-10");       // one day past the window
    articulo("SIN", "Arroz", 1, QVariant());             // does not expire
    articulo("VAC", "Fideos", 1, "");                    // does not expire either
    articulo("IMP", "Harina", 1, "2026-02-31");          // not a real date

    // SIN, VAC and IMP have no usable date and drop out without making the query fail.
    const auto filas = consultar_vencimientos(tienda.db(), 30, true, HOY);
    EXPECT_EQ(codigos(filas), (QStringList{"PAS", "AYE", "HOY", "MAN", "LIM"}));

    struct Esperado {
        int dias;
        const char* estado;
    };
    // Paired with the rows by position. Day 0 still counts as about to expire; the expired state
    // starts at -1.
    const Esperado esperados[] = {{-3, ESTADO_VENCIDO},
                                  {-1, ESTADO_VENCIDO},
                                  {0, ESTADO_POR_VENCER},
                                  {1, ESTADO_POR_VENCER},
                                  {30, ESTADO_POR_VENCER}};
    for (size_t i = 0; i < filas.size(); ++i) {
        EXPECT_EQ(filas[i].dias, esperados[i].dias) << filas[i].codigo.toStdString();
        EXPECT_EQ(filas[i].estado, QLatin1String(esperados[i].estado)) << filas[i].codigo.toStdString();
    }
    EXPECT_EQ(filas[0].proveedor, "Distribuidora Sur");
    // MAN has no supplier: the row stays in the report with this text in place of a name.
    EXPECT_EQ(filas[3].proveedor, "Sin proveedor");
    EXPECT_EQ(filas[2].fecha, HOY);
    const auto r = resumen(filas);
    EXPECT_EQ(r.vencidos, 2);
    EXPECT_EQ(r.por_vencer, 3);
}

// A period of 0 puts the limit on the reference day itself. If -5 were used as it stands, the
// limit would be 5 March and both expected rows would be lost.
TEST_F(Vencimientos, PeriodOfZeroListsOnlyTodayAndEarlierAndNegativeCountsAsZero) {
    articulo("AYE", "Yogur", 1, "2026-03-09");
    articulo("HOY", "Queso crema", 1, "2026-03-10");
    articulo("MAN", "Manteca", 1, "2026-03-11");
    EXPECT_EQ(codigos(consultar_vencimientos(tienda.db(), 0, true, HOY)), (QStringList{"AYE", "HOY"}));
    EXPECT_EQ(codigos(consultar_vencimientos(tienda.db(), -5, true, HOY)), (QStringList{"AYE", "HOY"}));
}

TEST_F(Vencimientos, StockRuleAndSameDayOrderByDescriptionBytes) {
    articulo("CER", "Yogur", 0, "2026-03-01");    // expired, no stock
    articulo("MED", "Leche", 0.5, "2026-03-01");  // expired, half a unit
    articulo("ACE", "Ñoquis", 1, "2026-03-05");   // byte order: "Ñ" after ASCII letters
    articulo("MIN", "yerba", 1, "2026-03-05");    // lower case after upper case
    articulo("MAY", "Zapallo", 1, "2026-03-05");
    // On 5 March the first byte decides: Z is 0x5A, y is 0x79 and Ñ starts with 0xC3 in UTF-8.
    EXPECT_EQ(codigos(consultar_vencimientos(tienda.db(), 30, true, HOY)), (QStringList{"MED", "MAY", "MIN", "ACE"}));
    // With the stock condition off, CER joins MED on the same date, after it because "Leche" sorts
    // before "Yogur".
    EXPECT_EQ(codigos(consultar_vencimientos(tienda.db(), 30, false, HOY)),
              (QStringList{"MED", "CER", "MAY", "MIN", "ACE"}));
}

TEST_F(Vencimientos, SettingsDefaultsAndMalformedValues) {
    ConfigVencimientos cfg = leer_config(tienda.db());
    EXPECT_TRUE(cfg.activa);
    EXPECT_EQ(cfg.dias, DIAS_AVISO_DEFAULT);
    EXPECT_EQ(cfg.ultimo_aviso, "");

    // What is not a whole number of zero or more falls back to 30. Blanks are trimmed, and 0 is a
    // valid period, not a missing one.
    const std::pair<const char*, int> dias[] = {{"abc", 30}, {"7.5", 30}, {"-5", 30}, {"", 30}, {" 12 ", 12}, {"0", 0}};
    for (const auto& [texto, esperado] : dias) {
        config(CLAVE_DIAS_AVISO, QString::fromLatin1(texto));
        EXPECT_EQ(leer_config(tienda.db()).dias, esperado) << texto;
    }
    const std::pair<const char*, bool> activa[] = {{"0", false}, {"", false}, {"1", true}, {"si", true}};
    for (const auto& [texto, esperado] : activa) {
        config(CLAVE_ALERTA_ACTIVA, QString::fromLatin1(texto));
        EXPECT_EQ(leer_config(tienda.db()).activa, esperado) << texto;
    }
}

TEST_F(Vencimientos, AlertOnceADayAndNeverAfterTheOptOut) {
    Db& db = tienda.db();
    EXPECT_TRUE(debe_avisar_hoy(db, HOY));
    marcar_avisado_hoy(db, HOY);
    EXPECT_FALSE(db.en_transaccion());
    EXPECT_EQ(leer_config(db).ultimo_aviso, "2026-03-10");
    EXPECT_FALSE(debe_avisar_hoy(db, HOY));
    EXPECT_TRUE(debe_avisar_hoy(db, HOY.addDays(1)));

    // The opt-out is stored as the inactive setting, so it also holds on the days after the
    // acknowledged one.
    marcar_avisado_hoy(db, HOY.addDays(1), /*no_volver_a_mostrar=*/true);
    EXPECT_FALSE(db.en_transaccion());
    EXPECT_FALSE(leer_config(db).activa);
    for (int d = 1; d <= 3; ++d) EXPECT_FALSE(debe_avisar_hoy(db, HOY.addDays(d))) << d;
    // Acknowledging again later never switches it back on.
    marcar_avisado_hoy(db, HOY.addDays(5));
    // Asks about the day after the acknowledged one, so only the opt-out can explain the false.
    EXPECT_FALSE(debe_avisar_hoy(db, HOY.addDays(6)));
}

// `leer_config` replaces a bad stored value with the default, but here bad text gives nullopt, so
// the caller can tell a typing error from a number. An explicit plus sign is refused, and so is a
// number too large for an int.
TEST_F(Vencimientos, PeriodTypedInTheReportIsCheckedAndStored) {
    const std::pair<const char*, std::optional<int>> casos[] = {{"15", 15},
                                                                {" 0 ", 0},
                                                                {"-1", std::nullopt},
                                                                {"7.5", std::nullopt},
                                                                {"", std::nullopt},
                                                                {"+3", std::nullopt},
                                                                {"99999999999999999999", std::nullopt}};
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(parse_dias_aviso(QString::fromLatin1(texto)), esperado) << texto;

    guardar_dias_aviso(tienda.db(), 45);
    EXPECT_FALSE(tienda.db().en_transaccion());
    EXPECT_EQ(leer_config(tienda.db()).dias, 45);
    // The refusal must come before anything is written: the 45 stored above is still read
    // afterwards.
    EXPECT_THROW(guardar_dias_aviso(tienda.db(), -1), std::invalid_argument);
    EXPECT_EQ(leer_config(tienda.db()).dias, 45);
}
