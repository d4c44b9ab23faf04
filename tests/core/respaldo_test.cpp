#include "core/base/respaldo.h"
#include "core/base/db.h"
#include "core/base/registro_paginas.h"
#include "core/caja/caja.h"
#include "core/caja/movimientos_caja.h"
#include "core/catalogo/recuentos.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <set>
#include <thread>

using namespace pos;
using pos::test::TiendaTemporal;

namespace {

const QDateTime MANANA_15_MARZO(QDate(2024, 3, 15), QTime(9, 30, 5));

QStringList archivos(const QString& carpeta) { return QDir(carpeta).entryList(QDir::Files | QDir::Hidden); }

// Opens a copy on its own and says whether SQLite finds it sound.
QString integridad(const QString& ruta) {
    Db copia(ruta, false);
    return copia.scalar("PRAGMA integrity_check").toString();
}

// The drawer's movements and the parked sales are tables of the shop like every other: a
// register's cash movement and a parked sale to find in its copies.
void con_movimiento_y_venta_en_espera(TiendaTemporal& tienda) {
    const int ana = tienda.agregar_cajero("Ana", "1111", ROL_CAJERO);
    const int caja = abrir_caja(tienda.db(), ana, 1000.0);
    registrar_movimiento_caja(tienda.db(), caja, TipoMovimientoCaja::ingreso, 321.5, "Cambio del banco", ana, {});
    pos::test::escribir_sql(tienda.db(),
                            "INSERT INTO ventas_en_espera (terminal, en_espera, nombre, contenido) VALUES ('caja-1', "
                            "1, 'Señora del perro', '{}')");
}

// An open count with one line of article `articulo_id`, and a sale paid by card in 3 instalments.
void con_recuento_y_pago(TiendaTemporal& tienda, int articulo_id) {
    contar(tienda.db(), abrir_recuento(tienda.db(), AlcanceRecuento::todos), articulo_id, 37.5);
    pos::test::escribir_sql(tienda.db(), "INSERT INTO ventas (tipo_comprobante, total) VALUES ('TICKET', 9001)");
    pos::test::escribir_sql(tienda.db(),
                            "INSERT INTO pagos_venta (venta_id, medio_id, cuotas, importe, recargo, referencia) SELECT "
                            "(SELECT max(id) FROM ventas), id, 3, 9001, 818.27, 'CUPON 77' FROM medios_pago WHERE "
                            "tipo = 'credito'");
    // A promotion on the article, and what that sale saved with it on its line and its payment.
    pos::test::escribir_sql(tienda.db(),
                            "INSERT INTO detalle_ventas (venta_id, articulo_id, cantidad, precio_unitario, importe) "
                            "VALUES ((SELECT max(id) FROM ventas), ?, 2, 4500.5, 9001)",
                            {articulo_id});
    pos::test::escribir_sql(
        tienda.db(),
        "INSERT INTO promociones (nombre, tipo, alcance, cantidad, paga) VALUES ('2x1 Yerba', 'lleva_paga', "
        "'articulos', 2, 1)");
    pos::test::escribir_sql(tienda.db(),
                            "INSERT INTO promocion_articulos (promocion_id, articulo_id) SELECT max(id), ? "
                            "FROM promociones",
                            {articulo_id});
    pos::test::escribir_sql(
        tienda.db(),
        "INSERT INTO ahorros_venta (venta_id, detalle_id, pago_id, promocion_id, nombre, ahorro) SELECT "
        "(SELECT max(id) FROM ventas), (SELECT max(id) FROM detalle_ventas), (SELECT max(id) FROM pagos_venta), "
        "max(id), '2x1 Yerba', 450.5 FROM promociones");
}

}  // namespace

