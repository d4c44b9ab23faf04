// Stock-taking: scans add to a count, sales made while counting stay out of the difference,
// applying writes one "recuento" movement per difference, on either engine and from several
// tills at once.
#include "core/catalogo/recuentos.h"
#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/caja/caja.h"
#include "core/catalogo/articulos.h"
#include "core/catalogo/movimientos_stock.h"
#include "core/ventas/ventas.h"
#include "fixtures.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::TiendaTemporal;

namespace {

struct Recuentos : ::testing::Test {
    TiendaTemporal t;
    Db& db() { return t.db(); }
    int lacteos = 0, almacen = 0;
    int leche = 0, queso = 0, yogur = 0, yerba = 0;
    int caja = 0;

    void SetUp() override {
        escribir_sql(db(), "INSERT INTO departamentos (nombre) VALUES ('Lácteos')");
        lacteos = db().scalar("SELECT id FROM departamentos WHERE nombre = 'Lácteos'").toInt();
        escribir_sql(db(), "INSERT INTO departamentos (nombre) VALUES ('Almacén')");
        almacen = db().scalar("SELECT id FROM departamentos WHERE nombre = 'Almacén'").toInt();
        leche = articulo("1", "LEC", "Leche", 10, 50, lacteos);
        queso = articulo("2", "QUE", "Queso", 4.5, 900, lacteos);
        yogur = articulo("3", "YOG", "Yogur", 6, 30, lacteos);
        yerba = articulo("4", "YER", "Yerba", 8, 120, almacen);
        const int ana = t.agregar_cajero("Ana", "1111", ROL_SUPERVISOR);
        db().actor() = Actor{"caja-1", ana, "Ana", std::nullopt, {}};
        caja = abrir_caja(db(), ana, 0.0);
    }
    int articulo(const char* barras, const char* codigo, const char* nombre, double stock, double costo, int depto) {
        const int id = t.agregar_articulo(barras, codigo, nombre, costo * 2, stock, 0, 0, costo);
        escribir_sql(db(), "UPDATE articulos SET departamento_id = ? WHERE id = ?", {depto, id});
        return id;
    }
    double stock(int articulo) {
        return db().scalar("SELECT stock FROM articulos WHERE id = ?", {articulo}).toDouble();
    }
    void vender(int articulo, double cantidad) {
        const auto a = buscar_articulo_por_codigo(
            db(), db().scalar("SELECT codigo FROM articulos WHERE id = ?", {articulo}).toString());
        VentaEnCurso v;
        v.carrito.agregar(*a, cantidad, a->precio_unitario);
        registrar_venta(db(), {}, v, caja, Pago{0.0, 0.0, 0.0, 0.0, {}});
    }
    std::vector<MovimientoStock> recuentos_de(int articulo) {
        return historial_stock(db(), articulo, QDate(2000, 1, 1), QDate(2100, 1, 1), causa_stock::RECUENTO);
    }
};

// The shelf is counted while the till sells: the difference is against the stock when each
// article's count began, and applying keeps the sales made since.
TEST_F(Recuentos, SalesWhileCountingStayOutOfTheDifference) {
    const int r = abrir_recuento(db(), AlcanceRecuento::departamento, lacteos);
    vender(leche, 1);  // before its count began: part of what it should have (9)
    for (int i = 0; i < 3; ++i) contar(db(), r, leche, 1);
    contar(db(), r, leche, 4);  // a quantity typed before the scan
    vender(leche, 2);           // after: the counted shelf lost 2, the stock says 7
    contar(db(), r, queso, 1.255);
    contar(db(), r, queso, 1.0);
    contar(db(), r, yogur, 6);

    const auto lineas = lineas_recuento(db(), r);
    ASSERT_EQ(lineas.size(), 3u);
    const auto linea_de = [&](int id) {
        return *std::find_if(lineas.begin(), lineas.end(), [id](const auto& l) { return l.articulo_id == id; });
    };
    EXPECT_DOUBLE_EQ(linea_de(leche).contado, 7);
    EXPECT_DOUBLE_EQ(linea_de(leche).esperado, 9);
    EXPECT_DOUBLE_EQ(linea_de(leche).diferencia(), -2);
    EXPECT_DOUBLE_EQ(linea_de(leche).valor(), -100);
    EXPECT_DOUBLE_EQ(linea_de(queso).diferencia(), -2.245);
    EXPECT_DOUBLE_EQ(linea_de(yogur).diferencia(), 0);
    EXPECT_EQ(lineas.front().articulo_id, yogur) << "the last counted first";

    const ResumenRecuento resumen = aplicar_recuento(db(), r, SinContar::dejar);
    EXPECT_EQ(resumen.contados, 3);
    EXPECT_EQ(resumen.con_diferencia, 2);
    EXPECT_NEAR(resumen.valor_faltante, 100 + 2.245 * 900, 0.001);
    EXPECT_DOUBLE_EQ(resumen.valor_sobrante, 0);

    EXPECT_DOUBLE_EQ(stock(leche), 5) << "7 after the sales, 2 missing";
    EXPECT_NEAR(stock(queso), 2.255, 0.0005);
    EXPECT_DOUBLE_EQ(stock(yogur), 6);
    ASSERT_EQ(recuentos_de(leche).size(), 1u);
    EXPECT_DOUBLE_EQ(recuentos_de(leche)[0].cantidad, -2);
    EXPECT_EQ(recuentos_de(leche)[0].motivo, QStringLiteral("Recuento %1").arg(r));
    EXPECT_TRUE(recuentos_de(yogur).empty()) << "no difference, no movement";
    EXPECT_EQ(recuento(db(), r)->estado, EstadoRecuento::aplicado);
    // Every article's history still adds up to its stock, each movement with its cause.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM articulos a WHERE abs(a.stock - (SELECT COALESCE(SUM(m.cantidad), 0) "
                          "FROM movimientos_stock m WHERE m.articulo_id = a.id)) > 0.0005")
                  .toInt(),
              0);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM movimientos_stock WHERE causa = 'sin_causa'").toInt(), 0);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM auditoria WHERE accion IN ('recuento_abierto', 'recuento_aplicado') "
                          "AND objeto_id = ?",
                          {r})
                  .toInt(),
              2);
    EXPECT_FALSE(db().en_transaccion());
}

