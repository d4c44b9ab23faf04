// The server behind the same Db: a server out of reach, a connection lost while selling,
// and the lock that keeps two tills' writes apart.
#include "core/base/apertura.h"
#include "core/base/db.h"
#include "core/base/db_servidor.h"
#include "core/base/vigia_servidor.h"
#include "fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <signal.h>

using namespace pos;
using pos::test::TiendaTemporal;

TEST(Servidor, OutOfReachAtStartStopsTheProgramNamingItWithoutThePassword) {
    QTemporaryDir tienda;
    QFile ini(QDir(tienda.path()).filePath(NOMBRE_INI));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[database]\nurl = postgresql://caja:secreta@127.0.0.1:1/tienda\n");
    ini.close();
    try {
        abrir_tienda(AppPaths::desde(tienda.path()));
        FAIL() << "opened a shop on a server nobody runs";
    } catch (const FalloApertura& f) {
        const QString texto = QString::fromUtf8(f.what());
        EXPECT_EQ(f.titulo(), "Servidor de base de datos no disponible");
        EXPECT_TRUE(texto.contains("postgresql://caja@127.0.0.1:1/tienda")) << texto.toStdString();
        EXPECT_FALSE(texto.contains("secreta"));
    }
    EXPECT_FALSE(QFile::exists(QDir(tienda.path()).filePath(NOMBRE_DB))) << "never a local file instead";
}