TEST(Respaldo, NamedByDateThenDateAndTimeNeverOverwriting) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    tienda.configurar_negocio("Kiosco Luz");
    QTemporaryDir destino;
    const QString primero = hacer_respaldo(tienda.db(), destino.path(), MANANA_15_MARZO);
    const QString segundo = hacer_respaldo(tienda.db(), destino.path(), MANANA_15_MARZO.addSecs(3600));
    const QString tercero = hacer_respaldo(tienda.db(), destino.path(), MANANA_15_MARZO.addSecs(3600));
    EXPECT_EQ(QFileInfo(primero).fileName(), "pos_backup_20240315.db");
    EXPECT_EQ(QFileInfo(segundo).fileName(), "pos_backup_20240315_103005.db");
    EXPECT_EQ(QFileInfo(tercero).fileName(), "pos_backup_20240315_103005_2.db");
    EXPECT_EQ(archivos(destino.path()), QStringList({"pos_backup_20240315.db", "pos_backup_20240315_103005.db",
                                                     "pos_backup_20240315_103005_2.db"}));
    for (const QString& r : {primero, segundo, tercero}) {
        EXPECT_EQ(integridad(r), "ok");
        Db copia(r, false);
        EXPECT_EQ(copia.scalar("SELECT valor FROM configuracion WHERE clave = 'nombre_negocio'").toString(),
                  "Kiosco Luz");
    }
    EXPECT_EQ(QFileInfo(ruta_respaldo(destino.path(), MANANA_15_MARZO.addDays(1))).fileName(),
              "pos_backup_20240316.db");
}

TEST(Respaldo, TakenWhileAnotherTillIsWritingHoldsWhatWasCommitted) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    tienda.agregar_articulo("779001", "A1", "Yerba 1 kg", 4500, 12);
    Db otra_caja(tienda.db_path());
    Transaccion venta(otra_caja, Transaccion::Modo::inmediata);
    otra_caja.exec("INSERT INTO articulos (codigo, descripcion, precio_unitario) VALUES ('A2', 'A medio vender', 1)");
    otra_caja.exec("UPDATE articulos SET stock = 0 WHERE codigo = 'A1'");

    QTemporaryDir destino;
    const QString ruta = hacer_respaldo(tienda.db(), destino.path(), MANANA_15_MARZO);
    venta.commit();

    EXPECT_EQ(integridad(ruta), "ok");
    Db copia(ruta, false);
    EXPECT_EQ(copia.scalar("SELECT COUNT(*) FROM articulos").toInt(), 1);
    EXPECT_EQ(copia.scalar("SELECT stock FROM articulos WHERE codigo = 'A1'").toDouble(), 12.0);
    EXPECT_FALSE(tienda.db().en_transaccion());
}

