#include "core/base/esquema.h"
#include "core/base/db.h"
#include "core/caja/caja.h"
#include "fixtures.h"

#include <QFile>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

QStringList columnas(Db& db, const QString& tabla) {
    QStringList nombres;
    for (const Fila& f : db.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {tabla}))
        nombres << f[0].toString();
    return nombres;
}

// Layout and every row of every table, to compare two states of a database.
QString volcado(Db& db) {
    QString salida;
    for (const Fila& t : db.query(QStringLiteral("SELECT name, sql, type FROM sqlite_master ORDER BY name"))) {
        salida += t[1].toString() + '\n';
        if (t[0].toString().startsWith("sqlite_") || t[2].toString() != QLatin1String("table")) continue;
        for (const Fila& f : db.query(QStringLiteral("SELECT * FROM \"%1\"").arg(t[0].toString()))) {
            for (const QVariant& v : f) salida += v.toString() + '|';
            salida += '\n';
        }
    }
    return salida;
}

// A database as an older version left it: the base tables only, with rows.
void crear_base_antigua(const QString& ruta) {
    QFile f(QStringLiteral(":/database/schema.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Db db(ruta, false);
    db.exec_script(QString::fromUtf8(f.readAll()));
    db.exec_script(QStringLiteral(
        "INSERT INTO departamentos (id, nombre) VALUES (5, 'Lácteos');"
        "INSERT INTO articulos (id, codigo_barras, codigo, descripcion, precio_unitario, stock, departamento_id)"
        "  VALUES (1, '779000', 'A1', 'Leche', 100.0, 10.0, 5);"
        "INSERT INTO ventas (id, tipo_comprobante, nro_comprobante, cliente_id, subtotal, total)"
        "  VALUES (1, 'TICKET FISCAL', 'TF-00000007', 1, 100.0, 100.0);"
        "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe)"
        "  VALUES (1, 1, 1.0, 100.0, 100.0);"
        "INSERT INTO configuracion (clave, valor) VALUES ('fiscal_activo', '1');"));
}

}  // namespace

TEST(BaseNueva, CreatedFromTheSchemaWithCashiersAndTheAnonymousCustomer) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    _crear_bd_vacia(tienda.db_path());
    Db db(tienda.db_path());
    const auto cliente = db.query_one(QStringLiteral("SELECT id, nombre, condicion_iva FROM clientes"));
    ASSERT_TRUE(cliente);
    EXPECT_EQ((*cliente)[0].toInt(), 1);
    EXPECT_EQ((*cliente)[1].toString(), "Consumidor Final");
    EXPECT_EQ(columnas(db, "cajeros"), QStringList({"id", "nombre", "pin", "rol"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM articulos").toInt(), 0);
}

TEST(BaseNueva, UnwritableLocationIsReported) {
    EXPECT_THROW(_crear_bd_vacia(QStringLiteral("/no/existe/pos.db")), std::exception);
}

TEST(PasosDeArranque, UpgradeAnOldDatabaseInOneStartKeepingEveryRow) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    crear_base_antigua(tienda.db_path());
    Db db(tienda.db_path());
    ejecutar_pasos_arranque(db, std::nullopt);

    for (const char* tabla :
         {"proveedores", "compras", "detalle_compras", "cajeros", "cajas", "cierres_caja", "cta_cte_movimientos"}) {
        EXPECT_FALSE(columnas(db, tabla).isEmpty()) << tabla;
    }
    const QStringList art = columnas(db, "articulos");
    for (const char* c :
         {"stock_minimo", "precio_costo", "fecha_vencimiento", "proveedor_id", "precio_lista2", "precio_lista3"})
        EXPECT_TRUE(art.contains(c)) << c;
    const QStringList ven = columnas(db, "ventas");
    for (const char* c : {"pago_efectivo", "pago_tarjeta", "caja_id", "pago_cta_cte", "cae", "cae_vto", "punto_venta",
                          "cbte_tipo", "doc_tipo", "doc_nro", "qr_url"})
        EXPECT_TRUE(ven.contains(c)) << c;
    EXPECT_TRUE(columnas(db, "detalle_ventas").contains("precio_costo"));
    EXPECT_TRUE(columnas(db, "cierres_caja").contains("ventas_cta_cte"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_ctacte_entidad'").toInt(), 1);
    // The sales already stored are in the per-day and per-month sums the reports read.
    EXPECT_EQ(db.scalar("SELECT SUM(importe) FROM ventas_dia_articulo").toDouble(), 100.0);
    EXPECT_EQ(db.scalar("SELECT SUM(importe) FROM ventas_mes_articulo").toDouble(), 100.0);

    // Old rows are kept; the new NOT NULL columns read 0.0 on them.
    const auto a = db.query_one("SELECT descripcion, stock_minimo, precio_lista2, precio_lista3 FROM articulos");
    EXPECT_EQ((*a)[0].toString(), "Leche");
    EXPECT_EQ((*a)[1].toDouble(), 0.0);
    EXPECT_EQ((*a)[2].toDouble(), 0.0);
    const auto v = db.query_one("SELECT nro_comprobante, pago_efectivo, pago_cta_cte FROM ventas");
    EXPECT_EQ((*v)[0].toString(), "TF-00000007");
    EXPECT_EQ((*v)[1].toDouble(), 0.0);
    EXPECT_EQ(db.scalar("SELECT precio_costo FROM detalle_ventas").toDouble(), 0.0);
    EXPECT_EQ(db.scalar("SELECT orden FROM departamentos WHERE id = 5").toInt(), 5);

    // Seeds: the default supplier, fiscal defaults that never overwrite.
    EXPECT_EQ(db.scalar("SELECT nombre FROM proveedores").toString(), "Proveedor General");
    EXPECT_EQ(db.scalar("SELECT condicion_iva FROM proveedores").toString(), "Responsable Inscripto");
    EXPECT_EQ(db.scalar("SELECT valor FROM configuracion WHERE clave = 'fiscal_activo'").toString(), "1");
    EXPECT_EQ(db.scalar("SELECT valor FROM configuracion WHERE clave = 'fiscal_ambiente'").toString(), "homologacion");
    EXPECT_EQ(db.scalar("SELECT valor FROM configuracion WHERE clave = 'fiscal_condicion_iva'").toString(),
              "Responsable Inscripto");
    EXPECT_FALSE(db.en_transaccion());

    // A second start changes nothing.
    const QString antes = volcado(db);
    ejecutar_pasos_arranque(db, std::nullopt);
    EXPECT_EQ(volcado(db), antes);
}

// The layout's version is written once every step reached its goal; a file at that version
// skips the steps, a file whose steps were cut short runs them again at the next start.
TEST(PasosDeArranque, TheLayoutVersionSkipsStepsOnlyOnceTheyAllRan) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    crear_base_antigua(tienda.db_path());
    {
        Db otra_caja(tienda.db_path());
        Transaccion bloqueo(otra_caja, Transaccion::Modo::inmediata);
        Db db(tienda.db_path(), false);
        testing::internal::CaptureStdout();
        ejecutar_pasos_arranque(db, std::nullopt);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(db.scalar("PRAGMA user_version").toInt(), 0) << "steps cut short by a lock must run again";
    }
    Db db(tienda.db_path());
    ejecutar_pasos_arranque(db, std::nullopt);
    const int version = db.scalar("PRAGMA user_version").toInt();
    EXPECT_GT(version, 0);
    EXPECT_TRUE(columnas(db, "ventas").contains("qr_url"));

    // A file that claims the current version is taken at its word: no step is run.
    Db vieja(tienda.db_path() + ".vieja", false);
    crear_base_antigua(tienda.db_path() + ".vieja");
    vieja.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    ejecutar_pasos_arranque(vieja, std::nullopt);
    EXPECT_FALSE(columnas(vieja, "ventas").contains("qr_url"));
}

TEST(PasosDeArranque, SeedsComeBackAtTheNextStart) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    escribir_sql(db, "DELETE FROM proveedores");
    escribir_sql(db, "INSERT INTO departamentos (nombre) VALUES ('Importado')");
    EXPECT_TRUE(db.scalar("SELECT orden FROM departamentos").isNull());
    ejecutar_pasos_arranque(db, std::nullopt);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM proveedores").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT orden FROM departamentos").toInt(), db.scalar("SELECT id FROM departamentos").toInt());
}