// What nobody counted is left as it is or set to 0, as the shop chooses; set to 0, it is a
// line of the count (its report shows it) with its movement.
TEST_F(Recuentos, ArticlesNobodyCountedAreLeftOrSetToZero) {
    struct Caso {
        SinContar sin_contar;
        double queda_yogur;
        size_t lineas;
        size_t movimientos_yogur;
    };
    for (const Caso& c : {Caso{SinContar::dejar, 6, 1, 0}, Caso{SinContar::a_cero, 0, 3, 1}}) {
        SCOPED_TRACE(c.sin_contar == SinContar::dejar ? "dejar" : "a cero");
        escribir_sql(db(), "UPDATE articulos SET stock = 6 WHERE id = ?", {yogur});
        escribir_sql(db(), "UPDATE articulos SET stock = 4.5 WHERE id = ?", {queso});
        escribir_sql(db(), "DELETE FROM movimientos_stock");
        const int r = abrir_recuento(db(), AlcanceRecuento::departamento, lacteos);
        contar(db(), r, leche, 10);
        const ResumenRecuento antes = resumen_recuento(db(), r);
        EXPECT_EQ(antes.sin_contar, 2);
        EXPECT_DOUBLE_EQ(antes.valor_sin_contar, 6 * 30 + 4.5 * 900);

        const ResumenRecuento despues = aplicar_recuento(db(), r, c.sin_contar);
        EXPECT_EQ(despues.sin_contar, 2);
        EXPECT_DOUBLE_EQ(stock(yogur), c.queda_yogur);
        EXPECT_DOUBLE_EQ(stock(yerba), 8) << "another department is not touched";
        EXPECT_EQ(recuentos_de(yogur).size(), c.movimientos_yogur);
        const auto lineas = lineas_recuento(db(), r);
        EXPECT_EQ(lineas.size(), c.lineas);
        EXPECT_EQ(std::count_if(lineas.begin(), lineas.end(), [](const LineaRecuento& l) { return l.sin_contar; }),
                  static_cast<long>(c.lineas - 1));
    }
}

// What keeps a wrong scan out of a count, each refused with its reason and nothing written.
TEST_F(Recuentos, ScansThatDoNotBelongAreRefused) {
    const int r = abrir_recuento(db(), AlcanceRecuento::departamento, lacteos);
    const int todos = abrir_recuento(db(), AlcanceRecuento::todos);
    contar(db(), todos, yerba, 1);
    struct Caso {
        const char* que;
        std::function<void()> hacer;
        const char* dice;
    };
    const Caso casos[] = {
        {"another department", [&] { contar(db(), r, yerba, 1); }, "no es de este recuento"},
        {"below zero", [&] { contar(db(), r, leche, -1); }, "menos de 0"},
        {"counted in another count", [&] { contar(db(), todos, leche, 1), contar(db(), r, leche, 1); },
         "se está contando en el recuento"},
        {"same scope twice", [&] { abrir_recuento(db(), AlcanceRecuento::departamento, lacteos); },
         "Ya hay un recuento abierto"},
        {"department gone", [&] { abrir_recuento(db(), AlcanceRecuento::departamento, 9999); }, "departamento"},
        {"article gone", [&] { contar(db(), r, 9999, 1); }, "ya no existe"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        try {
            c.hacer();
            ADD_FAILURE() << "not refused";
        } catch (const Rechazo& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.dice))) << e.what();
        }
        EXPECT_FALSE(db().en_transaccion());
    }
    EXPECT_TRUE(lineas_recuento(db(), r).empty());
    contar(db(), r, queso, 1);

    // Applied or discarded, a count takes no more scans, from this till or another.
    aplicar_recuento(db(), todos, SinContar::dejar);
    descartar_recuento(db(), r);
    EXPECT_THROW(contar(db(), todos, yerba, 1), Rechazo);
    EXPECT_THROW(contar(db(), r, leche, 1), Rechazo);
    EXPECT_THROW(aplicar_recuento(db(), r, SinContar::dejar), Rechazo);
    EXPECT_THROW(descartar_recuento(db(), todos), Rechazo);
    EXPECT_DOUBLE_EQ(stock(queso), 4.5) << "a discarded count does not touch the stock";
    EXPECT_DOUBLE_EQ(stock(leche), 1) << "counted 1 in the count applied";
    EXPECT_EQ(recuento(db(), r)->estado, EstadoRecuento::descartado);
}