TEST(Respaldo, AFailedCopyReportsWhyAndLeavesNothingBehind) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    // Enough rows that the copy spans many pages.
    Db& db = tienda.db();
    Transaccion carga(db);
    for (int i = 0; i < 3000; ++i) {
        db.exec("INSERT INTO articulos (codigo, descripcion, precio_unitario) VALUES (?, ?, 1)",
                {QString::number(i), QString(60, QChar('x' - i % 20))});
    }
    carga.commit();

    struct Caso {
        const char* nombre;
        std::function<QString(const QString& carpeta)> preparar;  // returns the folder to use
        std::function<void()> deshacer;
    };
    rlimit limite_original{};
    getrlimit(RLIMIT_FSIZE, &limite_original);
    const Caso casos[] = {
        {"carpeta inexistente", [](const QString& c) { return c + "/no/existe"; }, [] {}},
        {"ruta que es un archivo",
         [](const QString& c) {
             QFile f(c + "/un_archivo");
             f.open(QIODevice::WriteOnly);
             return f.fileName();
         },
         [] {}},
        {"carpeta sin permiso de escritura",
         [](const QString& c) {
             QFile::setPermissions(c, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return c;
         },
         [] {}},
        // The disk fills up half-way through the copy: the partial file must go.
        {"disco lleno a mitad de la copia",
         [&](const QString& c) {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit chico = limite_original;
             chico.rlim_cur = 64 * 1024;
             setrlimit(RLIMIT_FSIZE, &chico);
             return c;
         },
         [&] { setrlimit(RLIMIT_FSIZE, &limite_original); }},
    };
    for (const auto& c : casos) {
        if (QString(c.nombre) == "carpeta sin permiso de escritura" && geteuid() == 0) continue;  // root writes anyway
        QTemporaryDir destino;
        const QString carpeta = c.preparar(destino.path());
        const QStringList antes = archivos(destino.path());
        try {
            hacer_respaldo(db, carpeta, MANANA_15_MARZO);
            ADD_FAILURE() << c.nombre << ": the copy did not fail";
        } catch (const std::exception& e) {
            EXPECT_STRNE(e.what(), "") << c.nombre;
        }
        c.deshacer();
        QFile::setPermissions(destino.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(archivos(destino.path()), antes) << c.nombre;
        EXPECT_FALSE(db.en_transaccion()) << c.nombre;
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM articulos").toInt(), 3000);
}

// Two tills backing up into one folder at the same second: each copy has its own temporary
// name, both end whole and sound under their own final names.
TEST(Respaldo, TwoBackupsAtOnceNeverShareOrDeleteACopy) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    tienda.configurar_negocio("Kiosco Luz");
    Transaccion carga(tienda.db());
    for (int i = 0; i < 2000; ++i) {
        tienda.db().exec("INSERT INTO articulos (codigo, descripcion, precio_unitario) VALUES (?, ?, 1)",
                         {QString::number(i), QString(80, QChar('a' + i % 20))});
    }
    carga.commit();
    QTemporaryDir destino;
    QString rutas[2];
    QString errores[2];
    std::thread cajas[2];
    for (int k = 0; k < 2; ++k) {
        cajas[k] = std::thread([&, k] {
            try {
                Db propia(tienda.db_path());
                rutas[k] = hacer_respaldo(propia, destino.path(), MANANA_15_MARZO);
            } catch (const std::exception& e) {
                errores[k] = QString::fromUtf8(e.what());
            }
        });
    }
    for (auto& c : cajas) c.join();
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(errores[k].isEmpty()) << errores[k].toStdString();
        EXPECT_EQ(integridad(rutas[k]), "ok");
        Db copia(rutas[k], false);
        EXPECT_EQ(copia.scalar("SELECT COUNT(*) FROM articulos").toInt(), 2000);
    }
    EXPECT_NE(rutas[0], rutas[1]);
    EXPECT_EQ(archivos(destino.path()).size(), 2);  // no temporary copy left
}

