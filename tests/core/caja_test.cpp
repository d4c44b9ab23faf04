/*
 * Checks the life of a cash register from login to the closing slip. Cashiers prove their PIN,
 * abrir_caja opens a register for one of them, and SesionCaja remembers who is at the till and
 * which register is in use. Sales charged to that register are summed by calcular_resumen_z;
 * cerrar_caja stores the closing with the declared cash and marks the register closed. The
 * resulting CierreCaja is then laid out as text and exported to a file. The database tests each
 * start from their own temporary shop, while the layout tests use hand-filled closings.
 */
#include "core/caja/caja.h"
#include "core/base/db.h"
#include "core/caja/sesion_caja.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

// Writes a sale row directly, so the totals can be tested without a cart. The subtotal equals the
// total, and the caller must make the three payments add up to it, since nothing here checks that.
void venta(Db& db, int caja, const QString& tipo, double total, double efectivo, double tarjeta, double cta) {
    escribir_sql(db,
                 "INSERT INTO ventas (tipo_comprobante, nro_comprobante, cliente_id, subtotal, total, pago_efectivo, "
                 "pago_tarjeta, pago_cta_cte, caja_id) VALUES (?, 'X-1', 1, ?, ?, ?, ?, ?, ?)",
                 {tipo, total, total, efectivo, tarjeta, cta, caja});
}

// The sample closing: opening 100, FACTURA B 2 sales for 80, TICKET FISCAL 14 sales for 270.50.
CierreCaja cierre_de_muestra() {
    // The figures agree with each other: 80 + 270.50 by voucher and 250.50 + 80 + 20 by payment
    // both give 350.50. Expected cash is 100 + 250.50, which happens to be 350.50 too, and 340
    // declared leaves -10.50. Keep them in step when changing one, because the text builder is
    // handed the results ready-made.
    CierreCaja c;
    c.caja_id = 12;
    c.fecha_apertura = "2025-03-05 08:01:10";
    c.cajero_id = 1;
    c.cajero_nombre = "Supervisor";
    c.monto_apertura = 100.0;
    c.ventas_efectivo = 250.50;
    c.ventas_tarjeta = 80.0;
    c.ventas_cta_cte = 20.0;
    c.total_ventas = 350.50;
    c.cant_tickets = 16;
    c.efectivo_esperado = 350.50;
    c.por_comprobante = {{"FACTURA B", 2, 80.0}, {"TICKET FISCAL", 14, 270.50}};
    c.monto_declarado = 340.0;
    c.diferencia = -10.50;
    return c;
}

// A fixed closing time, passed in by the tests, keeps the slip text and the file name repeatable.
const QDateTime CIERRE(QDate(2025, 3, 5), QTime(20, 15, 42));

}  // namespace

// A login needs the PIN of that very cashier; a wrong PIN and an unknown id give the same empty
// result, without an exception.
TEST(Cajeros, PinCheckAndListing) {
    TiendaTemporal tienda;
    const int ana = tienda.agregar_cajero("ana", "1111", ROL_CAJERO);
    const int beto = tienda.agregar_cajero("Beto", "2222", ROL_SUPERVISOR);
    tienda.agregar_cajero("Ñandú", "3333", ROL_CAJERO);
    const auto ok = verificar_cajero(tienda.db(), ana, "1111");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->nombre, "ana");
    EXPECT_EQ(ok->rol, "cajero");
    EXPECT_FALSE(verificar_cajero(tienda.db(), ana, "2222"));  // another cashier's PIN
    EXPECT_FALSE(verificar_cajero(tienda.db(), 999, "1111"));
    EXPECT_TRUE(verificar_cajero(tienda.db(), beto, "2222")->es_supervisor());
    QStringList nombres;
    for (const auto& c : listar_cajeros(tienda.db())) nombres << c.nombre;
    // Capital B (0x42) comes before small a (0x61), and Ñ, which starts with 0xC3 in UTF-8, comes
    // last. A sort that ignored case would put ana first.
    EXPECT_EQ(nombres, QStringList({"Beto", "ana", "Ñandú"}));  // byte order
    EXPECT_EQ(contar_supervisores(tienda.db()), 1);
}