TEST(PasosDeArranque, DefaultSupervisorOnlyFromTheInstallationAndOnlyOnAnEmptyTable) {
    TiendaTemporal tienda;
    Db& db = tienda.db();  // started without an installation PIN
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM cajeros").toInt(), 0);

    ejecutar_pasos_arranque(db, QStringLiteral("4321"));
    const auto s = db.query_one("SELECT nombre, rol, pin FROM cajeros");
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)[0].toString(), "Supervisor");
    EXPECT_EQ((*s)[1].toString(), "supervisor");
    EXPECT_TRUE(pin_coincide((*s)[2].toString(), "4321"));

    ejecutar_pasos_arranque(db, QStringLiteral("9999"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM cajeros").toInt(), 1);
}

TEST(PasosDeArranque, ALockedDatabaseDoesNotStopTheStart) {
    SOLO_EN_ARCHIVO();
    // Another till holds the write lock: every step fails, is logged where it
    // must be, and is simply retried at the next start.
    TiendaTemporal tienda;
    _crear_bd_vacia(tienda.db_path());
    Db otra_caja(tienda.db_path());
    std::optional<Transaccion> bloqueo(std::in_place, otra_caja, Transaccion::Modo::inmediata);
    Db db(tienda.db_path(), false);  // no busy wait, so the test does not sit out 15 s
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(ejecutar_pasos_arranque(db, QStringLiteral("1234")));
    const std::string log = testing::internal::GetCapturedStdout();
    for (const char* linea :
         {"Error creando tablas de Compras: database is locked", "Error creando tablas de Caja: database is locked",
          "Error creando tabla cta_cte_movimientos: database is locked"}) {
        EXPECT_NE(log.find(linea), std::string::npos) << log;
    }
    EXPECT_FALSE(db.en_transaccion());
    bloqueo.reset();

    ejecutar_pasos_arranque(db, QStringLiteral("1234"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM cajeros").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM proveedores").toInt(), 1);
}

TEST(HashPin, Sha256HexOfTheUtf8Text) {
    EXPECT_EQ(hash_pin("1234"), "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4");
    EXPECT_EQ(hash_pin("").size(), 64);
}

// A stored PIN says its scheme; each has a salt of its own; the old digest still checks; a
// damaged value never lets anyone in.
TEST(PinGuardado, SaltedSlowFormAndTheOldDigest) {
    const QString a = guardar_pin("1234");
    const QString b = guardar_pin("1234");
    EXPECT_TRUE(a.startsWith("pbkdf2-sha256$"));
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains("1234"));
    const QString sin_sal = QStringLiteral("pbkdf2-sha256$200000$$") + a.section('$', 3);
    const struct {
        QString guardado;
        const char* pin;
        bool entra;
    } casos[] = {
        {a, "1234", true},
        {b, "1234", true},
        {a, "1235", false},
        {a, "", false},
        {hash_pin("1234"), "1234", true},
        {hash_pin("1234"), "12345", false},
        {hash_pin("1234").toUpper(), "1234", false},
        {a.left(a.size() - 4), "1234", false},
        {sin_sal, "1234", false},
        {"pbkdf2-sha256$0$" + a.section('$', 2), "1234", false},
        {"pbkdf2-sha256$x$" + a.section('$', 2), "1234", false},
        {"", "", false},
    };
    for (const auto& c : casos) EXPECT_EQ(pin_coincide(c.guardado, c.pin), c.entra) << c.guardado.toStdString();
    EXPECT_FALSE(pin_en_forma_antigua(a));
    EXPECT_TRUE(pin_en_forma_antigua(hash_pin("1234")));
}