// A connection writing all the while, each unit the same new value into the first and the
// last row of a table some 10 MB long (so that the copy reads them in different holds): the
// program's own connections leave a trace of the pages they write, and the copy is made while
// they write; a writer that leaves none (another program on the file) can never give a copy
// of two moments: it is of one moment, or refused.
TEST(Respaldo, ACopyWhileAnotherConnectionWritesIsOfOneMomentOrNone) {
    SOLO_EN_ARCHIVO();
    struct Caso {
        const char* nombre;
        bool deja_rastro;    // the writer is one of the program's connections
        bool deshace_luego;  // after each of its commits, a connection of the program rolls back a unit
                             // that had already written pages (page 1 among them)
        bool por_enlace;     // the shop's file is reached through a symbolic link
    };
    const Caso casos[] = {
        {"del programa", true, false, false},
        {"de otro programa", false, false, false},
        {"de otro programa, y el programa deshace", false, true, false},
        {"del programa, por un enlace", true, false, true},
    };
    for (const Caso& caso : casos) {
        TiendaTemporal tienda;
        tienda.configurar_negocio();
        tienda.db().exec_script(
            "CREATE TABLE par (id INTEGER PRIMARY KEY, v INTEGER, relleno BLOB); INSERT INTO par (v, relleno) "
            "SELECT 0, randomblob(3000) FROM (WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
            "WHERE i < 3000) SELECT i FROM c); CREATE TABLE lastre (x BLOB)");
        const QString enlace = tienda.dir() + QStringLiteral("/enlace.db");
        ASSERT_TRUE(QFile::link(tienda.db_path(), enlace));
        std::atomic<bool> seguir{true};
        std::atomic<int> escrituras{0};
        std::thread escritor([&] {
            const QByteArray ruta = QFile::encodeName(caso.por_enlace ? enlace : tienda.db_path());
            sqlite3* h = nullptr;
            sqlite3_open_v2(ruta.constData(), &h, SQLITE_OPEN_READWRITE, caso.deja_rastro ? "tolvane" : nullptr);
            sqlite3_busy_timeout(h, 15000);
            sqlite3* deshace = nullptr;
            sqlite3_open_v2(ruta.constData(), &deshace, SQLITE_OPEN_READWRITE, "tolvane");
            sqlite3_busy_timeout(deshace, 15000);
            sqlite3_exec(deshace, "PRAGMA cache_size = 5", nullptr, nullptr, nullptr);
            while (seguir) {
                if (sqlite3_exec(h, "BEGIN IMMEDIATE; UPDATE par SET v = v + 1 WHERE id IN (1, 3000); COMMIT", nullptr,
                                 nullptr, nullptr) == SQLITE_OK)
                    ++escrituras;
                else sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
                if (caso.deshace_luego) {
                    sqlite3_exec(deshace,
                                 "BEGIN IMMEDIATE; INSERT INTO lastre SELECT randomblob(3000) FROM (WITH RECURSIVE "
                                 "c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 40) SELECT i FROM c)",
                                 nullptr, nullptr, nullptr);
                    sqlite3_exec(deshace, "ROLLBACK", nullptr, nullptr, nullptr);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            sqlite3_close_v2(deshace);
            sqlite3_close_v2(h);
        });
        while (escrituras < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QTemporaryDir destino;
        QString copia, error;
        try {
            Db por_enlace(enlace);
            copia = hacer_respaldo(caso.por_enlace ? por_enlace : tienda.db(), destino.path());
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        const int durante = escrituras;
        seguir = false;
        escritor.join();
        if (caso.deja_rastro) {
            EXPECT_TRUE(error.isEmpty()) << caso.nombre << ": " << error.toStdString();
            EXPECT_GT(durante, 3) << caso.nombre;  // it wrote while the copy was made
        }
        if (!copia.isEmpty()) {
            EXPECT_EQ(integridad(copia), "ok") << caso.nombre;
            Db c(copia, false);
            EXPECT_EQ(c.scalar("SELECT COUNT(DISTINCT v) FROM par WHERE id IN (1, 3000)").toInt(), 1) << caso.nombre;
        }
        EXPECT_EQ(QDir(tienda.dir()).entryList({"*-cambios*"}, QDir::Files), QStringList()) << caso.nombre;
    }
}

// A line of the log carries a change counter only for a unit that committed: a unit rolled back
// after it had written pages (page 1 among them) restores the counter it found, which is no commit.
TEST(RegistroDePaginas, OnlyAUnitThatCommitsLogsAChangeCounter) {
    SOLO_EN_ARCHIVO();
    struct Caso {
        const char* fin;
        bool confirma;
    };
    for (const Caso& caso : {Caso{"COMMIT", true}, Caso{"ROLLBACK", false}}) {
        TiendaTemporal tienda;
        tienda.db().exec_script("CREATE TABLE lastre (x BLOB)");
        auto contador_del_archivo = [&] {
            QFile f(tienda.db_path());
            f.open(QIODevice::ReadOnly);
            const QByteArray h = f.read(28);
            return (uint32_t(uint8_t(h[24])) << 24) | (uint32_t(uint8_t(h[25])) << 16) |
                   (uint32_t(uint8_t(h[26])) << 8) | uint32_t(uint8_t(h[27]));
        };
        const uint32_t antes = contador_del_archivo();
        const QString registro = ruta_registro_de_cambios(tienda.db_path());
        ASSERT_TRUE(QFile(registro).open(QIODevice::WriteOnly));
        sqlite3* h = nullptr;
        sqlite3_open_v2(QFile::encodeName(tienda.db_path()).constData(), &h, SQLITE_OPEN_READWRITE, vfs_con_registro());
        sqlite3_exec(h, "PRAGMA cache_size = 5", nullptr, nullptr, nullptr);
        sqlite3_exec(h,
                     "BEGIN IMMEDIATE; INSERT INTO lastre SELECT randomblob(3000) FROM (WITH RECURSIVE c(i) AS "
                     "(SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 40) SELECT i FROM c)",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(h, caso.fin, nullptr, nullptr, nullptr);
        sqlite3_close_v2(h);
        qint64 desde = 0;
        std::set<uint32_t> paginas, contadores;
        ASSERT_TRUE(leer_registro_de_cambios(registro, desde, paginas, contadores)) << caso.fin;
        EXPECT_FALSE(paginas.empty()) << caso.fin;  // it did write pages
        EXPECT_EQ(contadores, caso.confirma ? std::set<uint32_t>{antes + 1} : std::set<uint32_t>{}) << caso.fin;
        EXPECT_EQ(contador_del_archivo(), caso.confirma ? antes + 1 : antes) << caso.fin;
        QFile::remove(registro);
    }
}

// While a backup runs the tills log their pages beside the file. A killed backup's mark (no
// process holds it) and its log go with the next backup; those of a backup still running stay.
TEST(Respaldo, TheLogOfAKilledBackupGoesButNotThatOfOneRunning) {
    SOLO_EN_ARCHIVO();
    for (const bool otra_en_curso : {false, true}) {
        TiendaTemporal tienda;
        tienda.configurar_negocio();
        const QString registro = tienda.db_path() + "-cambios";
        const QString marca = registro + ".otra";
        for (const QString& ruta : {registro, marca}) QFile(ruta).open(QIODevice::WriteOnly);
        const int fd = ::open(QFile::encodeName(marca).constData(), O_RDWR);
        if (otra_en_curso) {
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        QTemporaryDir destino;
        EXPECT_NO_THROW(hacer_respaldo(tienda.db(), destino.path()));
        EXPECT_EQ(QFile::exists(registro), otra_en_curso);
        EXPECT_EQ(QFile::exists(marca), otra_en_curso);
        ::close(fd);
    }
}

// A copy left half-way by a killed backup goes with the next backup, whatever the date in
// its name; one that another backup is still writing (SQLite's lock on it) stays.
TEST(Respaldo, CopiesLeftByAKilledBackupAreRemovedButNotOneStillBeingWritten) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    tienda.configurar_negocio();
    QTemporaryDir destino;
    const QString abandonada = QDir(destino.path()).filePath("pos_backup_20200101.db.parcial");
    const QString abandonada_otra = QDir(destino.path()).filePath("pos_backup_b7e1.parcial");
    const QString recien_creada = QDir(destino.path()).filePath("pos_backup_recien.parcial");
    const QDateTime hace_dos_minutos = QDateTime::currentDateTime().addSecs(-120);
    for (const QString& ruta : {abandonada, abandonada_otra, recien_creada}) {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (ruta == abandonada_otra) f.write("SQLite format 3");
        f.flush();
        // Just created by another backup (before its first page): left alone.
        if (ruta != recien_creada) {
            ASSERT_TRUE(f.setFileTime(hace_dos_minutos, QFileDevice::FileModificationTime));
        }
    }
    const QString en_uso = QDir(destino.path()).filePath("pos_backup_en_curso.parcial");
    Db escribiendo(en_uso, false);
    escribiendo.exec_script("CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);");
    {
        QFile f(en_uso);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(hace_dos_minutos, QFileDevice::FileModificationTime));
    }

    const QString ruta = hacer_respaldo(tienda.db(), destino.path(), MANANA_15_MARZO);
    EXPECT_EQ(archivos(destino.path()),
              QStringList({"pos_backup_20240315.db", "pos_backup_en_curso.parcial",
                           "pos_backup_en_curso.parcial-journal", "pos_backup_recien.parcial"}));
    EXPECT_EQ(integridad(ruta), "ok");
    escribiendo.exec_script("ROLLBACK");
}

// The check opens a copy read-only: a missing copy is never created and passed as an
// empty database, and a database that is not the shop's is no backup of it.
TEST(Respaldo, TheCheckRefusesWhatIsNoCopyOfTheShop) {
    SOLO_EN_ARCHIVO();
    TiendaTemporal tienda;
    tienda.configurar_negocio();
    con_movimiento_y_venta_en_espera(tienda);
    con_recuento_y_pago(tienda, tienda.agregar_articulo("779", "A", "Yerba", 10, 5));  // its stock opens its history
    QTemporaryDir dir;
    const QString buena = hacer_respaldo(tienda.db(), dir.path(), MANANA_15_MARZO);
    {
        Db copia(buena, false);
        EXPECT_EQ(copia.scalar("SELECT motivo FROM movimientos_caja").toString(), "Cambio del banco");
        EXPECT_EQ(copia.scalar("SELECT nombre FROM ventas_en_espera").toString(), "Señora del perro");
        // The trail, the stock's history, the count and the payments are in the copy as in the
        // shop (the trail's line of the backup itself is written after the copy).
        for (const char* tabla :
             {"auditoria", "movimientos_stock", "recuentos", "recuento_lineas", "medios_pago", "planes_cuotas",
              "pagos_venta", "promociones", "promocion_articulos", "ahorros_venta"}) {
            const QString cuenta =
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                    .arg(tabla, QLatin1String(QByteArray(tabla) == "auditoria" ? "accion <> 'respaldo'" : "1 = 1"));
            EXPECT_GT(copia.scalar(cuenta).toInt(), 0) << tabla;
            EXPECT_EQ(copia.scalar(cuenta).toInt(), tienda.db().scalar(cuenta).toInt()) << tabla;
        }
    }
    const QString ajena = QDir(dir.path()).filePath("ajena.db");
    {
        Db otra(ajena, false);
        otra.exec_script("CREATE TABLE agenda (nombre TEXT); INSERT INTO agenda VALUES ('x');");
    }
    const QString vacia = QDir(dir.path()).filePath("vacia.db");
    QFile(vacia).open(QIODevice::WriteOnly);
    const QString texto = QDir(dir.path()).filePath("texto.db");
    {
        QFile f(texto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    // A copy of the shop without one of the tables of its layout (one added late to it).
    const QString sin_movimientos = QDir(dir.path()).filePath("sin_movimientos.db");
    ASSERT_TRUE(QFile::copy(buena, sin_movimientos));
    {
        Db copia(sin_movimientos, false);
        copia.exec_script("DROP TABLE movimientos_caja");
    }
    // Likewise without each table this version added.
    std::vector<std::pair<QString, QString>> sin_las_nuevas;
    for (const char* tabla :
         {"auditoria", "movimientos_stock", "contexto_stock", "recuentos", "recuento_lineas", "medios_pago",
          "planes_cuotas", "pagos_venta", "ahorros_venta", "promocion_articulos", "promociones"}) {
        const QString ruta = QDir(dir.path()).filePath(QStringLiteral("sin_%1.db").arg(tabla));
        ASSERT_TRUE(QFile::copy(buena, ruta));
        Db copia(ruta, false);
        copia.exec_script(QStringLiteral("DROP TABLE %1").arg(tabla));
        sin_las_nuevas.emplace_back(ruta, QStringLiteral("la copia no tiene la tabla %1 del negocio").arg(tabla));
    }
    for (const auto& [ruta, motivo] : sin_las_nuevas) {
        try {
            verificar_respaldo(ruta);
            ADD_FAILURE() << motivo.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(motivo)) << e.what();
        }
    }
    const std::pair<QString, const char*> casos[] = {
        {QDir(dir.path()).filePath("no_existe.db"), "la copia quedó vacía"},
        {sin_movimientos, "la copia no tiene la tabla movimientos_caja del negocio"},
        {vacia, "la copia quedó vacía"},
        {ajena, "la copia no tiene la tabla articulos del negocio"},
        {texto, "la copia no se pudo leer"},
    };
    for (const auto& [ruta, motivo] : casos) {
        try {
            verificar_respaldo(ruta);
            ADD_FAILURE() << motivo;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QString::fromUtf8(motivo))) << e.what();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("no_existe.db")));
    EXPECT_NO_THROW(verificar_respaldo(buena));
}

// On a server the copy is pg_dump's archive of what was committed when it began, while
// another till's sale is still open; pg_restore reads the archive back.
TEST(RespaldoEnServidor, PgDumpArchiveOfWhatWasCommitted) {
    if (!pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con la base en un servidor";
    TiendaTemporal tienda;
    const int yerba = tienda.agregar_articulo("779001", "A1", "Yerba 1 kg", 4500, 12);
    con_recuento_y_pago(tienda, yerba);
    con_movimiento_y_venta_en_espera(tienda);
    Db otra_caja(tienda.db_path());
    Transaccion venta(otra_caja, Transaccion::Modo::inmediata);
    otra_caja.exec("INSERT INTO articulos (codigo, descripcion, precio_unitario) VALUES ('A2', 'A medio vender', 1)");

    QTemporaryDir destino;
    ASSERT_TRUE(hay_base_para_respaldar(tienda.db()));
    const QString ruta = hacer_respaldo(tienda.db(), destino.path(), MANANA_15_MARZO);
    venta.commit();
    EXPECT_EQ(QFileInfo(ruta).fileName(), "pos_backup_20240315.dump");
    EXPECT_EQ(QDir(destino.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    QProcess datos;
    datos.start("pg_restore", {"--data-only", "--table=articulos", "--file=-", ruta});
    ASSERT_TRUE(datos.waitForFinished(60000));
    ASSERT_EQ(datos.exitCode(), 0) << datos.readAllStandardError().toStdString();
    const QByteArray copia = datos.readAllStandardOutput();
    EXPECT_TRUE(copia.contains("Yerba 1 kg")) << copia.toStdString();
    EXPECT_FALSE(copia.contains("A medio vender"));
    for (const auto& [tabla, dato] :
         {std::pair{"movimientos_caja", "Cambio del banco"}, std::pair{"ventas_en_espera", "Señora del perro"},
          std::pair{"movimientos_stock", "saldo_inicial"}, std::pair{"recuentos", "Todos los artículos"},
          std::pair{"recuento_lineas", "37.5"}, std::pair{"medios_pago", "Transferencia"},
          std::pair{"planes_cuotas", "18"}, std::pair{"pagos_venta", "CUPON 77"}, std::pair{"promociones", "2x1 Yerba"},
          std::pair{"ahorros_venta", "450.5"}}) {
        QProcess otra;
        otra.start("pg_restore", {"--data-only", QStringLiteral("--table=%1").arg(tabla), "--file=-", ruta});
        ASSERT_TRUE(otra.waitForFinished(60000));
        ASSERT_EQ(otra.exitCode(), 0) << otra.readAllStandardError().toStdString();
        const QString salida = QString::fromUtf8(otra.readAllStandardOutput());
        EXPECT_TRUE(salida.contains(QString::fromUtf8(dato))) << tabla << salida.toStdString();
    }
    // The promotion's article: a row of two ids, the article's last.
    QProcess articulos;
    articulos.start("pg_restore", {"--data-only", "--table=promocion_articulos", "--file=-", ruta});
    ASSERT_TRUE(articulos.waitForFinished(60000));
    ASSERT_EQ(articulos.exitCode(), 0) << articulos.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(articulos.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("\\n[0-9]+\\t%1\\n").arg(yerba))));
}