// A PIN kept as the old plain digest is rewritten in the salted form at its owner's next
// correct login, and only then.
TEST(Cajeros, AnOldDigestIsUpgradedAtTheNextCorrectLogin) {
    TiendaTemporal tienda;
    const int ana = tienda.agregar_cajero("Ana", "1111", ROL_CAJERO);  // stored the old way
    Db& db = tienda.db();
    // Reads the column again at each call, so the checks see what is stored at that moment and not
    // an earlier copy.
    const auto guardado = [&] { return db.scalar("SELECT pin FROM cajeros WHERE id = ?", {ana}).toString(); };
    // The rest of the test depends on the fixture storing the old digest; if it stored the salted
    // form, there would be no upgrade to observe.
    ASSERT_EQ(guardado(), hash_pin("1111"));
    // A failed login must leave the stored PIN untouched, since rewriting it here could save the
    // wrong PIN.
    EXPECT_FALSE(verificar_cajero(db, ana, "2222"));
    EXPECT_EQ(guardado(), hash_pin("1111"));
    ASSERT_TRUE(verificar_cajero(db, ana, "1111"));
    EXPECT_FALSE(pin_en_forma_antigua(guardado()));
    // Logging in again shows that the rewritten value still accepts the right PIN, and the next
    // line that it still refuses a wrong one.
    EXPECT_TRUE(verificar_cajero(db, ana, "1111"));
    EXPECT_FALSE(verificar_cajero(db, ana, "2222"));
    EXPECT_FALSE(db.en_transaccion());

    // New cashiers and changed PINs go straight to the salted form, without waiting for a login.
    // After the change the previous PIN stops working.
    const int beto = crear_cajero(db, "Beto", "3333", ROL_CAJERO);
    EXPECT_FALSE(pin_en_forma_antigua(db.scalar("SELECT pin FROM cajeros WHERE id = ?", {beto}).toString()));
    actualizar_cajero(db, beto, "Beto", ROL_CAJERO, "4444");
    EXPECT_TRUE(verificar_cajero(db, beto, "4444"));
    EXPECT_FALSE(verificar_cajero(db, beto, "3333"));
}

// Opening a second register does not close the first. Several can be open at once, and the lookup
// returns the one opened last.
TEST(Cajas, NewestOpenRegisterIsTheCurrentOne) {
    TiendaTemporal tienda;
    EXPECT_FALSE(caja_abierta_actual(tienda.db()));
    const int cajero = tienda.agregar_cajero("Ana", "1111", ROL_CAJERO);
    const int primera = abrir_caja(tienda.db(), cajero, 10.0);
    const int segunda = abrir_caja(tienda.db(), cajero, 20.0);
    EXPECT_FALSE(tienda.db().en_transaccion());
    const auto actual = caja_abierta_actual(tienda.db());
    ASSERT_TRUE(actual);
    EXPECT_EQ(actual->id, segunda);
    EXPECT_EQ(actual->cajero_nombre, "Ana");
    EXPECT_GT(segunda, primera);
    EXPECT_EQ(tienda.db().scalar("SELECT estado FROM cajas WHERE id = ?", {primera}).toString(), "ABIERTA");
}

