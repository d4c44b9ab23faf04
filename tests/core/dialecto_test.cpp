// SQL for two engines: how a statement is read (quotes, comments, $tag$ bodies), what is
// sent to the server, the layout in the server's types, "does this change rows" on both,
// and a table of awkward statements run on this run's engine and read back.
#include "core/base/dialecto.h"
#include "core/base/db.h"
#include "core/base/sql_lexico.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace pos;
using pos::test::TiendaTemporal;

namespace {

// The two DialectoDelServidor tests below use this to compare text with text, opening no database,
// so the server's wording is checked even in a run that has only a file.
const Dialecto& servidor() { return Dialecto::de(Motor::servidor); }

}  // namespace

TEST(LecturaDeSql, ScriptsSplitAtTheirSemicolonsOnly) {
    // The script packs semicolons into each place where they do not end a statement: a string, a
    // quoted name, both kinds of comment, a $$ body and a $b$ body. The blank lines after the last
    // one must not come out as a sixth, empty statement.
    const QStringList partes = sql::sentencias(
        u"CREATE TABLE a (x TEXT DEFAULT ';', \"b;c\" TEXT); -- un comentario; con punto y coma\n"
        u"/* otro; */ CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT 1; $$;\n"
        u"CREATE FUNCTION g() RETURNS text LANGUAGE sql AS $b$ SELECT 'x;$$;'; $b$;\n"
        u"INSERT INTO a VALUES ('it''s; fine');\n"
        u"SELECT x/* nota */FROM a;\n\n");
    // This has to be an ASSERT: the lines below index up to partes[4], which would read past the
    // end of a shorter list.
    ASSERT_EQ(partes.size(), 5) << partes.join('|').toStdString();
    EXPECT_EQ(partes[0], "CREATE TABLE a (x TEXT DEFAULT ';', \"b;c\" TEXT)");
    EXPECT_EQ(partes[1], "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT 1; $$");
    // Only the tag that opened a body closes it, so the $$ inside $b$ is plain text. A reader that
    // took it for a delimiter would lose track of the quoting and cut at one of the inner
    // semicolons.
    EXPECT_EQ(partes[2], "CREATE FUNCTION g() RETURNS text LANGUAGE sql AS $b$ SELECT 'x;$$;'; $b$");
    EXPECT_EQ(partes[3], "INSERT INTO a VALUES ('it''s; fine')");
    EXPECT_EQ(partes[4], "SELECT x FROM a") << "a comment still parts the words around it";
}

TEST(LecturaDeSql, PlaceholdersAreNumberedOutsideQuotesAndComments) {
    const struct {
        const char* programa;
        const char* enviada;
        int parametros;
    } casos[] = {
        {"SELECT a FROM t WHERE x = ? AND y = ?", "SELECT a FROM t WHERE x = $1 AND y = $2", 2},
        {"SELECT a FROM t WHERE x = ?2 OR z = ?1 OR w = ?2", "SELECT a FROM t WHERE x = $2 OR z = $1 OR w = $2", 2},
        {"SELECT '¿?', \"a?\" FROM t WHERE x = ? -- ¿y?\n", "SELECT '¿?', \"a?\" FROM t WHERE x = $1 -- ¿y?\n", 1},
        {"SELECT '$1 y ?' /* ? */ FROM t", "SELECT '$1 y ?' /* ? */ FROM t", 0},
        {"SELECT E'it\\'s ?', e FROM t WHERE x = ?", "SELECT E'it\\'s ?', e FROM t WHERE x = $1", 1},
        {"SELECT a /* fuera /* ? */ ? */ FROM t WHERE b = ?", "SELECT a /* fuera /* ? */ ? */ FROM t WHERE b = $1", 1},
    };
    for (const auto& c : casos) {
        const sql::Numerada n = sql::con_parametros_numerados(QString::fromUtf8(c.programa));
        EXPECT_EQ(n.texto, QString::fromUtf8(c.enviada)) << c.programa;
        EXPECT_EQ(n.parametros, c.parametros) << c.programa;
    }
}

