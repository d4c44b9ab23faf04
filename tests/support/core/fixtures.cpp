/*
 * Gives tests a shop database of their own, on a local file or, when the environment names a test
 * server, in a fresh schema there. On a server the constructor writes the start-up file first; the
 * database itself is created and opened by the first call to db(), which the seeding methods go
 * through. The free functions write through a Db the caller passes in, and can plant a trigger
 * that makes chosen writes fail until it is dropped.
 */
#include "fixtures.h"

#include "core/base/esquema.h"
#include "core/caja/caja.h"
#include "core/catalogo/movimientos_stock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdlib>

namespace pos::test {

namespace {

// The test server's address given by the test script (empty: the suites run on files).
QString url_servidor_de_prueba() { return QString::fromLocal8Bit(std::getenv("TOLVANE_PRUEBA_PG")); }

// A schema of its own on the test server for every temporary shop: the shops of one run
// never see each other's rows, and the server is thrown away with the run.
QString url_de_esquema_nuevo() {
    // Process id plus counter keeps names apart between test processes sharing a server: process
    // 4312 gets tienda_4312_1, then tienda_4312_2.
    static std::atomic<int> cuenta{0};
    static Db* administrador = new Db(url_servidor_de_prueba());  // lives as long as the run
    const QString esquema = QStringLiteral("tienda_%1_%2").arg(QCoreApplication::applicationPid()).arg(++cuenta);
    administrador->exec(QStringLiteral("CREATE SCHEMA %1").arg(esquema));
    const QString url = url_servidor_de_prueba();
    // The schema travels as a connection option, so unqualified table names resolve inside it. %3D
    // is the encoded '=' of search_path=..., since this is a value within the query string.
    return url + (url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) +
           QStringLiteral("options=-csearch_path%3D") + esquema;
}

}  // namespace

bool en_servidor_de_prueba() { return !url_servidor_de_prueba().isEmpty(); }

int escribir_sql(Db& db, const QString& sql, const QVariantList& params) {
    Transaccion tx(db);
    const int cambios = db.exec(sql, params);
    tx.commit();
    return cambios;
}

// The arguments are pasted into the SQL, not bound, so motivo must hold no single quote, nor a '%'
// on the server, where RAISE reads it as a placeholder. Both triggers fire per row: a statement
// that touches no row still succeeds.
void hacer_fallar(Db& db, const QString& nombre, const QString& tabla, const QString& evento, const QString& motivo) {
    Transaccion tx(db);
    if (db.en_servidor()) {
        db.exec_script(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                      "RAISE EXCEPTION '%2'; END $f$;\n"
                                      "CREATE TRIGGER %1 BEFORE %3 ON %4 FOR EACH ROW EXECUTE FUNCTION %1();")
                           .arg(nombre, motivo, evento, tabla));
    } else {
        // ABORT undoes the failing statement but leaves SQLite's transaction open, whereas a
        // server exception spoils the whole transaction until rollback.
        db.exec_script(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, '%4'); END;")
                           .arg(nombre, evento, tabla, motivo));
    }
    tx.commit();
}

// nombre must be the one given to hacer_fallar.
void quitar_falla(Db& db, const QString& nombre) {
    Transaccion tx(db);
    if (db.en_servidor()) {
        // The trigger goes with its function.
        db.exec_script(QStringLiteral("DROP FUNCTION %1() CASCADE").arg(nombre));
    } else {
        db.exec_script(QStringLiteral("DROP TRIGGER %1").arg(nombre));
    }
    tx.commit();
}

TiendaTemporal::TiendaTemporal() {
    if (!en_servidor_de_prueba()) return;
    // The shop's start-up file names the server, as a shop's would ('%' written twice).
    QString url = url_de_esquema_nuevo();
    escribir(QLatin1String(NOMBRE_INI),
             "[database]\nurl = " + url.replace(QLatin1Char('%'), QLatin1String("%%")).toUtf8() + "\n");
}

Db& TiendaTemporal::db() {
    if (!db_) {
        _crear_bd_vacia(db_path());
        db_ = std::make_unique<Db>(db_path());
        ejecutar_pasos_arranque(*db_, std::nullopt);
    }
    return *db_;
}

void TiendaTemporal::escribir(const QString& nombre, const QByteArray& contenido) const {
    QFile f(QDir(dir()).filePath(nombre));
    // Truncate replaces the whole file, so rewriting NOMBRE_INI in a server run drops the url the
    // constructor put there.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(contenido);
}

void TiendaTemporal::configurar_negocio(const QString& nombre) {
    escribir_sql(db(),
                 QStringLiteral("INSERT INTO configuracion (clave, valor) VALUES ('nombre_negocio', ?) "
                                "ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor"),
                 {nombre});
}

int TiendaTemporal::agregar_cajero(const QString& nombre, const QString& pin, const QString& rol) {
    int id = 0;
    en_una_unidad(db(), [&] {
        id = static_cast<int>(db().insertar(QStringLiteral("INSERT INTO cajeros (nombre, pin, rol) VALUES (?, ?, ?)"),
                                            {nombre, hash_pin(pin), rol}));
    });
    return id;
}

int TiendaTemporal::agregar_articulo(const QString& codigo_barras, const QString& codigo, const QString& descripcion,
                                     double precio, double stock, double lista2, double lista3, double costo) {
    int id = 0;
    en_una_unidad(db(), [&] {
        // A named local, so the cause is still alive while the insert below runs.
        const CausaDeStock causa(db(), {causa_stock::SALDO_INICIAL, std::nullopt, std::nullopt, {}});
        id = static_cast<int>(
            db().insertar(QStringLiteral("INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, "
                                         "stock, precio_lista2, precio_lista3, precio_costo) VALUES (?, ?, ?, ?, ?, ?, "
                                         "?, ?)"),
                          {codigo_barras, codigo, descripcion, precio, stock, lista2, lista3, costo}));
    });
    return id;
}

}  // namespace pos::test