TEST(Servidor, ALostConnectionRefusesTheUnitAndTheNextActionConnectsAgain) {
    if (!pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con un servidor de prueba";
    TiendaTemporal t;
    Db& caja = t.db();
    Db administrador(t.db_path());
    const auto cortar = [&] {
        const long long proceso = caja.scalar("SELECT pg_backend_pid()").toLongLong();
        EXPECT_TRUE(administrador.scalar("SELECT pg_terminate_backend(?)", {proceso}).toBool());
        return proceso;
    };
    const auto cuantos = [&](const char* nombre) {
        return administrador.scalar("SELECT COUNT(*) FROM departamentos WHERE nombre = ?", {QString::fromUtf8(nombre)})
            .toInt();
    };

    // Lost in the middle of a unit: refused, nothing of it stored.
    try {
        Transaccion tx(caja);
        caja.exec("INSERT INTO departamentos (nombre) VALUES ('Perdido')");
        cortar();
        caja.exec("INSERT INTO departamentos (nombre) VALUES ('Perdido también')");
        tx.commit();
        FAIL() << "a unit on a dropped connection was reported as saved";
    } catch (const DbError& e) {
        EXPECT_EQ(e.causa(), DbError::Causa::sin_conexion);
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Se perdió la conexión")) << e.what();
    }
    EXPECT_EQ(cuantos("Perdido"), 0);
    pos::test::escribir_sql(caja, "INSERT INTO departamentos (nombre) VALUES ('Después')");
    EXPECT_EQ(cuantos("Después"), 1);

    // Lost while idle (a server restarted overnight): the next unit connects again and is kept.
    const long long antes = cortar();
    pos::test::escribir_sql(caja, "INSERT INTO departamentos (nombre) VALUES ('A la mañana')");
    EXPECT_EQ(cuantos("A la mañana"), 1);
    EXPECT_NE(caja.scalar("SELECT pg_backend_pid()").toLongLong(), antes);
}

// A server that stops answering (frozen with SIGSTOP here: its process for this till) never
// holds the till for as long as it is frozen: a statement waits its time and the connection
// counts as lost. Frozen between units, the next unit is made on a new connection at once;
// frozen inside one, the unit fails as "sin conexión" and nothing of it is stored.
TEST(Servidor, AFrozenServerIsALostConnectionNotAHungTill) {
    if (!pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con un servidor de prueba";
    TiendaTemporal t;
    Db& caja = t.db();
    caja.fijar_espera_del_servidor(1500);
    const auto proceso = [&] { return static_cast<pid_t>(caja.scalar("SELECT pg_backend_pid()").toLongLong()); };
    const auto cuantos = [&](const char* nombre) {
        Db otra(t.db_path());
        return otra.scalar("SELECT COUNT(*) FROM departamentos WHERE nombre = ?", {QString::fromUtf8(nombre)}).toInt();
    };

    // Between units: the sale goes through on a new connection.
    const pid_t primero = proceso();
    if (::kill(primero, SIGSTOP) != 0) GTEST_SKIP() << "no se puede detener el proceso del servidor";
    QElapsedTimer reloj;
    reloj.start();
    pos::test::escribir_sql(caja, "INSERT INTO departamentos (nombre) VALUES ('Entre unidades')");
    EXPECT_LT(reloj.elapsed(), 10000) << "the till waited as long as the server was frozen";
    ::kill(primero, SIGCONT);
    EXPECT_EQ(cuantos("Entre unidades"), 1);
    EXPECT_NE(proceso(), primero);

    // Inside a unit: refused, nothing of it stored, and the next action connects again.
    try {
        Transaccion tx(caja);
        caja.exec("INSERT INTO departamentos (nombre) VALUES ('A medias')");
        const pid_t segundo = proceso();
        ::kill(segundo, SIGSTOP);
        reloj.restart();
        try {
            caja.exec("INSERT INTO departamentos (nombre) VALUES ('A medias también')");
        } catch (...) {
            ::kill(segundo, SIGCONT);
            throw;
        }
        ::kill(segundo, SIGCONT);
        tx.commit();
        ADD_FAILURE() << "a frozen server answered";
    } catch (const DbError& e) {
        EXPECT_EQ(e.causa(), DbError::Causa::sin_conexion) << e.what();
        EXPECT_LT(reloj.elapsed(), 10000);
    }
    EXPECT_EQ(cuantos("A medias"), 0);
    pos::test::escribir_sql(caja, "INSERT INTO departamentos (nombre) VALUES ('Otra vez')");
    EXPECT_EQ(cuantos("Otra vez"), 1);
}

// Frozen while confirming: the unit may be stored or not, and the till says exactly that
// (never "nothing was saved", which would have the cashier charge the sale twice).
TEST(Servidor, AConnectionLostAtTheCommitIsAnUncertainOutcome) {
    if (!pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con un servidor de prueba";
    TiendaTemporal t;
    Db& caja = t.db();
    caja.fijar_espera_del_servidor(1500);
    const auto proceso = static_cast<pid_t>(caja.scalar("SELECT pg_backend_pid()").toLongLong());
    try {
        Transaccion tx(caja);
        caja.exec("INSERT INTO departamentos (nombre) VALUES ('Al confirmar')");
        ::kill(proceso, SIGSTOP);
        tx.commit();
        ::kill(proceso, SIGCONT);
        FAIL() << "a frozen server confirmed the unit";
    } catch (const ResultadoIncierto& e) {
        ::kill(proceso, SIGCONT);
        const QString texto = texto_para_la_caja(e);
        EXPECT_TRUE(texto.contains("no se sabe si quedó guardado")) << texto.toStdString();
        EXPECT_FALSE(texto.contains("No se guardó nada")) << texto.toStdString();
    } catch (...) {
        ::kill(proceso, SIGCONT);
        throw;
    }
    pos::test::escribir_sql(caja, "INSERT INTO departamentos (nombre) VALUES ('Después')");
    EXPECT_EQ(caja.scalar("SELECT COUNT(*) FROM departamentos WHERE nombre = 'Después'").toInt(), 1);
}

TEST(Servidor, AUnitThatWritesWaitsForTheOtherTillsUnitToEnd) {
    if (!pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con un servidor de prueba";
    TiendaTemporal t;
    Db& primera = t.db();
    Db segunda(t.db_path());
    Transaccion tx(primera);
    primera.exec("INSERT INTO departamentos (nombre) VALUES ('Primera')");
    std::atomic<bool> termino{false};
    std::thread otra([&] {
        Transaccion suya(segunda, Transaccion::Modo::inmediata);
        // Reads after the wait: the first till's row is there.
        const int vistos = segunda.scalar("SELECT COUNT(*) FROM departamentos WHERE nombre = 'Primera'").toInt();
        segunda.exec("INSERT INTO departamentos (nombre) VALUES (?)", {QStringLiteral("Segunda %1").arg(vistos)});
        suya.commit();
        termino = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(termino) << "the second unit wrote while the first was open";
    tx.commit();
    otra.join();
    EXPECT_EQ(primera.scalar("SELECT COUNT(*) FROM departamentos WHERE nombre = 'Segunda 1'").toInt(), 1);
}

TEST(Servidor, AnInnerUnitUndoneKeepsTheOuterUnitsWriteLock) {
    if (!pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con un servidor de prueba";
    TiendaTemporal t;
    Db& caja = t.db();
    Db otra(t.db_path());
    const auto bloqueos = [&] {
        return otra.scalar("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND granted").toInt();
    };
    Transaccion tx(caja);
    {
        PasoAislado paso(caja);
        caja.exec("INSERT INTO departamentos (nombre) VALUES ('Adentro')");
    }  // undone: the savepoint took the lock with it
    caja.exec("INSERT INTO departamentos (nombre) VALUES ('Afuera')");
    EXPECT_EQ(bloqueos(), 1) << "the outer unit wrote without the shop's write lock";
    tx.commit();
    EXPECT_EQ(bloqueos(), 0);
    EXPECT_EQ(caja.scalar("SELECT COUNT(*) FROM departamentos WHERE nombre IN ('Adentro', 'Afuera')").toInt(), 1);
}

// The status bar's watch: a server frozen whole (its main process too, so no new connection
// is answered) is seen within a ping's time, and so is its return; a connection of the till
// found lost counts at once and asks again. An address nobody serves never answers.
TEST(Servidor, TheWatchSeesAServerOutOfReachAndItsReturn) {
    EXPECT_FALSE(servidor_responde(QStringLiteral("postgresql://caja@127.0.0.1:1/tienda"), 2));
    if (!pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con un servidor de prueba";
    std::unique_ptr<QCoreApplication> app;
    int argc = 1;
    char nombre[] = "core_tests";
    char* argv[] = {nombre, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    TiendaTemporal t;
    Db& caja = t.db();
    EXPECT_TRUE(servidor_responde(t.db_path(), 2));
    VigiaServidor vigia(caja, 60000);
    std::vector<bool> cambios;
    QObject::connect(&vigia, &VigiaServidor::cambio, [&](bool responde) { cambios.push_back(responde); });
    const auto esperar = [&](size_t cuantos) {
        QElapsedTimer reloj;
        reloj.start();
        while (cambios.size() < cuantos && reloj.elapsed() < 15000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return cambios.size() >= cuantos;
    };

    // The server's main process is the parent of this till's own.
    const long long proceso = caja.scalar("SELECT pg_backend_pid()").toLongLong();
    std::ifstream stat("/proc/" + std::to_string(proceso) + "/stat");
    std::string campo;
    for (int i = 0; i < 4 && stat >> campo; ++i) {
    }
    const pid_t principal = static_cast<pid_t>(std::stol(campo));
    if (::kill(principal, SIGSTOP) != 0) GTEST_SKIP() << "no se puede detener el servidor";
    struct Seguir {
        pid_t p;
        ~Seguir() { ::kill(p, SIGCONT); }
    } seguir{principal};
    vigia.revisar_ahora();
    ASSERT_TRUE(esperar(1));
    EXPECT_EQ(cambios, (std::vector<bool>{false}));
    EXPECT_FALSE(vigia.responde());
    ::kill(principal, SIGCONT);
    vigia.revisar_ahora();
    ASSERT_TRUE(esperar(2));
    EXPECT_EQ(cambios, (std::vector<bool>{false, true}));

    // The till's own connection dropped by the server: out of reach at once, then asked.
    Db administrador(t.db_path());
    {
        Transaccion tx(caja);
        administrador.scalar("SELECT pg_terminate_backend(?)", {caja.scalar("SELECT pg_backend_pid()")});
        EXPECT_THROW(caja.exec("INSERT INTO departamentos (nombre) VALUES ('Perdido')"), DbError);
    }
    EXPECT_TRUE(caja.conexion_perdida());
    ASSERT_TRUE(esperar(4));
    EXPECT_EQ(cambios, (std::vector<bool>{false, true, false, true}));
}