// The till's session: a register is opened only for a cashier, another till's open register
// is taken, and a read that fails is never taken for "none open".
TEST(SesionDeCaja, OpensTakesAndForgetsTheRegister) {
    TiendaTemporal tienda;
    SesionCaja sesion;
    // Without a cashier there is nobody to open the register for, so this is treated as a
    // programming error. Looking for an open register needs no cashier and simply answers false.
    EXPECT_THROW(sesion.abrir(tienda.db(), 10.0), std::logic_error);
    EXPECT_FALSE(sesion.retomar_caja_abierta(tienda.db()));
    EXPECT_FALSE(sesion.caja_id());

    const int beto = tienda.agregar_cajero("Beto", "2222", ROL_SUPERVISOR);
    const int de_otra_caja = abrir_caja(tienda.db(), beto, 50.0);
    // Ana logs in while Beto's register is open. Taking it changes the session's register but not
    // its cashier, so she does not gain his supervisor role.
    sesion.iniciar(Cajero{tienda.agregar_cajero("Ana", "1111", ROL_CAJERO), "Ana", ROL_CAJERO});
    ASSERT_TRUE(sesion.retomar_caja_abierta(tienda.db()));
    EXPECT_EQ(sesion.caja_id(), de_otra_caja);
    EXPECT_FALSE(sesion.es_supervisor());

    // This forgets the register but keeps the cashier, which is why abrir works right after it. It
    // is given no database, so Beto's register is not closed by it.
    sesion.caja_cerrada();
    EXPECT_FALSE(sesion.caja_id());
    const int propia = sesion.abrir(tienda.db(), 20.0);
    EXPECT_EQ(sesion.caja_id(), propia);
    EXPECT_EQ(tienda.db().scalar("SELECT cajero_id FROM cajas WHERE id = ?", {propia}).toInt(), sesion.cajero_id());

    // Renaming the table makes the query fail. The error must reach the caller and the session
    // must keep its register; answering "none open" could lead to a second register being opened.
    tienda.db().exec_script("ALTER TABLE cajas RENAME TO cajas_viejas");
    EXPECT_THROW(sesion.retomar_caja_abierta(tienda.db()), std::exception);
    EXPECT_EQ(sesion.caja_id(), propia);
}

TEST(ResumenZCalculo, TotalsOfTheRegistersSales) {
    TiendaTemporal tienda;
    const int cajero = tienda.agregar_cajero("Ana", "1111", ROL_CAJERO);
    const int caja = abrir_caja(tienda.db(), cajero, 100.0);
    // The second register's sale of 999 must not leak into the first one's totals.
    const int otra = abrir_caja(tienda.db(), cajero, 0.0);
    venta(tienda.db(), caja, "TICKET FISCAL", 200.0, 200.0, 0, 0);
    venta(tienda.db(), caja, "TICKET FISCAL", 70.50, 50.50, 0, 20.0);
    venta(tienda.db(), caja, "FACTURA B", 80.0, 0, 80.0, 0);
    venta(tienda.db(), otra, "FACTURA B", 999.0, 999.0, 0, 0);

    // Cash is 200 + 50.50 = 250.50, card 80 and account 20, together 350.50. A sale split between
    // cash and account counts as one ticket but feeds both sums.
    const auto r = calcular_resumen_z(tienda.db(), caja);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cajero_nombre, "Ana");
    EXPECT_EQ(r->cant_tickets, 3);
    EXPECT_DOUBLE_EQ(r->ventas_efectivo, 250.50);
    EXPECT_DOUBLE_EQ(r->ventas_tarjeta, 80.0);
    EXPECT_DOUBLE_EQ(r->ventas_cta_cte, 20.0);
    EXPECT_DOUBLE_EQ(r->total_ventas, 350.50);
    EXPECT_DOUBLE_EQ(r->efectivo_esperado, 350.50);  // card and account never enter the drawer
    ASSERT_EQ(r->por_comprobante.size(), 2u);
    // Vouchers are grouped by type and come in name order: FACTURA B is first although it was sold
    // last.
    EXPECT_EQ(r->por_comprobante[0].tipo, "FACTURA B");
    EXPECT_EQ(r->por_comprobante[1].cantidad, 2);

    const CierreCaja c = cerrar_caja(tienda.db(), caja, 340.0);
    // The difference is declared minus expected, 340 - 350.50, so a shortage is negative.
    EXPECT_DOUBLE_EQ(c.diferencia, -10.50);
    // The closing keeps its own copy of the figures; the indexes below follow the order of the
    // columns in this SELECT.
    const auto fila = tienda.db().query_one(
        "SELECT cajero_id, monto_declarado, diferencia, cant_tickets, "
        "ventas_cta_cte FROM cierres_caja WHERE id = ?",
        {c.cierre_id});
    EXPECT_EQ((*fila)[0].toInt(), cajero);
    EXPECT_DOUBLE_EQ((*fila)[2].toDouble(), -10.50);
    EXPECT_EQ((*fila)[3].toInt(), 3);
    EXPECT_DOUBLE_EQ((*fila)[4].toDouble(), 20.0);
    EXPECT_EQ(tienda.db().scalar("SELECT estado FROM cajas WHERE id = ?", {caja}).toString(), "CERRADA");
    // A closed register is passed over, and the other one, still open, is the current one.
    EXPECT_EQ(caja_abierta_actual(tienda.db())->id, otra);
}