// A correction sets the count; the cost a count was applied at stays with it for its report.
TEST_F(Recuentos, CorrectionsAndTheCostAtApplication) {
    const int r = abrir_recuento(db(), AlcanceRecuento::todos);
    contar(db(), r, yerba, 12);
    EXPECT_DOUBLE_EQ(fijar_conteo(db(), r, yerba, 10).contado, 10);
    EXPECT_DOUBLE_EQ(contar(db(), r, yerba, -1).contado, 9);
    aplicar_recuento(db(), r, SinContar::dejar);
    escribir_sql(db(), "UPDATE articulos SET precio_costo = 999 WHERE id = ?", {yerba});
    const auto lineas = lineas_recuento(db(), r);
    ASSERT_EQ(lineas.size(), 1u);
    EXPECT_DOUBLE_EQ(lineas[0].costo, 120);
    EXPECT_DOUBLE_EQ(lineas[0].valor(), 120);
    EXPECT_DOUBLE_EQ(stock(yerba), 9);
}

// Two tills scan the same article of one count at once, from processes of their own, while a
// third sells: every scan is in the count and the stock keeps every sale.
TEST_F(Recuentos, TwoTillsCountTheSameCountAtOnce) {
    const int r = abrir_recuento(db(), AlcanceRecuento::todos);
    contar(db(), r, leche, 1);  // its count begins with 10 in stock
    escribir_sql(db(), "UPDATE articulos SET codigo = 'A' WHERE id = ?", {leche});
    escribir_sql(db(), "UPDATE articulos SET stock = 1000 WHERE id = ?", {leche});
    const auto till = [&](const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(PRUEBA_CAJA_BIN), args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    };
    std::vector<std::unique_ptr<QProcess>> tills;
    for (int i = 0; i < 2; ++i) tills.push_back(till({"contar", t.db_path(), QString::number(r), "YER", "150"}));
    tills.push_back(till({"vender", t.db_path(), "20", QString::number(caja)}));
    for (auto& p : tills) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const QString salida = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_TRUE(salida.contains("rechazadas 0")) << salida.toStdString();
    }
    const auto lineas = lineas_recuento(db(), r);
    const auto yerba_linea =
        std::find_if(lineas.begin(), lineas.end(), [&](const auto& l) { return l.articulo_id == yerba; });
    ASSERT_NE(yerba_linea, lineas.end());
    EXPECT_DOUBLE_EQ(yerba_linea->contado, 300);
    EXPECT_DOUBLE_EQ(stock(leche), 980);
    aplicar_recuento(db(), r, SinContar::dejar);
    EXPECT_DOUBLE_EQ(stock(leche), 980 - 9) << "counted 1 of the 10 it had";
    EXPECT_DOUBLE_EQ(stock(yerba), 300);
}

}  // namespace

// An article another open count is counting is that count's: this one neither offers to set it
// to 0 nor values it among what nobody counted.
TEST_F(Recuentos, WhatAnotherOpenCountIsCountingIsNotUncountedHere) {
    const int lacteos_r = abrir_recuento(db(), AlcanceRecuento::departamento, lacteos);
    const int todos = abrir_recuento(db(), AlcanceRecuento::todos);
    contar(db(), todos, yogur, 6);
    contar(db(), lacteos_r, leche, 10);
    const ResumenRecuento antes = resumen_recuento(db(), lacteos_r);
    EXPECT_EQ(antes.sin_contar, 1) << "the cheese only";
    EXPECT_DOUBLE_EQ(antes.valor_sin_contar, 4.5 * 900);
    aplicar_recuento(db(), lacteos_r, SinContar::a_cero);
    EXPECT_DOUBLE_EQ(stock(queso), 0);
    EXPECT_DOUBLE_EQ(stock(yogur), 6) << "left to the count that is counting it";
}
