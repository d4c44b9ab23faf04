// Moving a shop from its file to the test server: the rows with their ids, the sums on both
// sides, the server's counters past the moved ids, and a server that already holds a shop
// left as it was.
#include "core/base/migracion.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/caja/caja.h"
#include "core/caja/movimientos_caja.h"
#include "core/catalogo/articulos.h"
#include "core/catalogo/recuentos.h"
#include "core/ventas/ventas.h"
#include "core/ventas/ventas_en_espera.h"
#include "fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pos;
using pos::test::TiendaTemporal;

namespace {

QByteArray huella(const QString& ruta) {
    QFile f(ruta);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A shop in a file, with what a year leaves behind: articles, a cashier, a register, sales.
struct ComercioEnArchivo {
    QTemporaryDir dir;
    QString ruta = QDir(dir.path()).filePath("pos_database.db");
    int caja = 0;
    ComercioEnArchivo() {
        _crear_bd_vacia(ruta);
        Db db(ruta);
        ejecutar_pasos_arranque(db, std::nullopt);
        pos::test::escribir_sql(db,
                                "INSERT INTO configuracion (clave, valor) VALUES ('nombre_negocio', 'Almacén Luz')");
        pos::test::escribir_sql(db,
                                "INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, stock) "
                                "VALUES ('779001', 'A', 'Yerba Ñandú 1 kg', 4500.5, 100)");
        pos::test::escribir_sql(db, "INSERT INTO cajeros (nombre, pin, rol) VALUES ('Ana', 'x', 'cajero')");
        pos::test::escribir_sql(db, "INSERT INTO cajeros (nombre, pin, rol) VALUES ('Beto', 'x', 'supervisor')");
        caja = abrir_caja(db, 1, 1000.0);
        const auto yerba = buscar_articulo_por_codigo(db, QStringLiteral("A"));
        for (int i = 0; i < 3; ++i) {
            VentaEnCurso venta;
            venta.carrito.agregar(*yerba, 2.0, yerba->precio_unitario);
            registrar_venta(db, {}, venta, caja, Pago{9001.0, 0, 0, 0, {}});
        }
        // The first sale authorised by ARCA, the second pending, and the shared login ticket.
        pos::test::escribir_sql(db,
                                "INSERT INTO comprobantes_fiscales (venta_id, estado, punto_venta, cbte_tipo, numero, "
                                "fecha, doc_tipo, doc_nro, condicion_iva_receptor, total, neto, iva, cae, cae_vto) "
                                "VALUES (1, 'autorizado', 3, 6, 41, '2026-12-17', 99, '0', 5, 9001, 7438.84, 1562.16, "
                                "'86989583810599', '2026-12-27'), (2, 'pendiente', 3, 6, NULL, '2026-12-17', 99, '0', "
                                "5, 9001, 7438.84, 1562.16, NULL, NULL)");
        pos::test::escribir_sql(db,
                                "INSERT INTO fiscal_acceso (servicio, token, sign, vence) VALUES ('wsfe 20111111112 "
                                "https://wsaa', 'TOKEN', 'SIGN', '2026-12-18T00:00:00Z')");
        // Cash taken to the safe, and a sale parked on a till.
        registrar_movimiento_caja(db, caja, TipoMovimientoCaja::retiro, 2500.25, "Al cofre", 1, 2);
        VentaEnCurso espera;
        espera.carrito.agregar(*yerba, 1.0, yerba->precio_unitario);
        poner_en_espera(db, "caja-1", "Señora Ñ", espera, "Lista 1");
        // A count open with one line, and a sale's payment line by the card.
        contar(db, abrir_recuento(db, AlcanceRecuento::todos), yerba->id, 37.5);
        pos::test::escribir_sql(db,
                                "INSERT INTO pagos_venta (venta_id, medio_id, cuotas, importe, recargo, referencia) "
                                "SELECT 3, id, 3, 9001, 818.27, 'CUPON 77' FROM medios_pago WHERE tipo = 'credito'");
        // A promotion on the yerba, and what sale 3 saved with it.
        pos::test::escribir_sql(
            db,
            "INSERT INTO promociones (nombre, tipo, alcance, cantidad, paga) VALUES ('2x1 Yerba', 'lleva_paga', "
            "'articulos', 2, 1)");
        pos::test::escribir_sql(db,
                                "INSERT INTO promocion_articulos (promocion_id, articulo_id) SELECT max(id), ? "
                                "FROM promociones",
                                {yerba->id});
        pos::test::escribir_sql(
            db,
            "INSERT INTO ahorros_venta (venta_id, detalle_id, pago_id, promocion_id, nombre, ahorro) SELECT "
            "(SELECT max(id) FROM ventas), (SELECT max(id) FROM detalle_ventas), (SELECT max(id) FROM pagos_venta), "
            "max(id), '2x1 Yerba', 450.5 FROM promociones");
    }
};

}  // namespace

// A table added to the layout and forgotten by the move would be lost with the file (as the
// electronic invoices once were): every table a new file has is one the move carries.
TEST(Migracion, EveryTableOfTheLayoutIsCarried) {
    ComercioEnArchivo archivo;
    Db db(archivo.ruta, false);
    QStringList del_archivo;
    db.recorrer(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                               "ORDER BY name"),
                {}, [&](const FilaLeida& f) { del_archivo << f.texto(0); });
    QStringList migradas;
    for (const TablaDelEsquema& t : tablas_del_esquema()) migradas << QLatin1String(t.nombre);
    migradas.sort();
    EXPECT_EQ(migradas, del_archivo);
}