TEST(NegocioConfigurado, NeedsANonBlankBusinessName) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    EXPECT_FALSE(_negocio_configurado(tienda.db_path()));  // no file
    Db& db = tienda.db();
    EXPECT_FALSE(_negocio_configurado(tienda.db_path()));
    escribir_sql(db, "INSERT INTO configuracion (clave, valor) VALUES ('nombre_negocio', '   ')");
    EXPECT_FALSE(_negocio_configurado(tienda.db_path()));
    tienda.configurar_negocio("Almacén");
    EXPECT_TRUE(_negocio_configurado(tienda.db_path()));

    // A file that cannot be read is never taken for "not configured" (the wizard would
    // then take over a shop in use): the reason reaches start-up.
    TiendaTemporal rota;
    rota.escribir("pos_database.db", "esto no es una base de datos");
    EXPECT_THROW(_negocio_configurado(rota.db_path()), DbError);
}

TEST(RevisionDeLaBase, DamagedFilesAreToldApartAndNeverTouched) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal sana;
    sana.configurar_negocio();
    const QString ruta_sana = sana.db_path();
    QFile f(ruta_sana);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray buena = f.readAll();
    f.close();
    ASSERT_GT(buena.size(), 8192);

    QByteArray paginas_rotas = buena;  // header intact, the pages after it overwritten
    for (int i = 4096; i < paginas_rotas.size(); ++i) paginas_rotas[i] = static_cast<char>(0xA5);

    struct Caso {
        const char* nombre;
        std::optional<QByteArray> contenido;  // nullopt: no file
        EstadoArchivoBd esperado;
    };
    const Caso casos[] = {
        {"sin archivo", std::nullopt, EstadoArchivoBd::nuevo},
        {"cero bytes", QByteArray(), EstadoArchivoBd::nuevo},
        {"no es SQLite", QByteArray("hola, esto es texto\n"), EstadoArchivoBd::danado},
        {"cortado", buena.left(1000), EstadoArchivoBd::danado},
        {"cortado en el borde de una página", buena.left(8192), EstadoArchivoBd::danado},
        {"cabecera con tamaño de página imposible", QByteArray(buena).replace(16, 2, QByteArray("\x03\x00", 2)),
         EstadoArchivoBd::danado},
        {"páginas dañadas", paginas_rotas, EstadoArchivoBd::danado},
        {"sana", buena, EstadoArchivoBd::valido},
    };
    for (const auto& c : casos) {
        TiendaTemporal t;
        if (c.contenido) t.escribir("pos_database.db", *c.contenido);
        const RevisionBd r = revisar_archivo_bd(t.db_path());
        EXPECT_EQ(r.estado, c.esperado) << c.nombre;
        if (c.contenido) {
            QFile despues(t.db_path());
            ASSERT_TRUE(despues.open(QIODevice::ReadOnly));
            EXPECT_EQ(despues.readAll(), *c.contenido) << c.nombre << ": the check must not write";
        }
    }
}