// Covers a register that does not exist, one without sales and one whose cashier was deleted; the
// first gives no summary, while the others can still be closed.
TEST(ResumenZCalculo, EmptyRegisterMissingRegisterAndDeletedOpener) {
    TiendaTemporal tienda;
    EXPECT_FALSE(calcular_resumen_z(tienda.db(), 42));
    const int cajero = tienda.agregar_cajero("Temporal", "1111", ROL_CAJERO);
    const int caja = abrir_caja(tienda.db(), cajero, 55.5);
    // The register outlives its cashier. The summary must still find it, show "-" for the name,
    // and expect the opening 55.5 in the drawer.
    escribir_sql(tienda.db(), "DELETE FROM cajeros WHERE id = ?", {cajero});
    const auto r = calcular_resumen_z(tienda.db(), caja);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cant_tickets, 0);
    EXPECT_TRUE(r->por_comprobante.empty());
    EXPECT_DOUBLE_EQ(r->total_ventas, 0.0);
    EXPECT_DOUBLE_EQ(r->efectivo_esperado, 55.5);
    EXPECT_EQ(r->cajero_nombre, "-");
    const CierreCaja c = cerrar_caja(tienda.db(), caja, 55.5);
    // The stored closing has no cashier id to point to, so the column must accept null.
    EXPECT_TRUE(tienda.db().scalar("SELECT cajero_id FROM cierres_caja WHERE id = ?", {c.cierre_id}).isNull());
}

TEST(ResumenZCalculo, AFailedClosingLeavesNothingBehind) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    const int caja = abrir_caja(tienda.db(), tienda.agregar_cajero("Ana", "1111", ROL_CAJERO), 0.0);
    const auto r = calcular_resumen_z(tienda.db(), caja);
    // The trigger makes SQLite abort the update that marks the register closed, which imitates a
    // failure in the middle of closing.
    tienda.db().exec_script(
        "CREATE TRIGGER no_cerrar BEFORE UPDATE ON cajas BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
    // Storing the closing and marking the register must succeed or fail together: no closing row
    // may remain, the register stays open, and no transaction is left pending that would hold up
    // later work.
    EXPECT_THROW(cerrar_caja(tienda.db(), caja, 0.0), DbError);
    EXPECT_FALSE(tienda.db().en_transaccion());
    EXPECT_EQ(tienda.db().scalar("SELECT COUNT(*) FROM cierres_caja").toInt(), 0);
    EXPECT_EQ(tienda.db().scalar("SELECT estado FROM cajas").toString(), "ABIERTA");
}

