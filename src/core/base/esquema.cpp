#include "core/base/esquema.h"

#include "core/base/app_paths.h"
#include "core/caja/caja.h"
#include "core/base/db.h"
#include "core/base/indices.h"
#include "core/base/log.h"

#include <QFile>
#include <QStringList>

#include <sqlite3.h>
#include <QFileInfo>

#include <stdexcept>

namespace pos {

namespace {

const char* const SQL_CAJEROS = R"(
CREATE TABLE IF NOT EXISTS cajeros (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL UNIQUE,
    pin TEXT NOT NULL,
    rol TEXT NOT NULL DEFAULT 'cajero'
))";

const char* const SQL_COMPRAS = R"(
CREATE TABLE IF NOT EXISTS proveedores (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL,
    cuit TEXT UNIQUE,
    telefono TEXT,
    domicilio TEXT,
    email TEXT,
    condicion_iva TEXT NOT NULL DEFAULT 'Consumidor Final'
);
CREATE TABLE IF NOT EXISTS compras (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    proveedor_id INTEGER REFERENCES proveedores(id) ON DELETE SET NULL,
    tipo_factura TEXT NOT NULL DEFAULT 'C',
    nro_factura TEXT,
    total REAL NOT NULL CHECK (total >= 0)
);
CREATE TABLE IF NOT EXISTS detalle_compras (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    compra_id INTEGER NOT NULL REFERENCES compras(id) ON DELETE CASCADE,
    articulo_id INTEGER NOT NULL REFERENCES articulos(id),
    cantidad REAL NOT NULL CHECK (cantidad > 0),
    precio_costo REAL NOT NULL CHECK (precio_costo >= 0)
);
)";

const char* const SQL_CAJA = R"(
CREATE TABLE IF NOT EXISTS cajas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha_apertura TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    cajero_id INTEGER REFERENCES cajeros(id) ON DELETE SET NULL,
    monto_apertura REAL NOT NULL DEFAULT 0.0 CHECK (monto_apertura >= 0),
    estado TEXT NOT NULL DEFAULT 'ABIERTA'
);
CREATE TABLE IF NOT EXISTS cierres_caja (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    caja_id INTEGER NOT NULL REFERENCES cajas(id) ON DELETE CASCADE,
    fecha_cierre TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    cajero_id INTEGER REFERENCES cajeros(id) ON DELETE SET NULL,
    monto_apertura REAL NOT NULL DEFAULT 0.0,
    ventas_efectivo REAL NOT NULL DEFAULT 0.0,
    ventas_tarjeta REAL NOT NULL DEFAULT 0.0,
    total_ventas REAL NOT NULL DEFAULT 0.0,
    efectivo_esperado REAL NOT NULL DEFAULT 0.0,
    monto_declarado REAL NOT NULL DEFAULT 0.0,
    diferencia REAL NOT NULL DEFAULT 0.0,
    cant_tickets INTEGER NOT NULL DEFAULT 0
);
)";

const char* const SQL_CTA_CTE = R"(
CREATE TABLE IF NOT EXISTS cta_cte_movimientos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entidad_tipo TEXT NOT NULL,
    entidad_id INTEGER NOT NULL,
    fecha TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    concepto TEXT NOT NULL DEFAULT '',
    debe REAL NOT NULL DEFAULT 0.0,
    haber REAL NOT NULL DEFAULT 0.0,
    venta_id INTEGER REFERENCES ventas(id) ON DELETE SET NULL,
    compra_id INTEGER REFERENCES compras(id) ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS idx_ctacte_entidad ON cta_cte_movimientos(entidad_tipo, entidad_id);
)";

// A step that ignores operational errors (the column is already there, or the
// file was locked by another till: the step then runs again at the next start).
void paso_tolerante(Db& db, const QString& sql) {
    try {
        db.exec(sql);
        db.commit();
    } catch (const DbError& e) {
        db.rollback();
        if (!e.es_operacional()) throw;
    }
}

void agregar_columna(Db& db, const char* tabla, const char* definicion) {
    paso_tolerante(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(tabla), QLatin1String(definicion)));
}

void crear_tablas(Db& db, const char* sql, const char* mensaje_error) {
    try {
        db.exec_script(QString::fromUtf8(sql));
        db.commit();
    } catch (const DbError& e) {
        if (!e.es_operacional()) throw;
        log_line(QString::fromUtf8(mensaje_error).arg(QString::fromUtf8(e.what())));
        db.rollback();
    }
}

// Seeds never stop the start: a failure leaves the seed for the next start.
template <typename F>
void semilla(Db& db, F&& paso) {
    try {
        paso();
        db.commit();
    } catch (const std::exception&) {
        db.rollback();
    }
}

}  // namespace

void _crear_bd_vacia(const QString& db_path) {
    QFile archivo(schema_file());
    if (!archivo.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("No se pudo leer %1: %2").arg(schema_file(), archivo.errorString()).toStdString());
    }
    const QString schema = QString::fromUtf8(archivo.readAll());
    Db db(db_path, false);
    db.exec_script(schema);
    db.exec_script(QString::fromUtf8(SQL_CAJEROS));
    db.commit();
}

bool _negocio_configurado(const QString& db_path) {
    if (!QFileInfo::exists(db_path)) return false;
    // Waits for other tills' locks like the program's own connection: "locked" is never
    // taken for "not configured", which would open the wizard on a shop in use.
    Db db(db_path);
    QVariant valor;
    try {
        valor = db.scalar(QStringLiteral("SELECT valor FROM configuracion WHERE clave = ?"),
                          {QStringLiteral("nombre_negocio")});
    } catch (const DbError& e) {
        if (QString::fromUtf8(e.what()).startsWith(QLatin1String("no such table"))) return false;
        throw;
    }
    return !valor.isNull() && !valor.toString().trimmed().isEmpty();
}