// A till that starts while another holds the write lock (a long import, a closing) must
// not queue behind it: on a file already up to date the start-up steps only read.
TEST(PasosDeArranque, AnUpToDateFileIsOnlyReadWhileAnotherTillHoldsTheWriteLock) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    tienda.configurar_negocio();
    Db otra_caja(tienda.db_path());
    Transaccion importacion(otra_caja, Transaccion::Modo::inmediata);
    otra_caja.exec("INSERT INTO departamentos (nombre) VALUES ('Importando')");

    Db caja(tienda.db_path());
    testing::internal::CaptureStdout();
    ejecutar_pasos_arranque(caja, std::nullopt);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("Esperando la base de datos"), std::string::npos) << log;
    EXPECT_EQ(log.find("siguió bloqueada"), std::string::npos) << log;
    EXPECT_FALSE(caja.en_transaccion());
    importacion.commit();
}

TEST(Transacciones, AWriteNeedsAUnitOfWorkAndTheGuardRollsBack) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    db.query("SELECT 1");
    EXPECT_FALSE(db.en_transaccion());
    // A write with no unit open would commit by itself: a fault of the code, not of the data.
    EXPECT_THROW(db.exec("INSERT INTO departamentos (nombre) VALUES ('A')"), UsoIndebido);
    EXPECT_THROW(db.preparar("DELETE FROM departamentos").ejecutar(), UsoIndebido);
    EXPECT_FALSE(db.en_transaccion());
    {
        Transaccion tx(db);
        db.exec("INSERT INTO departamentos (nombre) VALUES ('A')");
        EXPECT_TRUE(db.en_transaccion());
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM departamentos").toInt(), 0);
    {
        Transaccion tx(db);
        db.exec("INSERT INTO departamentos (nombre) VALUES ('A')");
        tx.commit();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM departamentos").toInt(), 1);
    EXPECT_FALSE(db.en_transaccion());
    try {
        db.query("SELECT no_existe FROM departamentos");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.es_operacional());
    }
}