TEST(DialectoDelServidor, StatementsGoAsWrittenWithNumberedPlaceholdersAndNullsOrdered) {
    // SQLite treats nulls as smaller than any value and PostgreSQL as larger, so each sort term
    // gets NULLS FIRST, or NULLS LAST when it is DESC, to give the same order. A term that already
    // says it, and the columns named id, stay as written. The words go right after the term, ahead
    // of LIMIT, ROWS, FETCH, ON CONFLICT or a trailing comment, and a subquery's ORDER BY is
    // treated like the outer one.
    const struct {
        const char* programa;
        const char* enviada;
    } casos[] = {
        {"INSERT INTO t (a) VALUES ('LIKE')", "INSERT INTO t (a) VALUES ('LIKE')"},
        {"SELECT a FROM t WHERE a LIKE 'x%'", "SELECT a FROM t WHERE a LIKE 'x%'"},
        {"SELECT a FROM t ORDER BY p.nombre, a.descripcion DESC, id",
         "SELECT a FROM t ORDER BY p.nombre NULLS FIRST, a.descripcion DESC NULLS LAST, id"},
        {"SELECT a FROM t ORDER BY fecha DESC, t.id DESC LIMIT ?",
         "SELECT a FROM t ORDER BY fecha DESC NULLS LAST, t.id DESC LIMIT $1"},
        {"SELECT SUM(x) OVER (ORDER BY f) FROM t", "SELECT SUM(x) OVER (ORDER BY f NULLS FIRST) FROM t"},
        {"SELECT a FROM t ORDER BY 1 -- nota\n", "SELECT a FROM t ORDER BY 1 NULLS FIRST -- nota\n"},
        {"SELECT a FROM t ORDER BY a /* ORDER BY b */", "SELECT a FROM t ORDER BY a NULLS FIRST /* ORDER BY b */"},
        {"SELECT 'ORDER BY x' FROM t", "SELECT 'ORDER BY x' FROM t"},
        {"SELECT a FROM t ORDER BY lower(a), b NULLS LAST",
         "SELECT a FROM t ORDER BY lower(a) NULLS FIRST, b NULLS LAST"},
        {"SELECT SUM(x) OVER (ORDER BY f ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) FROM t",
         "SELECT SUM(x) OVER (ORDER BY f NULLS FIRST ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) FROM t"},
        {"SELECT a FROM t ORDER BY a FETCH FIRST 3 ROWS ONLY",
         "SELECT a FROM t ORDER BY a NULLS FIRST FETCH FIRST 3 ROWS ONLY"},
        {"INSERT INTO u (a) SELECT a FROM t ORDER BY a ON CONFLICT DO NOTHING",
         "INSERT INTO u (a) SELECT a FROM t ORDER BY a NULLS FIRST ON CONFLICT DO NOTHING"},
        {"SELECT a FROM (SELECT a FROM t ORDER BY a LIMIT 3) ORDER BY a DESC",
         "SELECT a FROM (SELECT a FROM t ORDER BY a NULLS FIRST LIMIT 3) ORDER BY a DESC NULLS LAST"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(servidor().sentencia(QString::fromUtf8(c.programa)), QString::fromUtf8(c.enviada)) << c.programa;
    // The file's engine already sorts nulls that way, so its dialect must hand the statement back
    // unchanged.
    EXPECT_EQ(Dialecto::de(Motor::archivo).sentencia("SELECT a FROM t ORDER BY a"), "SELECT a FROM t ORDER BY a");
}

TEST(DialectoDelServidor, TheLayoutInTheServersTypesWithQuotesAndBodiesUntouched) {
    // The types are mapped by what they hold: INTEGER is 64-bit in SQLite but 32-bit in
    // PostgreSQL, hence BIGINT, and PostgreSQL's REAL is single precision, hence DOUBLE PRECISION.
    // COLLATE "C" compares text byte by byte, as SQLite does by default. It belongs to column
    // definitions only, so the TEXT inside a CAST stays bare. Index columns get the same NULLS
    // FIRST as the sort terms, so that an index matches the order the queries ask for.
    const struct {
        const char* archivo;
        const char* servidor;
    } casos[] = {
        {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, n TEXT NOT NULL, p REAL, "
         "f TEXT DEFAULT (datetime('now', 'localtime')))",
         "CREATE TABLE t (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, n TEXT COLLATE \"C\" NOT NULL, "
         "p DOUBLE PRECISION, f TEXT COLLATE \"C\" DEFAULT (to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI:SS')))"},
        {"CREATE TABLE s (k TEXT, PRIMARY KEY (k)) WITHOUT ROWID",
         "CREATE TABLE s (k TEXT COLLATE \"C\", PRIMARY KEY (k))"},
        {"CREATE TABLE q (x TEXT DEFAULT 'TEXT' CHECK (x <> 'INTEGER')) -- REAL",
         "CREATE TABLE q (x TEXT COLLATE \"C\" DEFAULT 'TEXT' CHECK (x <> 'INTEGER')) -- REAL"},
        {"ALTER TABLE ventas ADD COLUMN vuelto REAL", "ALTER TABLE ventas ADD COLUMN vuelto DOUBLE PRECISION"},
        {"CREATE INDEX IF NOT EXISTS i ON t(a, lower(b)) WHERE a IS NOT NULL",
         "CREATE INDEX IF NOT EXISTS i ON t(a NULLS FIRST, lower(b) NULLS FIRST) WHERE a IS NOT NULL"},
        {"CREATE FUNCTION f(n integer) RETURNS text LANGUAGE sql AS $b$ SELECT CAST(n AS TEXT) $b$",
         "CREATE FUNCTION f(n BIGINT) RETURNS text LANGUAGE sql AS $b$ SELECT CAST(n AS TEXT) $b$"},
        {"DELETE FROM t WHERE x = 'INTEGER'", "DELETE FROM t WHERE x = 'INTEGER'"},
        {"CREATE TABLE v (x TEXT DEFAULT (CAST(1 AS TEXT)))",
         "CREATE TABLE v (x TEXT COLLATE \"C\" DEFAULT (CAST(1 AS TEXT)))"},
        {"CREATE INDEX IF NOT EXISTS i ON ventas(tipo_comprobante, id)",
         "CREATE INDEX IF NOT EXISTS i ON ventas(tipo_comprobante NULLS FIRST, id)"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(servidor().esquema(QString::fromUtf8(c.archivo)), QString::fromUtf8(c.servidor)) << c.archivo;
}

// The same verdict on both engines, and the file's engine agrees with it.
TEST(LecturaDeSql, WhatChangesRowsIsReadTheSameWayOnBothEngines) {
    const struct {
        const char* sql;
        bool cambia;
    } casos[] = {
        {"SELECT a FROM t", false},
        {"  -- nota\n/* x */ select a from t", false},
        {"INSERT INTO t (a) VALUES ('x')", true},
        {"update t SET a = 'y'", true},
        {"DELETE FROM t", true},
        {"REPLACE INTO t (a) VALUES ('x')", true},
        {"WITH x AS (SELECT 'DELETE' AS d) SELECT d FROM x", false},
        {"WITH x AS (SELECT a FROM t) SELECT replace(a, 'UPDATE', 'INSERT') FROM x", false},
        {"WITH x AS (SELECT 1 AS v) INSERT INTO t (a) SELECT v FROM x", true},
        {"WITH x AS (SELECT 1 AS v) DELETE FROM t WHERE a IN (SELECT v FROM x)", true},
        {"SELECT a FROM t WHERE a = 'INSERT'", false},
        {"CREATE TABLE u (a TEXT)", false},
        {"PRAGMA user_version = 3", false},
    };
    // SQLite itself acts as second judge here, through a bare handle. The table t must exist
    // because preparing a statement looks up the names in it.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE t (a TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const auto& c : casos) {
        EXPECT_EQ(sql::cambia_filas(QString::fromUtf8(c.sql)), c.cambia) << c.sql;
        sqlite3_stmt* st = nullptr;
        // Preparing only compiles: none of the inserts or deletes in the table is run, so the
        // cases cannot affect one another.
        ASSERT_EQ(sqlite3_prepare_v2(h, c.sql, -1, &st, nullptr), SQLITE_OK) << c.sql << sqlite3_errmsg(h);
        // SQLite reports a CREATE TABLE as writing, since it stores the layout in a table of its
        // own, while cambia_filas says false. The two answer different questions there, so those
        // cases skip the comparison.
        const bool primera_es_esquema = sql::primera_palabra(QString::fromUtf8(c.sql)) == "CREATE" ||
                                        sql::primera_palabra(QString::fromUtf8(c.sql)) == "PRAGMA";
        if (!primera_es_esquema) {
            EXPECT_EQ(sqlite3_stmt_readonly(st) == 0, c.cambia) << c.sql;
        }
        // Each statement is finalized before the handle is closed, as sqlite3_close refuses to
        // close while one is still alive.
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    // Written by the server's own words, which the file does not take.
    EXPECT_TRUE(sql::cambia_filas(u"TRUNCATE t"));
    EXPECT_TRUE(sql::cambia_filas(u"MERGE INTO t USING s ON t.a = s.a WHEN MATCHED THEN DELETE"));
}

// On this run's engine (a file, or the test server in the server pass): texts that look like
// SQL travel as data, a read with a writing word runs outside a unit, a write never does.
TEST(SqlEnAmbosMotores, AwkwardStatementsRunAndReadBack) {
    TiendaTemporal t;
    Db& db = t.db();
    {
        Transaccion tx(db);
        // The quoted 'TEXT' and 'INTEGER' are data that look like types: translating them would
        // change the default and the CHECK tested further down.
        db.exec(
            "CREATE TABLE rara (id INTEGER PRIMARY KEY AUTOINCREMENT, x TEXT NOT NULL DEFAULT 'TEXT' "
            "CHECK (x <> 'INTEGER'), n INTEGER)");
        tx.commit();
    }
    const QStringList valores = {"LIKE",       "¿?",   "-- no es comentario", "/* tampoco */", "$b$ ni esto $b$",
                                 "ORDER BY 1", "it's", "\"comillas\""};
    {
        Transaccion tx(db);
        // The ? in the trailing comment must not be counted, or one value would be bound to a
        // statement that seems to want two.
        for (const QString& v : valores) db.exec("INSERT INTO rara (x) VALUES (?) -- ¿nota?", {v});
        // 3000000000 is above 2147483647, so it only fits if n became a 64-bit column on the
        // server.
        db.exec("INSERT INTO rara (x, n) VALUES ('LIKE', 3000000000)");
        db.exec("INSERT INTO rara (n) VALUES (1)");
        tx.commit();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM rara WHERE x = 'LIKE' -- y un ?").toInt(), 2);
    EXPECT_EQ(db.scalar("SELECT x FROM rara WHERE n = 1").toString(), "TEXT");
    QStringList leidos;
    // The two rows with a number in n are filtered out, leaving the eight texts. Ordering by id
    // gives them in the order they were inserted, which the comparison with valores relies on.
    db.recorrer("SELECT x FROM rara WHERE n IS NULL ORDER BY id /* ORDER BY x */", {},
                [&](const FilaLeida& f) { leidos << f.texto(0); });
    EXPECT_EQ(leidos, valores);
    // The cast takes its type name from the dialect, because a plain INTEGER would be too small
    // for this value on the server.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT n FROM rara WHERE CAST(? AS %1) = n").arg(db.dialecto().entero()),
                        {3000000000LL})
                  .toLongLong(),
              3000000000LL);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM rara WHERE %1")
                            .arg(db.dialecto().parecido(QStringLiteral("x"), QStringLiteral("?"))),
                        {QStringLiteral("%y es%")})
                  .toInt(),
              0);
    // Lower-case 'like' must find both 'LIKE' rows: SQLite's LIKE ignores case for ASCII letters,
    // whereas PostgreSQL's own LIKE would find none.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM rara WHERE %1")
                            .arg(db.dialecto().parecido(QStringLiteral("x"), QStringLiteral("?"))),
                        {QStringLiteral("like")})
                  .toInt(),
              2);
    // A read that says DELETE runs without a unit of work; a write never does.
    EXPECT_EQ(db.scalar("WITH w AS (SELECT 'DELETE' AS d) SELECT d FROM w").toString(), "DELETE");
    EXPECT_THROW(db.exec("WITH w AS (SELECT 1 AS v) DELETE FROM rara WHERE n = (SELECT v FROM w)"), UsoIndebido);
    // The exec throws before the commit is reached, so the guard rolls the unit back as it leaves
    // the block.
    EXPECT_THROW(
        {
            Transaccion tx(db);
            db.exec("INSERT INTO rara (x) VALUES ('INTEGER')");
            tx.commit();
        },
        DbError)
        << "the CHECK holds on both engines";
}