TEST(Migracion, EveryRowWithItsIdAndTheServerGoesOnFromThere) {
    if (!pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con un servidor de prueba";
    ComercioEnArchivo archivo;
    const QByteArray antes = huella(archivo.ruta);
    TiendaTemporal servidor;

    Db origen(archivo.ruta, false);
    const ResumenMigracion r = migrar_a_servidor(origen, servidor.db());
    EXPECT_EQ(huella(archivo.ruta), antes) << "the file is only read";
    const auto filas = [&](const char* tabla) {
        for (const TablaMigrada& t : r.tablas)
            if (t.nombre == QLatin1String(tabla)) return t.filas;
        return -1LL;
    };
    EXPECT_EQ(filas("ventas"), 3);
    EXPECT_EQ(filas("detalle_ventas"), 3);
    EXPECT_EQ(filas("articulos"), 1);
    EXPECT_EQ(filas("ventas_dia_articulo"), 1);
    EXPECT_TRUE(r.texto().contains("ventas.total:")) << r.texto().toStdString();

    Db& db = servidor.db();
    EXPECT_EQ(db.scalar("SELECT descripcion FROM articulos WHERE codigo = 'A'").toString(), "Yerba Ñandú 1 kg");
    EXPECT_DOUBLE_EQ(db.scalar("SELECT stock FROM articulos WHERE codigo = 'A'").toDouble(), 94.0);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT SUM(total) FROM ventas").toDouble(), 3 * 9001.0);
    EXPECT_EQ(db.scalar("SELECT valor FROM configuracion WHERE clave = 'nombre_negocio'").toString(), "Almacén Luz");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM proveedores").toInt(), 1) << "the server's own seed gave way";
    // The server's start-up steps ran on it empty; a shop with articles keeps its scale stickers.
    EXPECT_EQ(db.scalar("SELECT valor FROM configuracion WHERE clave = 'balanza_activa'").toString(), "1");
    EXPECT_EQ(db.scalar("SELECT cae FROM comprobantes_fiscales WHERE numero = 41").toString(), "86989583810599");
    EXPECT_EQ(db.scalar("SELECT estado FROM comprobantes_fiscales WHERE venta_id = 2").toString(), "pendiente");
    EXPECT_EQ(db.scalar("SELECT token FROM fiscal_acceso").toString(), "TOKEN");
    EXPECT_EQ(filas("comprobantes_fiscales"), 2);
    EXPECT_EQ(filas("movimientos_caja"), 1);
    EXPECT_EQ(filas("ventas_en_espera"), 1);
    // The trail, the stock's history, the count, the ways to pay and the sale's payment lines come
    // whole; the unit's cause is empty between units.
    for (const char* tabla : {"auditoria", "movimientos_stock", "recuentos", "recuento_lineas", "medios_pago",
                              "planes_cuotas", "pagos_venta", "promociones", "promocion_articulos", "ahorros_venta"}) {
        SCOPED_TRACE(tabla);
        const long long en_archivo = origen.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).toLongLong();
        EXPECT_GT(en_archivo, 0);
        EXPECT_EQ(filas(tabla), en_archivo);
    }
    EXPECT_EQ(filas("contexto_stock"), 0);
    EXPECT_DOUBLE_EQ(calcular_resumen_z(db, archivo.caja)->movimientos.retiros, 2500.25);
    ASSERT_EQ(ventas_en_espera(db, "caja-1").size(), 1u);
    EXPECT_EQ(ventas_en_espera(db, "caja-1")[0].nombre, "Señora Ñ");

    // The next sale on the server: a new id and the next voucher number, its sums kept.
    const auto yerba = buscar_articulo_por_codigo(db, QStringLiteral("A"));
    VentaEnCurso venta;
    venta.carrito.agregar(*yerba, 1.0, yerba->precio_unitario);
    const auto hecha = registrar_venta(db, {}, venta, archivo.caja, Pago{4500.5, 0, 0, 0, {}});
    EXPECT_EQ(hecha.venta_id, 4);
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT nro_comprobante) FROM ventas").toInt(), 4);
    EXPECT_DOUBLE_EQ(db.scalar("SELECT SUM(cantidad) FROM ventas_dia_articulo").toDouble(), 7.0);

    // A second copy into a server that now holds the shop is refused, the server untouched.
    EXPECT_THROW(migrar_a_servidor(origen, db), Rechazo);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ventas").toInt(), 4);
}