// A use case called from inside another: the inner guard is the outer unit's business.
TEST(Transacciones, AnInnerUnitNeitherCommitsNorRollsBackTheOuterOne) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    {
        Transaccion externa(db);
        db.exec("INSERT INTO departamentos (nombre) VALUES ('Externa')");
        {
            Transaccion interna(db, Transaccion::Modo::inmediata);
            db.exec("INSERT INTO departamentos (nombre) VALUES ('Confirmada adentro')");
            interna.commit();
        }
        EXPECT_TRUE(db.en_transaccion()) << "the inner commit must not end the outer unit";
        {
            Transaccion interna(db);
            db.exec("INSERT INTO departamentos (nombre) VALUES ('Deshecha adentro')");
        }
        EXPECT_TRUE(db.en_transaccion()) << "the inner rollback must not end the outer unit";
        // Another connection sees nothing until the outer unit commits.
        Db otra_caja(tienda.db_path());
        EXPECT_EQ(otra_caja.scalar("SELECT COUNT(*) FROM departamentos").toInt(), 0);
        externa.commit();
    }
    std::vector<QString> nombres;
    for (const Fila& f : db.query("SELECT nombre FROM departamentos ORDER BY nombre"))
        nombres.push_back(f[0].toString());
    EXPECT_EQ(nombres, (std::vector<QString>{"Confirmada adentro", "Externa"}));

    {
        Transaccion externa(db);
        db.exec("INSERT INTO departamentos (nombre) VALUES ('Nunca')");
        Transaccion interna(db);
        db.exec("INSERT INTO departamentos (nombre) VALUES ('Tampoco')");
        interna.commit();
    }  // the outer unit was not committed: nothing of it stays
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM departamentos").toInt(), 2);
    EXPECT_EQ(db.unidades_abiertas(), 0);
}

// When the engine undoes the whole unit by itself (a full disk, an I/O error; here a
// trigger that rolls back), nothing after it may commit on its own: not a write, not an
// inner unit, not the outer commit.
TEST(Transacciones, AfterTheEngineUndidTheUnitNothingCommitsOnItsOwn) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    Db& db = tienda.db();
    db.exec(
        "CREATE TRIGGER deshace BEFORE INSERT ON departamentos WHEN NEW.nombre = 'Deshacer' "
        "BEGIN SELECT RAISE(ROLLBACK, 'deshecha'); END");
    {
        Transaccion externa(db);
        db.exec("INSERT INTO departamentos (nombre) VALUES ('Antes')");
        EXPECT_THROW(db.exec("INSERT INTO departamentos (nombre) VALUES ('Deshacer')"), DbError);
        EXPECT_THROW(Transaccion interna(db), DbError);
        EXPECT_THROW(db.exec("INSERT INTO departamentos (nombre) VALUES ('Despues')"), DbError);
        EXPECT_THROW(externa.commit(), DbError);
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM departamentos").toInt(), 0);
    EXPECT_EQ(db.unidades_abiertas(), 0);
    escribir_sql(db, "INSERT INTO departamentos (nombre) VALUES ('Luego')");  // the connection works on
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM departamentos").toInt(), 1);
}