// Rows read by their columns' names give the same on both engines: an alias, a table's
// column behind a join, a null; a name the statement does not give is the program's mistake.
TEST(SqlEnAmbosMotores, RowsAreReadByTheirColumnsNames) {
    TiendaTemporal t;
    t.agregar_cajero("Ana", "1111", "cajero");
    Db& db = t.db();
    // No register was opened for this cashier, so the LEFT JOIN yields one row with nulls on the
    // right: COUNT(v.id) skips them and gives 0, while MAX gives null.
    const auto caja = db.registro(
        "SELECT c.id AS id, COUNT(v.id) AS cant, MAX(v.monto_apertura) AS mayor, 'a' || 'b' AS unido FROM cajeros c "
        "LEFT JOIN cajas v ON v.cajero_id = c.id WHERE c.id = (SELECT MIN(id) FROM cajeros) GROUP BY c.id");
    ASSERT_TRUE(caja);
    EXPECT_GT(caja->entero("id"), 0);
    EXPECT_EQ(caja->entero32("cant"), 0);
    EXPECT_TRUE(caja->es_nulo("mayor"));
    EXPECT_EQ(caja->entero_o_nulo("mayor"), std::nullopt);
    EXPECT_EQ(caja->texto("unido"), "ab");
    // The column nombre exists in cajeros, but this SELECT does not return it; only the names in
    // the result can be read.
    EXPECT_THROW(caja->texto("nombre"), std::logic_error);
    // Finding no row is an ordinary empty result, unlike asking for a wrong name, which throws.
    EXPECT_FALSE(db.registro("SELECT id FROM cajeros WHERE id < 0"));

    const auto filas = db.registros("SELECT nombre, rol FROM cajeros ORDER BY id");
    ASSERT_FALSE(filas.empty());
    EXPECT_FALSE(filas.front().texto("nombre").isEmpty());
    EXPECT_FALSE(filas.front().texto("rol").isEmpty());
}

TEST(SqlEnAmbosMotores, AServerScriptKeepsItsTaggedBodiesWhole) {
    // SQLite has no CREATE FUNCTION, so on a file there is nothing to run.
    if (!pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con un servidor de prueba";
    TiendaTemporal t;
    Db& db = t.db();
    Transaccion tx(db);
    // The body holds both a semicolon and a $$, so a script split at either would send the server
    // a broken CREATE FUNCTION. Calling the function and reading back a;$$;b shows that the body
    // arrived whole.
    db.exec_script(
        "CREATE FUNCTION prueba_cuerpo() RETURNS text LANGUAGE sql AS $b$ SELECT 'a;$$;b' $b$;\n"
        "CREATE TABLE cuerpos (x TEXT);");
    db.exec("INSERT INTO cuerpos (x) SELECT prueba_cuerpo()");
    tx.commit();
    EXPECT_EQ(db.scalar("SELECT x FROM cuerpos").toString(), "a;$$;b");
}
