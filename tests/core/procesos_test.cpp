// Several tills on one database (a file, or a server when the suite runs on one), as real
// processes: the locking that keeps sales whole and numbers unique is the engine's, across
// processes, so threads alone would not prove it.
#include "core/base/db.h"
#include "core/base/respaldo.h"
#include "core/caja/caja.h"
#include "core/catalogo/csv_import.h"
#include "fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace pos;
using pos::test::TiendaTemporal;

namespace {

void escribir_sql_en(TiendaTemporal& tienda, const char* sql, int id) {
    pos::test::escribir_sql(tienda.db(), QString::fromUtf8(sql), {id});
}

struct Tiendas : ::testing::Test {
    TiendaTemporal tienda;
    int caja = 0;
    void SetUp() override {
        tienda.agregar_articulo("1", "A", "Agua", 10.0, 100000.0, 0, 0, 6.0);
        caja = abrir_caja(tienda.db(), tienda.agregar_cajero("Ana", "1111", ROL_CAJERO), 0.0);
    }
    QProcess* till(const QStringList& args) {
        auto* p = new QProcess;
        p->setProgram(QStringLiteral(PRUEBA_CAJA_BIN));
        p->setArguments(args);
        p->start();
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    QStringList vender(int n) { return {"vender", tienda.db_path(), QString::number(n), QString::number(caja)}; }
    int escalar(const char* sql) { return tienda.db().scalar(QString::fromUtf8(sql)).toInt(); }
    // Three tills selling every 20 ms from processes of their own until `fin` exists, each
    // already past its first sales.
    std::vector<std::unique_ptr<QProcess>> tres_cajas_vendiendo(const QString& fin) {
        std::vector<std::unique_ptr<QProcess>> cajas;
        for (int i = 0; i < 3; ++i)
            cajas.emplace_back(till({"vender-hasta", tienda.db_path(), QString::number(caja), "20", fin}));
        for (auto& p : cajas) {
            for (int i = 0; i < 100 && !p->readAllStandardOutput().contains("vendida 2"); ++i) p->waitForReadyRead(100);
        }
        return cajas;
    }
    // Stops them and checks that none failed and no sale took a second.
    void ninguna_espero(std::vector<std::unique_ptr<QProcess>>& cajas, const QString& fin, qint64 duracion) {
        QFile(fin).open(QIODevice::WriteOnly);
        for (auto& p : cajas) {
            ASSERT_TRUE(p->waitForFinished(60000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            const QString salida = QString::fromUtf8(p->readAllStandardOutput());
            const auto m = QRegularExpression("espera_maxima_ms (\\d+)").match(salida);
            ASSERT_TRUE(m.hasMatch()) << salida.toStdString();
            EXPECT_LT(m.captured(1).toInt(), 1000) << "el trabajo de atrás duró " << duracion << " ms";
        }
    }
    // Every recorded sale is whole: one line, the stock moved by exactly the lines.
    void ventas_enteras() {
        if (!pos::test::en_servidor_de_prueba()) {
            EXPECT_EQ(tienda.db().scalar("PRAGMA integrity_check").toString(), "ok");
        }
        EXPECT_EQ(escalar("SELECT COUNT(*) FROM ventas v WHERE (SELECT COUNT(*) FROM detalle_ventas d "
                          "WHERE d.venta_id = v.id) <> 1"),
                  0);
        const double vendido = tienda.db().scalar("SELECT COALESCE(SUM(cantidad), 0) FROM detalle_ventas").toDouble();
        EXPECT_DOUBLE_EQ(tienda.db().scalar("SELECT stock FROM articulos WHERE codigo = 'A'").toDouble(),
                         100000.0 - vendido);
    }
};

}  // namespace

TEST_F(Tiendas, FourProcessesSellingAtOnceLoseNothingAndNeverRepeatANumber) {
    constexpr int N = 60;
    constexpr int CAJAS = 4;
    std::vector<std::unique_ptr<QProcess>> cajas;
    for (int i = 0; i < CAJAS; ++i) cajas.emplace_back(till(vender(N)));
    for (auto& p : cajas) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        EXPECT_TRUE(p->readAllStandardOutput().contains(QByteArray("vendidas ") + QByteArray::number(N)));
    }
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ventas"), CAJAS * N);
    EXPECT_EQ(escalar("SELECT COUNT(DISTINCT nro_comprobante) FROM ventas"), CAJAS * N);
    EXPECT_DOUBLE_EQ(tienda.db().scalar("SELECT SUM(total) FROM ventas").toDouble(), CAJAS * N * 10.0);
    ventas_enteras();
}

TEST_F(Tiendas, ATillKilledWhileRecordingLeavesOnlyWholeSales) {
    std::unique_ptr<QProcess> p(till(vender(100000)));
    // Let it record for a while, then pull the plug mid-sale.
    for (int i = 0; i < 200 && !p->readAllStandardOutput().contains("vendida 40"); ++i) p->waitForReadyRead(100);
    ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
    ASSERT_TRUE(p->waitForFinished(10000));
    EXPECT_GT(escalar("SELECT COUNT(*) FROM ventas"), 0);
    ventas_enteras();
}

TEST_F(Tiendas, ARegisterClosedByAnotherTillTakesNoMoreSalesAndClosesOnce) {
    std::unique_ptr<QProcess> vendedor(till(vender(400)));
    for (int i = 0; i < 100 && !vendedor->readAllStandardOutput().contains("vendida 10"); ++i)
        vendedor->waitForReadyRead(100);
    std::unique_ptr<QProcess> c1(till({"cerrar", tienda.db_path(), QString::number(caja)}));
    std::unique_ptr<QProcess> c2(till({"cerrar", tienda.db_path(), QString::number(caja)}));
    ASSERT_TRUE(c1->waitForFinished(60000));
    ASSERT_TRUE(c2->waitForFinished(60000));
    ASSERT_TRUE(vendedor->waitForFinished(120000));
    const QString salidas = QString::fromUtf8(c1->readAllStandardOutput() + c2->readAllStandardOutput());
    EXPECT_EQ(salidas.count(QRegularExpression("^cerrada$", QRegularExpression::MultilineOption)), 1)
        << salidas.toStdString();
    EXPECT_EQ(salidas.count("rechazo: La caja #"), 1) << salidas.toStdString();
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM cierres_caja"), 1);
    // The Z counted exactly the sales of the register: none landed after the closing.
    EXPECT_EQ(tienda.db().scalar("SELECT cant_tickets FROM cierres_caja").toInt(),
              escalar("SELECT COUNT(*) FROM ventas WHERE caja_id IS NOT NULL"));
    ventas_enteras();
}

// Two tills taking back units of the same sale at once: the check of what is left and
// the credit note are one immediate unit of work, so together they give back exactly
// what was sold, and every note has its own number.
TEST_F(Tiendas, TwoProcessesReturningTheSameSaleGiveBackAtMostWhatWasSold) {
    std::unique_ptr<QProcess> venta(till(vender(1)));
    ASSERT_TRUE(venta->waitForFinished(60000));
    const int venta_id = escalar("SELECT MAX(id) FROM ventas");
    escribir_sql_en(tienda, "UPDATE detalle_ventas SET cantidad = 20, importe = 200 WHERE venta_id = ?", venta_id);
    escribir_sql_en(tienda, "UPDATE ventas SET subtotal = 200, total = 200, pago_efectivo = 200 WHERE id = ?",
                    venta_id);
    const QStringList devolver = {"devolver", tienda.db_path(), QString::number(venta_id), "15", QString::number(caja)};
    std::unique_ptr<QProcess> a(till(devolver)), b(till(devolver));
    ASSERT_TRUE(a->waitForFinished(120000));
    ASSERT_TRUE(b->waitForFinished(120000));
    EXPECT_EQ(a->exitCode(), 0) << a->readAllStandardError().toStdString();
    EXPECT_EQ(b->exitCode(), 0) << b->readAllStandardError().toStdString();
    const QString salida = QString::fromUtf8(a->readAllStandardOutput() + b->readAllStandardOutput());
    int devueltas = 0, rechazadas = 0;
    for (const auto& m : QRegularExpression("devueltas (\\d+) rechazadas (\\d+)").globalMatch(salida)) {
        devueltas += m.captured(1).toInt();
        rechazadas += m.captured(2).toInt();
    }
    EXPECT_EQ(devueltas, 20);
    EXPECT_EQ(rechazadas, 10);
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM ventas WHERE venta_origen_id IS NOT NULL"), 20);
    EXPECT_EQ(escalar("SELECT COUNT(DISTINCT nro_comprobante) FROM ventas WHERE venta_origen_id IS NOT NULL"), 20);
    EXPECT_EQ(escalar("SELECT -SUM(cantidad) FROM detalle_ventas WHERE linea_origen_id IS NOT NULL"), 20);
    EXPECT_EQ(escalar("SELECT -SUM(total) FROM ventas WHERE venta_origen_id IS NOT NULL"), 200);
}

// Other tills keep selling while the back office imports a long list: the import writes in
// short units, so no sale waits for the whole file. On the file a trigger makes each article's
// write slow, as a loaded disk or a slow share does; on a server each row is already a round trip.
TEST_F(Tiendas, AnImportWritesBetweenTheSalesOfOtherTills) {
    if (!pos::test::en_servidor_de_prueba()) {
        tienda.db().exec_script(
            "CREATE TRIGGER escritura_lenta AFTER INSERT ON articulos BEGIN "
            "SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
            "SELECT x FROM c); END");
    }
    QByteArray lista("codigo_barras;codigo;descripcion;precio\n");
    constexpr int FILAS = 5000;
    for (int i = 0; i < FILAS; ++i)
        lista += QByteArray::number(7790000000000LL + i) + ";I" + QByteArray::number(i) + ";Lista;5\n";

    const QString fin = tienda.dir() + QStringLiteral("/fin");
    auto cajas = tres_cajas_vendiendo(fin);
    const int antes = escalar("SELECT COUNT(*) FROM ventas");
    QElapsedTimer reloj;
    reloj.start();
    const ResultadoImport r = importar_csv_utf8(tienda.db(), lista);
    const qint64 duracion = reloj.elapsed();
    const int durante = escalar("SELECT COUNT(*) FROM ventas") - antes;
    ninguna_espero(cajas, fin, duracion);

    EXPECT_EQ(r.insertados, FILAS);
    EXPECT_FALSE(r.interrumpida());
    EXPECT_GT(durante, 3) << "la importación duró " << duracion << " ms";
    EXPECT_EQ(escalar("SELECT COUNT(*) FROM articulos"), FILAS + 1);
    ventas_enteras();
}

// A backup of the file while three tills sell every 20 ms: it completes (the copy follows the
// pages they write instead of starting over), no sale waits for it, and the copy is one moment
// of the shop: every sale in it whole, the stock moved by exactly the lines it holds.
TEST_F(Tiendas, ABackupCompletesWhileTillsSellAndHoldsOneMomentOfTheShop) {
    SOLO_EN_ARCHIVO();
    // Some 24 MB, so that the copy takes many reads.
    tienda.db().exec_script(
        "CREATE TABLE historico (x BLOB); INSERT INTO historico SELECT randomblob(4000) FROM "
        "(WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 6000) SELECT i FROM c)");
    const QString fin = tienda.dir() + QStringLiteral("/fin");
    QTemporaryDir destino;
    auto cajas = tres_cajas_vendiendo(fin);
    const int antes = escalar("SELECT COUNT(*) FROM ventas");
    QElapsedTimer reloj;
    reloj.start();
    QString copia;
    EXPECT_NO_THROW(copia = hacer_respaldo(tienda.db(), destino.path()));
    const qint64 duracion = reloj.elapsed();
    ninguna_espero(cajas, fin, duracion);
    ASSERT_FALSE(copia.isEmpty());

    Db respaldo(copia, false);
    EXPECT_EQ(respaldo.scalar("PRAGMA integrity_check").toString(), "ok");
    const int en_la_copia = respaldo.scalar("SELECT COUNT(*) FROM ventas").toInt();
    EXPECT_GE(en_la_copia, antes);
    EXPECT_LE(en_la_copia, escalar("SELECT COUNT(*) FROM ventas"));
    EXPECT_EQ(respaldo
                  .scalar("SELECT COUNT(*) FROM ventas v WHERE (SELECT COUNT(*) FROM detalle_ventas d "
                          "WHERE d.venta_id = v.id) <> 1")
                  .toInt(),
              0);
    EXPECT_DOUBLE_EQ(respaldo.scalar("SELECT stock FROM articulos WHERE codigo = 'A'").toDouble(),
                     100000.0 - respaldo.scalar("SELECT SUM(cantidad) FROM detalle_ventas").toDouble());
    // The tills' log of pages went with the backup.
    EXPECT_EQ(QDir(tienda.dir()).entryList({"*-cambios*"}, QDir::Files), QStringList());
    ventas_enteras();
}