// Statements the storage layer refuses before they run: each would otherwise write
// something else than asked, or commit by itself.
TEST(Transacciones, MisusedStatementsAreRefusedBeforeTheyRun) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    struct Caso {
        const char* nombre;
        std::function<void()> hacer;
    } casos[] = {
        {"un parámetro de menos",
         [&] {
             Transaccion tx(db);
             db.exec("INSERT INTO departamentos (nombre, orden) VALUES (?, ?)", {"A"});
         }},
        {"un parámetro de más",
         [&] {
             Transaccion tx(db);
             db.exec("INSERT INTO departamentos (nombre) VALUES (?)", {"A", 2});
         }},
        {"dos sentencias en una",
         [&] {
             Transaccion tx(db);
             db.exec("INSERT INTO departamentos (nombre) VALUES ('A'); DELETE FROM articulos");
         }},
        {"WITH … INSERT sin unidad",
         [&] { db.exec("WITH n(x) AS (SELECT 'A') INSERT INTO departamentos (nombre) SELECT x FROM n"); }},
        {"INSERT … RETURNING leído sin unidad",
         [&] { db.scalar("INSERT INTO departamentos (nombre) VALUES ('A') RETURNING id"); }},
        {"comentario antes del DELETE sin unidad",
         [&] { db.exec("/* limpieza */ -- todo\nDELETE FROM departamentos"); }},
    };
    for (const Caso& c : casos) EXPECT_THROW(c.hacer(), UsoIndebido) << c.nombre;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM departamentos").toInt(), 0);
    EXPECT_FALSE(db.en_transaccion());
}

// A callback that reads while its own query is being read, with statements the cache has
// not seen yet: every statement stays its own, none is lent twice.
TEST(Transacciones, ReadingInsideAReadKeepsEachStatementApart) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    for (int i = 0; i < 5; ++i) escribir_sql(db, "INSERT INTO departamentos (nombre) VALUES (?)", {QString::number(i)});
    const QString todos = QStringLiteral("SELECT id, nombre FROM departamentos ORDER BY id");
    int filas = 0, internas = 0;
    db.recorrer(todos, {}, [&](const FilaLeida& fila) {
        ++filas;
        for (int k = 0; k < 300; ++k)  // more new texts than the cache keeps
            internas +=
                db.scalar(QStringLiteral("SELECT %1 + ? FROM departamentos WHERE id = ?").arg(k), {0, fila.entero(0)})
                    .toInt() >= 0;
        internas += static_cast<int>(db.query(todos).size());
    });
    EXPECT_EQ(filas, 5);
    EXPECT_EQ(internas, 5 * (300 + 5));
}

TEST(Transacciones, ConstraintFailuresNameWhatTheyHit) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    tienda.agregar_articulo("779001", "A-1", "Yerba", 100, 1);
    struct Caso {
        const char* sql;
        const char* tabla;
        const char* campo;
    } casos[] = {
        {"INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario) VALUES ('779001', 'B', 'x', 1)",
         "articulos", "codigo_barras"},
        {"INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario) VALUES ('779002', 'A-1', 'x', 1)",
         "articulos", "codigo"},
        {"INSERT INTO clientes (nombre, cuit) VALUES ('Uno', '20-1'), ('Dos', '20-1')", "clientes", "cuit"},
    };
    for (const Caso& c : casos) {
        Transaccion tx(db);
        try {
            db.exec(c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const DatoDuplicado& e) {
            EXPECT_EQ(e.tabla(), QString::fromUtf8(c.tabla)) << c.sql;
            EXPECT_EQ(e.campo(), QString::fromUtf8(c.campo)) << c.sql;
            EXPECT_TRUE(e.es_integridad());
        }
    }
    Transaccion tx(db);
    EXPECT_THROW(db.exec("INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe) "
                         "VALUES (424242, 1, 1, 1, 1)"),
                 DatoReferenciado);
}