bool _hay_cajeros(const QString& db_path) {
    if (!QFileInfo::exists(db_path)) return false;
    Db db(db_path);
    try {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM cajeros")).toInt() > 0;
    } catch (const DbError& e) {
        if (QString::fromUtf8(e.what()).startsWith(QLatin1String("no such table"))) return false;
        throw;
    }
}

RevisionBd revisar_archivo_bd(const QString& db_path) {
    const QFileInfo info(db_path);
    if (!info.exists() || info.size() == 0) return {EstadoArchivoBd::nuevo, {}};
    QFile f(db_path);
    if (!f.open(QIODevice::ReadOnly)) return {EstadoArchivoBd::danado, f.errorString()};
    const QByteArray cabecera = f.read(16);
    f.close();
    if (cabecera != QByteArray("SQLite format 3\0", 16)) {
        return {EstadoArchivoBd::danado, QStringLiteral("el archivo no es una base de datos SQLite")};
    }
    try {
        Db db(db_path);
        const std::vector<Fila> filas = db.query(QStringLiteral("PRAGMA quick_check"));
        if (filas.size() == 1 && filas[0].value(0).toString() == QLatin1String("ok")) return {EstadoArchivoBd::valido, {}};
        QStringList problemas;
        for (const Fila& fila : filas) {
            if (problemas.size() == 3) break;
            problemas << fila.value(0).toString();
        }
        return {EstadoArchivoBd::danado, problemas.join(QStringLiteral("; "))};
    } catch (const DbError& e) {
        const int primario = e.codigo() & 0xff;
        // Busy after the full wait, or out of reach: not a damaged file.
        if (primario == SQLITE_BUSY || primario == SQLITE_LOCKED || primario == SQLITE_CANTOPEN ||
            primario == SQLITE_IOERR || primario == SQLITE_PERM || primario == SQLITE_READONLY) {
            throw;
        }
        return {EstadoArchivoBd::danado, QString::fromUtf8(e.what())};
    }
}

void ejecutar_pasos_arranque(Db& db, const std::optional<QString>& pin_supervisor) {
    agregar_columna(db, "articulos", "stock_minimo REAL NOT NULL DEFAULT 0.0 CHECK (stock_minimo >= 0)");
    crear_tablas(db, SQL_COMPRAS, "Error creando tablas de Compras: %1");
    agregar_columna(db, "articulos", "precio_costo REAL DEFAULT 0.0 CHECK (precio_costo >= 0)");
    agregar_columna(db, "departamentos", "orden INTEGER");
    paso_tolerante(db, QStringLiteral("UPDATE departamentos SET orden = id WHERE orden IS NULL"));

    semilla(db, [&] {
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM proveedores")).toLongLong() == 0) {
            db.exec(QStringLiteral("INSERT INTO proveedores (nombre, condicion_iva) VALUES (?, ?)"),
                    {QStringLiteral("Proveedor General"), QStringLiteral("Responsable Inscripto")});
        }
    });

    crear_tablas(db, (QByteArray(SQL_CAJEROS) + ";" + SQL_CAJA).constData(), "Error creando tablas de Caja: %1");

    agregar_columna(db, "ventas", "pago_efectivo REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, "ventas", "pago_tarjeta REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, "ventas", "caja_id INTEGER");

    semilla(db, [&] {
        if (pin_supervisor && db.scalar(QStringLiteral("SELECT COUNT(*) FROM cajeros")).toLongLong() == 0) {
            db.exec(QStringLiteral("INSERT INTO cajeros (nombre, pin, rol) VALUES (?, ?, ?)"),
                    {QStringLiteral("Supervisor"), hash_pin(*pin_supervisor), QLatin1String(ROL_SUPERVISOR)});
        }
    });

    crear_tablas(db, SQL_CTA_CTE, "Error creando tabla cta_cte_movimientos: %1");

    agregar_columna(db, "articulos", "fecha_vencimiento TEXT");
    agregar_columna(db, "articulos", "proveedor_id INTEGER");
    agregar_columna(db, "articulos", "precio_lista2 REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, "articulos", "precio_lista3 REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, "detalle_ventas", "precio_costo REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, "ventas", "pago_cta_cte REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, "cierres_caja", "ventas_cta_cte REAL NOT NULL DEFAULT 0.0");
    for (const char* col : {"cae TEXT", "cae_vto TEXT", "punto_venta INTEGER", "cbte_tipo INTEGER",
                            "doc_tipo INTEGER", "doc_nro TEXT", "qr_url TEXT"}) {
        agregar_columna(db, "ventas", col);
    }
    crear_indices_consultas(db);

    semilla(db, [&] {
        const std::pair<const char*, const char*> defaults[] = {
            {"fiscal_activo", "0"},          {"fiscal_cuit", ""},
            {"fiscal_punto_venta", ""},      {"fiscal_ambiente", "homologacion"},
            {"fiscal_cert_path", ""},        {"fiscal_key_path", ""},
            {"fiscal_condicion_iva", "Responsable Inscripto"},
        };
        for (const auto& [clave, valor] : defaults) {
            db.exec(QStringLiteral("INSERT OR IGNORE INTO configuracion (clave, valor) VALUES (?, ?)"),
                    {QString::fromUtf8(clave), QString::fromUtf8(valor)});
        }
    });
}

}  // namespace pos