TEST(Migracion, TheCommandNeedsAServerAndSaysWhatItCopied) {
    if (!pos::test::en_servidor_de_prueba()) GTEST_SKIP() << "solo con un servidor de prueba";
    ComercioEnArchivo archivo;
    TiendaTemporal servidor;  // its folder's pos_config.ini names a schema of its own
    QProcess p;
    p.setWorkingDirectory(servidor.dir());
    p.start(QStringLiteral(TOLVANE_MIGRAR), {archivo.ruta});
    ASSERT_TRUE(p.waitForFinished(60000));
    // The program looks for pos_config.ini beside itself: here it finds none and names none.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("no indica un servidor"));

    QTemporaryDir programa;
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVANE_MIGRAR), QDir(programa.path()).filePath("tolvane-migrar")));
    QFile::setPermissions(QDir(programa.path()).filePath("tolvane-migrar"), QFile::ExeOwner | QFile::ReadOwner);
    ASSERT_TRUE(QFile::copy(QDir(servidor.dir()).filePath(NOMBRE_INI), QDir(programa.path()).filePath(NOMBRE_INI)));
    QProcess copia;
    copia.start(QDir(programa.path()).filePath("tolvane-migrar"), {archivo.ruta});
    ASSERT_TRUE(copia.waitForFinished(60000));
    EXPECT_EQ(copia.exitCode(), 0) << copia.readAllStandardError().toStdString();
    EXPECT_TRUE(copia.readAllStandardOutput().contains("ventas:"));
    EXPECT_EQ(servidor.db().scalar("SELECT COUNT(*) FROM ventas").toInt(), 3);

    QProcess otra_vez;
    otra_vez.start(QDir(programa.path()).filePath("tolvane-migrar"), {archivo.ruta});
    ASSERT_TRUE(otra_vez.waitForFinished(60000));
    EXPECT_EQ(otra_vez.exitCode(), 1);
    EXPECT_TRUE(otra_vez.readAllStandardError().contains("ya tiene un comercio"));
}