TEST(ResumenZTexto, SampleClosingLineForLine) {
    // The slip is 40 columns wide, counted in characters and not in UTF-8 bytes, or the É would
    // shift the centring. Labels go to the left and amounts to the right, and spaces at the end of
    // centred lines count as well.
    const QString esperado = QString::fromUtf8(
        "            ALMACÉN CENTRAL             \n"
        "       RESUMEN Z - CIERRE DE CAJA       \n"
        "========================================\n"
        "Caja Nro:   12\n"
        "Cajero:     Supervisor\n"
        "Apertura:   2025-03-05 08:01:10\n"
        "Cierre:     2025-03-05 20:15:42\n"
        "----------------------------------------\n"
        "VENTAS POR COMPROBANTE\n"
        "  FACTURA B (2)                   $80.00\n"
        "  TICKET FISCAL (14)             $270.50\n"
        "----------------------------------------\n"
        "VENTAS POR FORMA DE PAGO\n"
        "  Efectivo                       $250.50\n"
        "  Tarjeta                         $80.00\n"
        "  Cta. Cte.                       $20.00\n"
        "----------------------------------------\n"
        "TOTAL VENTAS                     $350.50\n"
        "Cantidad de tickets:                  16\n"
        "========================================\n"
        "ARQUEO DE EFECTIVO\n"
        "  Monto apertura                 $100.00\n"
        "  + Ventas efectivo              $250.50\n"
        "  = Efectivo esperado            $350.50\n"
        "  Efectivo declarado             $340.00\n"
        "----------------------------------------\n"
        "DIFERENCIA                       $-10.50\n"
        "                 FALTANTE               \n"
        "========================================\n"
        "\n\n\n\n\n");
    // The business name comes from the settings and is printed in capitals, accent included.
    const QString texto = construir_resumen_z_txt(cierre_de_muestra(), {{"nombre_negocio", "Almacén Central"}}, CIERRE);
    // Comparing lists of lines makes a failure easier to place. split keeps empty parts, so the
    // blank lines at the end are checked too.
    EXPECT_EQ(texto.split('\n'), esperado.split('\n'));
}

TEST(ResumenZTexto, VerdictsDefaultsAndLongLabels) {
    CierreCaja c;
    c.caja_id = 3;
    c.cajero_nombre = "-";
    c.monto_apertura = 50;
    c.efectivo_esperado = 50;
    c.monto_declarado = 50;
    // The verdict ignores a difference that rounds to zero cents, but the printed amount keeps its
    // sign and reads $-0.00.
    c.diferencia = -0.001;  // rounds to zero from below
    QStringList l = construir_resumen_z_txt(c, {}, CIERRE).split('\n');
    EXPECT_EQ(l[0], "             PUNTO DE VENTA             ");
    EXPECT_EQ(l[9], "----------------------------------------");  // no voucher rows
    EXPECT_TRUE(l.contains("DIFERENCIA                        $-0.00"));
    EXPECT_TRUE(l.contains("         CAJA OK (sin diferencia)       "));

    c.diferencia = 9.5;
    // With its count this label takes 41 characters, already more than the 40 of the slip. The
    // amount is joined on without a space, so the line overflows rather than losing text.
    c.por_comprobante = {{"COMPROBANTE CON UN NOMBRE MUY LARGO", 1, 1234.5}};
    l = construir_resumen_z_txt(c, {{"moneda", "US$"}}, CIERRE).split('\n');
    EXPECT_TRUE(l.contains("                 SOBRANTE               "));
    EXPECT_TRUE(l.contains("  COMPROBANTE CON UN NOMBRE MUY LARGO (1)US$1234.50"));  // not cut
    EXPECT_TRUE(l.contains("  Efectivo                       US$0.00"));
}

// The name is built from the register number and the closing time, so two registers closed in the
// same second still get separate files. The cierres folder is created when it is missing.
TEST(ResumenZTexto, ExportWritesOneFilePerRegister) {
    TiendaTemporal tienda;
    CierreCaja a = cierre_de_muestra();
    CierreCaja b = cierre_de_muestra();
    b.caja_id = 13;
    const QString ra = exportar_resumen_z_txt(a, {}, tienda.dir(), CIERRE);
    const QString rb = exportar_resumen_z_txt(b, {}, tienda.dir(), CIERRE);
    EXPECT_EQ(ra, QDir(tienda.dir()).filePath("cierres/ResumenZ_Caja12_20250305_201542.txt"));
    EXPECT_NE(ra, rb);
    QFile f(ra);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is opened without text mode, so these are the raw bytes: UTF-8 with no byte order
    // mark and the same line ends as the built text.
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(bytes), construir_resumen_z_txt(a, {}, CIERRE));

    tienda.escribir("bloqueo", "x");  // a file where the folder should go
    // A folder cannot be created below a plain file, and the export has to report that instead of
    // returning a path to a slip that was not written.
    EXPECT_THROW(exportar_resumen_z_txt(a, {}, QDir(tienda.dir()).filePath("bloqueo"), CIERRE), std::exception);
}