TEST(Transacciones, ForeignKeysAreEnforcedOnTheProgramsConnection) {
    TiendaTemporal tienda;
    Db& db = tienda.db();
    EXPECT_THROW(escribir_sql(db, "INSERT INTO ventas (tipo_comprobante, cliente_id) VALUES ('TICKET FISCAL', 999)"),
                 DatoReferenciado);
}

// The layout's numbered steps, on this run's engine: each gives its change and its version in
// one unit; one that fails leaves nothing of itself and holds back the ones after it until a
// later start gives it whole; a step a database already has is not given again.
TEST(PasosDeEsquema, EachStepGivesItsChangeAndItsVersionTogetherOrNothing) {
    TiendaTemporal t;
    Db& db = t.db();
    const int inicial = version_de_esquema(db);
    ASSERT_GE(inicial, 6);
    std::vector<int> dados;
    bool falla = true;
    const std::vector<PasoEsquema> pasos = {
        {inicial + 1, "tabla nueva",
         [&](Db& d) {
             dados.push_back(1);
             d.exec("CREATE TABLE paso_prueba (id INTEGER PRIMARY KEY AUTOINCREMENT, nombre TEXT NOT NULL)");
         }},
        {inicial + 2, "columna y filas",
         [&](Db& d) {
             dados.push_back(2);
             d.exec("ALTER TABLE paso_prueba ADD COLUMN precio REAL NOT NULL DEFAULT 0.0");
             d.exec("INSERT INTO paso_prueba (nombre, precio) VALUES ('Yerba', 2500.5)");
             if (falla) d.exec("INSERT INTO tabla_que_no_existe (x) VALUES (1)");  // a disk that fills here
         }},
        {inicial + 3, "otra", [&](Db&) { dados.push_back(3); }},
    };

    EXPECT_FALSE(dar_pasos_de_esquema(db, pasos));
    EXPECT_EQ(dados, std::vector<int>({1, 2})) << "a step after a failed one waits for it";
    EXPECT_EQ(version_de_esquema(db), inicial + 1);
    EXPECT_FALSE(db.en_transaccion());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM paso_prueba").toInt(), 0) << "nothing of the failed step stays";

    falla = false;
    dados.clear();
    EXPECT_TRUE(dar_pasos_de_esquema(db, pasos));
    EXPECT_EQ(dados, std::vector<int>({2, 3})) << "only the steps above the version";
    EXPECT_EQ(version_de_esquema(db), inicial + 3);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT precio FROM paso_prueba WHERE nombre = 'Yerba'").toDouble(), 2500.5);

    dados.clear();
    EXPECT_TRUE(dar_pasos_de_esquema(db, pasos));
    EXPECT_TRUE(dados.empty());
}

// A step another till gave first (its version is recorded) is not given again here.
TEST(PasosDeEsquema, AStepGivenByAnotherTillMeanwhileIsNotGivenAgain) {
    TiendaTemporal t;
    Db& db = t.db();
    Db otra(t.db_path());
    const int siguiente = version_de_esquema(db) + 1;
    int veces = 0;
    const std::vector<PasoEsquema> pasos = {{siguiente, "contada", [&](Db& d) {
                                                 ++veces;
                                                 d.exec("CREATE TABLE contada (x INTEGER)");
                                             }}};
    ASSERT_TRUE(dar_pasos_de_esquema(otra, pasos));
    ASSERT_TRUE(dar_pasos_de_esquema(db, pasos));
    EXPECT_EQ(veces, 1);
    EXPECT_EQ(version_de_esquema(db), siguiente);
}
