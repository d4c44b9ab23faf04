#include "core/base/esquema.h"

#include "core/base/app_paths.h"
#include "core/base/credenciales.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/base/indices.h"
#include "core/base/log.h"

#include <QFile>
#include <QStringList>

#include <sqlite3.h>
#include <QFileInfo>

#include <algorithm>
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

// Money in and out of a register's drawer other than by a sale (see movimientos_caja.h),
// and the carts of each till: the one being typed (en_espera 0) and the parked ones.
const char* const SQL_TURNO = R"(
CREATE TABLE IF NOT EXISTS movimientos_caja (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    caja_id INTEGER NOT NULL REFERENCES cajas(id) ON DELETE CASCADE,
    fecha TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    tipo TEXT NOT NULL,
    medio TEXT NOT NULL DEFAULT 'efectivo',
    importe REAL NOT NULL CHECK (importe > 0),
    motivo TEXT NOT NULL DEFAULT '',
    cajero_id INTEGER REFERENCES cajeros(id) ON DELETE SET NULL,
    autorizo_id INTEGER REFERENCES cajeros(id) ON DELETE SET NULL,
    cta_cte_movimiento_id INTEGER REFERENCES cta_cte_movimientos(id) ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS idx_movimientos_caja_caja ON movimientos_caja(caja_id);
CREATE TABLE IF NOT EXISTS ventas_en_espera (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    terminal TEXT NOT NULL,
    en_espera INTEGER NOT NULL DEFAULT 0,
    nombre TEXT NOT NULL DEFAULT '',
    fecha TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    cant_lineas INTEGER NOT NULL DEFAULT 0,
    total REAL NOT NULL DEFAULT 0.0,
    contenido TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_ventas_en_espera_terminal ON ventas_en_espera(terminal, en_espera);
)";

// Electronic invoices: each sale's voucher as it goes to ARCA (its number there once asked
// for, its CAE once authorised, ARCA's words when refused or why it is still pending), and
// the leases and login ticket the tills share.
const char* const SQL_FISCAL = R"(
CREATE TABLE IF NOT EXISTS comprobantes_fiscales (
    venta_id INTEGER PRIMARY KEY REFERENCES ventas(id),
    estado TEXT NOT NULL,
    punto_venta INTEGER NOT NULL,
    cbte_tipo INTEGER NOT NULL,
    numero INTEGER,
    fecha TEXT NOT NULL,
    doc_tipo INTEGER NOT NULL,
    doc_nro TEXT NOT NULL,
    condicion_iva_receptor INTEGER NOT NULL,
    total REAL NOT NULL,
    neto REAL NOT NULL,
    iva REAL NOT NULL,
    alicuotas TEXT NOT NULL DEFAULT '',
    cae TEXT,
    cae_vto TEXT,
    intentos INTEGER NOT NULL DEFAULT 0,
    mensaje TEXT NOT NULL DEFAULT '',
    actualizado TEXT
);
CREATE INDEX IF NOT EXISTS idx_comprobantes_fiscales_estado ON comprobantes_fiscales(estado);
CREATE UNIQUE INDEX IF NOT EXISTS idx_comprobantes_fiscales_numero
    ON comprobantes_fiscales(punto_venta, cbte_tipo, numero) WHERE numero IS NOT NULL;
CREATE TABLE IF NOT EXISTS fiscal_acceso (
    servicio TEXT PRIMARY KEY,
    token TEXT,
    sign TEXT,
    vence TEXT,
    ocupado_hasta TEXT,
    ocupado_por TEXT
);
)";

// What each article sold, summed per day and per month. The file keeps the sums
// itself: a trigger adds every sale line to its day's and its month's row in the
// transaction that stores the line, whichever till (or older program) stores it,
// so a report of a year reads a few hundred thousand sums instead of every line.
// Run once, in one transaction, when the trigger is missing: the tables are
// emptied and filled from the lines already stored, then the trigger is made.
const char* const SQL_RESUMEN_VENTAS_TABLAS = R"(
CREATE TABLE IF NOT EXISTS ventas_dia_articulo (
    dia TEXT NOT NULL,
    articulo_id INTEGER NOT NULL,
    cantidad REAL NOT NULL,
    importe REAL NOT NULL,
    costo REAL NOT NULL,
    PRIMARY KEY (dia, articulo_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ventas_mes_articulo (
    mes TEXT NOT NULL,
    articulo_id INTEGER NOT NULL,
    cantidad REAL NOT NULL,
    importe REAL NOT NULL,
    costo REAL NOT NULL,
    PRIMARY KEY (mes, articulo_id)
) WITHOUT ROWID;
)";

const char* const SQL_RESUMEN_VENTAS_RELLENO = R"(
DELETE FROM ventas_dia_articulo;
DELETE FROM ventas_mes_articulo;
INSERT INTO ventas_dia_articulo (dia, articulo_id, cantidad, importe, costo)
SELECT substr(v.fecha, 1, 10), d.articulo_id, SUM(d.cantidad), SUM(d.importe),
       SUM(COALESCE(d.precio_costo, 0.0) * d.cantidad)
FROM detalle_ventas d JOIN ventas v ON v.id = d.venta_id
GROUP BY substr(v.fecha, 1, 10), d.articulo_id;
INSERT INTO ventas_mes_articulo (mes, articulo_id, cantidad, importe, costo)
SELECT substr(dia, 1, 7), articulo_id, SUM(cantidad), SUM(importe), SUM(costo)
FROM ventas_dia_articulo GROUP BY substr(dia, 1, 7), articulo_id;
)";

// The trigger, as the file runs it and, below it, as the server does (a function per row).
const char* const SQL_DISPARADOR_RESUMEN_ARCHIVO = R"(
CREATE TRIGGER IF NOT EXISTS resumen_al_vender AFTER INSERT ON detalle_ventas
BEGIN
    INSERT INTO ventas_dia_articulo (dia, articulo_id, cantidad, importe, costo)
    SELECT substr(v.fecha, 1, 10), NEW.articulo_id, NEW.cantidad, NEW.importe,
           COALESCE(NEW.precio_costo, 0.0) * NEW.cantidad
    FROM ventas v WHERE v.id = NEW.venta_id
    ON CONFLICT (dia, articulo_id) DO UPDATE SET cantidad = cantidad + excluded.cantidad,
        importe = importe + excluded.importe, costo = costo + excluded.costo;
    INSERT INTO ventas_mes_articulo (mes, articulo_id, cantidad, importe, costo)
    SELECT substr(v.fecha, 1, 7), NEW.articulo_id, NEW.cantidad, NEW.importe,
           COALESCE(NEW.precio_costo, 0.0) * NEW.cantidad
    FROM ventas v WHERE v.id = NEW.venta_id
    ON CONFLICT (mes, articulo_id) DO UPDATE SET cantidad = cantidad + excluded.cantidad,
        importe = importe + excluded.importe, costo = costo + excluded.costo;
END;
)";

const char* const SQL_DISPARADOR_RESUMEN_SERVIDOR = R"(
CREATE OR REPLACE FUNCTION resumen_al_vender() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO ventas_dia_articulo AS r (dia, articulo_id, cantidad, importe, costo)
    SELECT substr(v.fecha, 1, 10), NEW.articulo_id, NEW.cantidad, NEW.importe,
           COALESCE(NEW.precio_costo, 0.0) * NEW.cantidad
    FROM ventas v WHERE v.id = NEW.venta_id
    ON CONFLICT (dia, articulo_id) DO UPDATE SET cantidad = r.cantidad + excluded.cantidad,
        importe = r.importe + excluded.importe, costo = r.costo + excluded.costo;
    INSERT INTO ventas_mes_articulo AS r (mes, articulo_id, cantidad, importe, costo)
    SELECT substr(v.fecha, 1, 7), NEW.articulo_id, NEW.cantidad, NEW.importe,
           COALESCE(NEW.precio_costo, 0.0) * NEW.cantidad
    FROM ventas v WHERE v.id = NEW.venta_id
    ON CONFLICT (mes, articulo_id) DO UPDATE SET cantidad = r.cantidad + excluded.cantidad,
        importe = r.importe + excluded.importe, costo = r.costo + excluded.costo;
    RETURN NULL;
END $$;
CREATE TRIGGER resumen_al_vender AFTER INSERT ON detalle_ventas FOR EACH ROW EXECUTE FUNCTION resumen_al_vender();
)";

// What the file engine has built in and the server lacks: ROUND of a real number to
// some decimals (halves away from zero, as on the file), and a row for the layout version.
const char* const SQL_BASE_SERVIDOR = R"(
CREATE OR REPLACE FUNCTION round(x double precision, decimales integer) RETURNS double precision
    LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT pg_catalog.round(x::numeric, decimales::int4)::double precision $$;
CREATE TABLE IF NOT EXISTS version_esquema (version INTEGER NOT NULL);
)";

// Scale stickers are read only once a shop switches them on; a shop that already sold with
// this program (it has articles) and never chose keeps reading them as it did.
const char* const SQL_BALANZA_DE_TIENDA_CON_ARTICULOS =
    "INSERT INTO configuracion (clave, valor) SELECT 'balanza_activa', '1' "
    "WHERE NOT EXISTS (SELECT 1 FROM configuracion WHERE clave = 'balanza_activa') "
    "AND EXISTS (SELECT 1 FROM articulos)";

// Up to version 6 the layout grew by one converging pass (llevar_a_la_version_convergente):
// every step of it harmless to repeat, the version written once all of them reached their
// goal. A database below 6 still goes through it. Every later change of the layout is a
// numbered step of pasos_del_esquema(), run once in a unit of work of its own.
constexpr int VERSION_CONVERGENTE = 6;

// Tracks whether every layout step of this start reached its goal.
struct Avance {
    bool completo = true;
};

// "The column (or table) is already there": the step's goal already holds.
bool ya_estaba(const DbError& e) { return e.causa() == DbError::Causa::ya_existe; }

// A step that ignores operational errors (the column is already there, or the
// file was locked by another till: the step then runs again at the next start).
void paso_tolerante(Db& db, Avance& avance, const QString& sql) {
    try {
        Transaccion tx(db);
        db.exec(sql);
        tx.commit();
    } catch (const DbError& e) {
        if (!e.es_operacional()) throw;
        if (!ya_estaba(e)) avance.completo = false;
    }
}

void agregar_columna(Db& db, Avance& avance, const char* tabla, const char* definicion) {
    paso_tolerante(db, avance,
                   QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(tabla), QLatin1String(definicion)));
}

void crear_tablas(Db& db, Avance& avance, const char* sql, const char* mensaje_error) {
    try {
        Transaccion tx(db);
        db.exec_script(QString::fromUtf8(sql));
        tx.commit();
    } catch (const DbError& e) {
        if (!e.es_operacional()) throw;
        log_line(QString::fromUtf8(mensaje_error).arg(QString::fromUtf8(e.what())));
        avance.completo = false;
    }
}

// The sales summary, made once: the check and the fill hold the write lock together,
// so two tills starting at once cannot both fill it.
void crear_resumen_ventas(Db& db, Avance& avance) {
    try {
        Transaccion tx(db, Transaccion::Modo::inmediata);
        const QString consulta = db.en_servidor() ? QStringLiteral(
                                                        "SELECT 1 FROM pg_trigger WHERE tgname = 'resumen_al_vender' "
                                                        "AND tgrelid = 'detalle_ventas'::regclass")
                                                  : QStringLiteral(
                                                        "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND "
                                                        "name = 'resumen_al_vender'");
        if (!db.query_one(consulta).has_value()) {
            db.exec_script(QString::fromUtf8(SQL_RESUMEN_VENTAS_TABLAS));
            db.exec_script(QString::fromUtf8(SQL_RESUMEN_VENTAS_RELLENO));
            db.exec_script(
                QString::fromUtf8(db.en_servidor() ? SQL_DISPARADOR_RESUMEN_SERVIDOR : SQL_DISPARADOR_RESUMEN_ARCHIVO));
        }
        tx.commit();
    } catch (const DbError& e) {
        if (!e.es_operacional()) throw;
        log_line(QStringLiteral("Error creando el resumen de ventas: %1").arg(QString::fromUtf8(e.what())));
        avance.completo = false;
    }
}

// True when the query finds a row (a step that has something to do). A failure to read
// counts as "yes": the step then runs and tolerates its own failure as before.
bool hace_falta(Db& db, const char* consulta) {
    try {
        return db.query_one(QString::fromLatin1(consulta)).has_value();
    } catch (const DbError&) {
        return true;
    }
}

// Seeds never stop the start: a failure leaves the seed for the next start.
template <typename F>
void semilla(Db& db, F&& paso) {
    try {
        // On the file a seed reads without the write lock (a start never queues behind another
        // till's sale; a second till seeding at once gets "busy" and skips). A server lets both
        // read and write, so there the seed reads under the write lock and seeds once.
        Transaccion tx(db, db.en_servidor() ? Transaccion::Modo::inmediata : Transaccion::Modo::diferida);
        paso();
        tx.commit();
    } catch (const std::exception&) {
    }
}

// Inside the caller's unit of work: the version goes with the step that reaches it. Never
// lowers it: a database a newer step already reached keeps saying so.
void fijar_version(Db& db, int version) {
    if (version_de_esquema(db) >= version) return;
    if (db.en_servidor()) {
        db.exec(QStringLiteral("DELETE FROM version_esquema"));
        db.exec(QStringLiteral("INSERT INTO version_esquema (version) VALUES (?)"), {version});
    } else {
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    }
}

// The audit trail. Names are copied, not referred to: a cashier deleted later keeps their
// events. Either engine refuses to change or delete an event, each with its own trigger.
const char* const SQL_AUDITORIA = R"(
CREATE TABLE auditoria (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT NOT NULL,
    terminal TEXT,
    cajero_id INTEGER,
    cajero TEXT,
    aprobo_id INTEGER,
    aprobo TEXT,
    accion TEXT NOT NULL,
    objeto TEXT,
    objeto_id INTEGER,
    detalle TEXT NOT NULL DEFAULT '',
    antes TEXT,
    despues TEXT
);
CREATE INDEX idx_auditoria_fecha ON auditoria(fecha);
)";

const char* const SQL_AUDITORIA_INMUTABLE_ARCHIVO = R"(
CREATE TRIGGER auditoria_sin_cambios BEFORE UPDATE ON auditoria
BEGIN SELECT RAISE(ABORT, 'Los eventos de auditoría no se modifican'); END;
CREATE TRIGGER auditoria_sin_borrados BEFORE DELETE ON auditoria
BEGIN SELECT RAISE(ABORT, 'Los eventos de auditoría no se borran'); END;
)";

const char* const SQL_AUDITORIA_INMUTABLE_SERVIDOR = R"(
CREATE OR REPLACE FUNCTION auditoria_inmutable() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'Los eventos de auditoría no se modifican ni se borran';
END $$;
CREATE TRIGGER auditoria_sin_cambios BEFORE UPDATE OR DELETE ON auditoria
    FOR EACH ROW EXECUTE FUNCTION auditoria_inmutable();
CREATE TRIGGER auditoria_sin_vaciado BEFORE TRUNCATE ON auditoria
    FOR EACH STATEMENT EXECUTE FUNCTION auditoria_inmutable();
)";

// The stock's history: one row per change of an article's stock, written by the database itself
// (the trigger twins below) so that no path changes the stock without its movement. A deleted
// article takes its history with it (its sales, which stay, refuse the deletion anyway).
const char* const SQL_MOVIMIENTOS_STOCK = R"(
CREATE TABLE movimientos_stock (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    articulo_id INTEGER NOT NULL REFERENCES articulos(id) ON DELETE CASCADE,
    fecha TEXT NOT NULL,
    terminal TEXT,
    cajero_id INTEGER,
    cajero TEXT,
    causa TEXT NOT NULL,
    cantidad REAL NOT NULL,
    stock_resultante REAL NOT NULL,
    venta_id INTEGER,
    compra_id INTEGER,
    motivo TEXT
);
CREATE INDEX idx_movimientos_stock_articulo ON movimientos_stock(articulo_id, id);
CREATE TABLE contexto_stock (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    fecha TEXT NOT NULL,
    causa TEXT NOT NULL,
    venta_id INTEGER,
    compra_id INTEGER,
    motivo TEXT,
    terminal TEXT,
    cajero_id INTEGER,
    cajero TEXT
);
)";

// On the file the cause of the unit of work being written waits in one row (one writer holds
// the lock at a time); the server keeps it in the transaction's own settings instead.
const char* const SQL_STOCK_ARCHIVO = R"(
CREATE TRIGGER stock_movido AFTER UPDATE OF stock ON articulos
WHEN NEW.stock IS NOT NULL AND NEW.stock IS NOT OLD.stock
BEGIN
    INSERT INTO movimientos_stock (articulo_id, fecha, terminal, cajero_id, cajero, causa, cantidad,
                                   stock_resultante, venta_id, compra_id, motivo)
    SELECT NEW.id, COALESCE(c.fecha, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')), c.terminal, c.cajero_id, c.cajero,
           COALESCE(c.causa, 'sin_causa'), round(NEW.stock - COALESCE(OLD.stock, 0.0), 3), round(NEW.stock, 3),
           c.venta_id, c.compra_id, c.motivo
    FROM (SELECT 1) LEFT JOIN contexto_stock c ON c.id = 1;
END;
CREATE TRIGGER stock_de_alta AFTER INSERT ON articulos
WHEN NEW.stock IS NOT NULL AND NEW.stock <> 0
BEGIN
    INSERT INTO movimientos_stock (articulo_id, fecha, terminal, cajero_id, cajero, causa, cantidad,
                                   stock_resultante, venta_id, compra_id, motivo)
    SELECT NEW.id, COALESCE(c.fecha, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')), c.terminal, c.cajero_id, c.cajero,
           COALESCE(c.causa, 'sin_causa'), round(NEW.stock, 3), round(NEW.stock, 3), c.venta_id, c.compra_id,
           c.motivo
    FROM (SELECT 1) LEFT JOIN contexto_stock c ON c.id = 1;
END;
)";

const char* const SQL_STOCK_SERVIDOR = R"(
CREATE OR REPLACE FUNCTION stock_movido() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    anterior double precision := 0;
BEGIN
    IF NEW.stock IS NULL THEN RETURN NULL; END IF;
    IF TG_OP = 'UPDATE' THEN
        IF OLD.stock IS NOT DISTINCT FROM NEW.stock THEN RETURN NULL; END IF;
        anterior := COALESCE(OLD.stock, 0);
    ELSIF NEW.stock = 0 THEN
        RETURN NULL;
    END IF;
    INSERT INTO movimientos_stock (articulo_id, fecha, terminal, cajero_id, cajero, causa, cantidad,
                                   stock_resultante, venta_id, compra_id, motivo)
    VALUES (NEW.id, COALESCE(NULLIF(current_setting('tolvane.fecha', true), ''),
                             to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')),
            NULLIF(current_setting('tolvane.terminal', true), ''),
            NULLIF(current_setting('tolvane.cajero_id', true), '')::integer,
            NULLIF(current_setting('tolvane.cajero', true), ''),
            COALESCE(NULLIF(current_setting('tolvane.causa', true), ''), 'sin_causa'),
            round((NEW.stock - anterior)::numeric, 3)::double precision, round(NEW.stock::numeric, 3)::double precision,
            NULLIF(current_setting('tolvane.venta_id', true), '')::integer,
            NULLIF(current_setting('tolvane.compra_id', true), '')::integer,
            NULLIF(current_setting('tolvane.motivo', true), ''));
    RETURN NULL;
END $$;
CREATE TRIGGER stock_movido AFTER INSERT OR UPDATE OF stock ON articulos
    FOR EACH ROW EXECUTE FUNCTION stock_movido();
)";

// An existing shop's history starts with what each article has now.
const char* const SQL_SALDO_INICIAL_STOCK =
    "INSERT INTO movimientos_stock (articulo_id, fecha, causa, cantidad, stock_resultante) "
    "SELECT id, ?, 'saldo_inicial', stock, stock FROM articulos WHERE stock IS NOT NULL AND stock <> 0";

// Stock-taking: a count and its lines (see recuentos.h). The lines of a deleted article go with
// it, as its history does.
const char* const SQL_RECUENTOS = R"(
CREATE TABLE recuentos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    alcance TEXT NOT NULL CHECK (alcance IN ('todos', 'departamento', 'proveedor')),
    departamento_id INTEGER REFERENCES departamentos(id) ON DELETE SET NULL,
    proveedor_id INTEGER REFERENCES proveedores(id) ON DELETE SET NULL,
    descripcion TEXT NOT NULL,
    estado TEXT NOT NULL CHECK (estado IN ('abierto', 'aplicado', 'descartado')),
    abierto_en TEXT NOT NULL,
    abierto_por TEXT,
    escaneos INTEGER NOT NULL DEFAULT 0,
    cerrado_en TEXT,
    cerrado_por TEXT,
    sin_contar TEXT
);
CREATE TABLE recuento_lineas (
    recuento_id INTEGER NOT NULL REFERENCES recuentos(id) ON DELETE CASCADE,
    articulo_id INTEGER NOT NULL REFERENCES articulos(id) ON DELETE CASCADE,
    contado REAL NOT NULL,
    esperado REAL NOT NULL,
    contado_en TEXT,
    ultimo_en TEXT NOT NULL,
    orden INTEGER NOT NULL,
    costo REAL,
    PRIMARY KEY (recuento_id, articulo_id)
);
CREATE INDEX idx_recuento_lineas_articulo ON recuento_lineas(articulo_id);
)";

// On the file an article's history is read most: its rows are kept together, ordered by the
// article and then the movement (a table without rowid, clustered on that key), so a year of a
// best seller is a few hundred consecutive pages rather than one page per movement. The id,
// which the table no longer numbers by itself, is the next after the highest (a unique index
// finds it), given by the triggers. The server keeps its own table, numbered by its sequence.
const char* const SQL_MOVIMIENTOS_STOCK_AGRUPADOS = R"(
CREATE TABLE movimientos_stock_por_articulo (
    id INTEGER NOT NULL,
    articulo_id INTEGER NOT NULL REFERENCES articulos(id) ON DELETE CASCADE,
    fecha TEXT NOT NULL,
    terminal TEXT,
    cajero_id INTEGER,
    cajero TEXT,
    causa TEXT NOT NULL,
    cantidad REAL NOT NULL,
    stock_resultante REAL NOT NULL,
    venta_id INTEGER,
    compra_id INTEGER,
    motivo TEXT,
    PRIMARY KEY (articulo_id, id)
) WITHOUT ROWID;
INSERT INTO movimientos_stock_por_articulo (id, articulo_id, fecha, terminal, cajero_id, cajero, causa, cantidad,
                                            stock_resultante, venta_id, compra_id, motivo)
    SELECT id, articulo_id, fecha, terminal, cajero_id, cajero, causa, cantidad, stock_resultante, venta_id,
           compra_id, motivo FROM movimientos_stock ORDER BY articulo_id, id;
DROP TRIGGER stock_movido;
DROP TRIGGER stock_de_alta;
DROP TABLE movimientos_stock;
ALTER TABLE movimientos_stock_por_articulo RENAME TO movimientos_stock;
CREATE UNIQUE INDEX idx_movimientos_stock_id ON movimientos_stock(id);
CREATE TRIGGER stock_movido AFTER UPDATE OF stock ON articulos
WHEN NEW.stock IS NOT NULL AND NEW.stock IS NOT OLD.stock
BEGIN
    INSERT INTO movimientos_stock (id, articulo_id, fecha, terminal, cajero_id, cajero, causa, cantidad,
                                   stock_resultante, venta_id, compra_id, motivo)
    SELECT (SELECT COALESCE(max(id), 0) + 1 FROM movimientos_stock), NEW.id,
           COALESCE(c.fecha, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')), c.terminal, c.cajero_id, c.cajero,
           COALESCE(c.causa, 'sin_causa'), round(NEW.stock - COALESCE(OLD.stock, 0.0), 3), round(NEW.stock, 3),
           c.venta_id, c.compra_id, c.motivo
    FROM (SELECT 1) LEFT JOIN contexto_stock c ON c.id = 1;
END;
CREATE TRIGGER stock_de_alta AFTER INSERT ON articulos
WHEN NEW.stock IS NOT NULL AND NEW.stock <> 0
BEGIN
    INSERT INTO movimientos_stock (id, articulo_id, fecha, terminal, cajero_id, cajero, causa, cantidad,
                                   stock_resultante, venta_id, compra_id, motivo)
    SELECT (SELECT COALESCE(max(id), 0) + 1 FROM movimientos_stock), NEW.id,
           COALESCE(c.fecha, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')), c.terminal, c.cajero_id, c.cajero,
           COALESCE(c.causa, 'sin_causa'), round(NEW.stock, 3), round(NEW.stock, 3), c.venta_id, c.compra_id,
           c.motivo
    FROM (SELECT 1) LEFT JOIN contexto_stock c ON c.id = 1;
END;
)";

// The ways the shop is paid (see medios_pago.h), its credit cards' plans, and each sale's
// payment lines: a method, a plan, the part paid with its surcharge, a reference. A method
// that was used is never deleted (the sale keeps pointing at it).
const char* const SQL_MEDIOS_PAGO = R"(
CREATE TABLE medios_pago (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL,
    tipo TEXT NOT NULL CHECK (tipo IN ('efectivo', 'cuenta_corriente', 'debito', 'credito', 'transferencia', 'qr',
                                       'otro')),
    activo INTEGER NOT NULL DEFAULT 1,
    recargo REAL NOT NULL DEFAULT 0,
    pide_referencia INTEGER NOT NULL DEFAULT 0,
    abre_cajon INTEGER NOT NULL DEFAULT 0,
    orden INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE planes_cuotas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    medio_id INTEGER NOT NULL REFERENCES medios_pago(id) ON DELETE CASCADE,
    cuotas INTEGER NOT NULL CHECK (cuotas >= 1),
    recargo REAL NOT NULL DEFAULT 0,
    UNIQUE (medio_id, cuotas)
);
CREATE TABLE pagos_venta (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    venta_id INTEGER NOT NULL REFERENCES ventas(id),
    medio_id INTEGER NOT NULL REFERENCES medios_pago(id),
    cuotas INTEGER,
    importe REAL NOT NULL,
    recargo REAL NOT NULL DEFAULT 0,
    referencia TEXT
);
CREATE INDEX idx_pagos_venta_venta ON pagos_venta(venta_id);
CREATE INDEX idx_pagos_venta_medio ON pagos_venta(medio_id);
INSERT INTO medios_pago (nombre, tipo, abre_cajon, pide_referencia, orden) VALUES
    ('Efectivo', 'efectivo', 1, 0, 1),
    ('Débito', 'debito', 0, 1, 2),
    ('Crédito', 'credito', 0, 1, 3),
    ('Transferencia', 'transferencia', 0, 1, 4),
    ('QR', 'qr', 0, 1, 5),
    ('Cuenta corriente', 'cuenta_corriente', 0, 0, 6);
INSERT INTO planes_cuotas (medio_id, cuotas, recargo)
    SELECT m.id, p.cuotas, p.recargo FROM medios_pago m
    JOIN (SELECT 1 AS cuotas, 0.0 AS recargo UNION ALL SELECT 3, 10.0 UNION ALL SELECT 6, 18.0) p ON 1 = 1
    WHERE m.tipo = 'credito';
)";

// Each payment line keeps the percentage it was charged at (a plan's surcharge may change
// later; its tickets and reports keep the one of the day). Sales recorded before the lines
// existed get theirs from their three columns: cash, the account, and their card part under an
// inactive "Tarjeta" (the shop's own, when it has one by that name), since nobody recorded which
// card it was; their reprints still say "PAGO CON TARJETA".
const char* const SQL_PAGOS_DE_VENTAS_ANTERIORES = R"(
ALTER TABLE pagos_venta ADD COLUMN recargo_pct REAL NOT NULL DEFAULT 0;
INSERT INTO medios_pago (nombre, tipo, activo, recargo, pide_referencia, abre_cajon, orden)
    SELECT 'Tarjeta', 'debito', 0, 0, 0, 0, (SELECT COALESCE(MAX(orden), 0) + 1 FROM medios_pago)
    WHERE NOT EXISTS (SELECT 1 FROM medios_pago WHERE lower(nombre) = 'tarjeta')
      AND EXISTS (SELECT 1 FROM ventas v WHERE v.pago_tarjeta <> 0
                  AND NOT EXISTS (SELECT 1 FROM pagos_venta p WHERE p.venta_id = v.id));
INSERT INTO pagos_venta (venta_id, medio_id, importe, recargo)
    SELECT v.id, m.id, v.pago_efectivo, 0 FROM ventas v JOIN medios_pago m ON m.tipo = 'efectivo'
    WHERE v.pago_efectivo <> 0 AND NOT EXISTS (SELECT 1 FROM pagos_venta p WHERE p.venta_id = v.id)
    UNION ALL
    SELECT v.id, m.id, v.pago_tarjeta, 0 FROM ventas v JOIN medios_pago m ON lower(m.nombre) = 'tarjeta'
    WHERE v.pago_tarjeta <> 0 AND NOT EXISTS (SELECT 1 FROM pagos_venta p WHERE p.venta_id = v.id)
    UNION ALL
    SELECT v.id, m.id, v.pago_cta_cte, 0 FROM ventas v JOIN medios_pago m ON m.tipo = 'cuenta_corriente'
    WHERE v.pago_cta_cte <> 0 AND NOT EXISTS (SELECT 1 FROM pagos_venta p WHERE p.venta_id = v.id);
)";

// Promotions, the articles each covers, and what each sale saved with them: on one of its
// lines, or on one of its payment lines (the part paid with a promotion's method).
const char* const SQL_PROMOCIONES = R"(
CREATE TABLE promociones (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL,
    tipo TEXT NOT NULL CHECK (tipo IN ('lleva_paga', 'unidad_con_descuento', 'precio_por_cantidad', 'porcentaje')),
    alcance TEXT NOT NULL CHECK (alcance IN ('articulos', 'departamento', 'proveedor', 'todos')),
    departamento_id INTEGER REFERENCES departamentos(id) ON DELETE SET NULL,
    proveedor_id INTEGER REFERENCES proveedores(id) ON DELETE SET NULL,
    medio_id INTEGER REFERENCES medios_pago(id),
    cantidad INTEGER NOT NULL DEFAULT 0,
    paga INTEGER NOT NULL DEFAULT 0,
    porcentaje REAL NOT NULL DEFAULT 0,
    precio REAL NOT NULL DEFAULT 0,
    dias INTEGER NOT NULL DEFAULT 127,
    desde TEXT,
    hasta TEXT,
    combinable INTEGER NOT NULL DEFAULT 0,
    activa INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE promocion_articulos (
    promocion_id INTEGER NOT NULL REFERENCES promociones(id) ON DELETE CASCADE,
    articulo_id INTEGER NOT NULL REFERENCES articulos(id) ON DELETE CASCADE,
    PRIMARY KEY (promocion_id, articulo_id)
);
CREATE TABLE ahorros_venta (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    venta_id INTEGER NOT NULL REFERENCES ventas(id),
    detalle_id INTEGER REFERENCES detalle_ventas(id),
    pago_id INTEGER REFERENCES pagos_venta(id),
    promocion_id INTEGER REFERENCES promociones(id),
    nombre TEXT NOT NULL,
    ahorro REAL NOT NULL,
    porcentaje REAL
);
CREATE INDEX idx_ahorros_venta_venta ON ahorros_venta(venta_id);
CREATE INDEX idx_ahorros_venta_promocion ON ahorros_venta(promocion_id);
)";

// The layout's changes after the converging pass, in order. The next one is
// {14, "qué hace", [](Db& db) { … }}: it never needs to tolerate its own work being there.
const std::vector<PasoEsquema>& pasos_del_esquema() {
    static const std::vector<PasoEsquema> pasos = {
        {7, QStringLiteral("auditoría"),
         [](Db& db) {
             db.exec_script(QString::fromUtf8(SQL_AUDITORIA));
             db.exec_script(QString::fromUtf8(db.en_servidor() ? SQL_AUDITORIA_INMUTABLE_SERVIDOR
                                                               : SQL_AUDITORIA_INMUTABLE_ARCHIVO));
         }},
        {8, QStringLiteral("movimientos de stock"),
         [](Db& db) {
             db.exec_script(QString::fromUtf8(SQL_MOVIMIENTOS_STOCK));
             db.exec_script(QString::fromUtf8(db.en_servidor() ? SQL_STOCK_SERVIDOR : SQL_STOCK_ARCHIVO));
             db.exec(QString::fromUtf8(SQL_SALDO_INICIAL_STOCK), {marca_de_tiempo_ahora()});
         }},
        {9, QStringLiteral("recuentos de inventario"),
         [](Db& db) { db.exec_script(QString::fromUtf8(SQL_RECUENTOS)); }},
        {10, QStringLiteral("historia del stock agrupada por artículo"),
         [](Db& db) {
             if (!db.en_servidor()) db.exec_script(QString::fromUtf8(SQL_MOVIMIENTOS_STOCK_AGRUPADOS));
         }},
        {11, QStringLiteral("medios de pago"), [](Db& db) { db.exec_script(QString::fromUtf8(SQL_MEDIOS_PAGO)); }},
        {12, QStringLiteral("líneas de pago de cada venta"),
         [](Db& db) { db.exec_script(QString::fromUtf8(SQL_PAGOS_DE_VENTAS_ANTERIORES)); }},
        {13, QStringLiteral("promociones"), [](Db& db) { db.exec_script(QString::fromUtf8(SQL_PROMOCIONES)); }},
    };
    return pasos;
}

// True once the database is at the converging pass's version (the numbered steps may follow).
bool llevar_a_la_version_convergente(Db& db) {
    Avance avance;
    agregar_columna(db, avance, "articulos", "stock_minimo REAL NOT NULL DEFAULT 0.0 CHECK (stock_minimo >= 0)");
    crear_tablas(db, avance, SQL_COMPRAS, "Error creando tablas de Compras: %1");
    agregar_columna(db, avance, "articulos", "precio_costo REAL DEFAULT 0.0 CHECK (precio_costo >= 0)");
    agregar_columna(db, avance, "departamentos", "orden INTEGER");

    crear_tablas(db, avance, (QByteArray(SQL_CAJEROS) + ";" + SQL_CAJA).constData(),
                 "Error creando tablas de Caja: %1");

    agregar_columna(db, avance, "ventas", "pago_efectivo REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, avance, "ventas", "pago_tarjeta REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, avance, "ventas", "caja_id INTEGER");
    crear_tablas(db, avance, SQL_CTA_CTE, "Error creando tabla cta_cte_movimientos: %1");

    agregar_columna(db, avance, "articulos", "fecha_vencimiento TEXT");
    agregar_columna(db, avance, "articulos", "proveedor_id INTEGER");
    agregar_columna(db, avance, "articulos", "precio_lista2 REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, avance, "articulos", "precio_lista3 REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, avance, "detalle_ventas", "precio_costo REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, avance, "ventas", "pago_cta_cte REAL NOT NULL DEFAULT 0.0");
    agregar_columna(db, avance, "cierres_caja", "ventas_cta_cte REAL NOT NULL DEFAULT 0.0");
    for (const char* col : {"cae TEXT", "cae_vto TEXT", "punto_venta INTEGER", "cbte_tipo INTEGER", "doc_tipo INTEGER",
                            "doc_nro TEXT", "qr_url TEXT"}) {
        agregar_columna(db, avance, "ventas", col);
    }
    // Credit notes: the sale a note reverses, and the sale line each of its lines gives back.
    agregar_columna(db, avance, "ventas", "venta_origen_id INTEGER REFERENCES ventas(id)");
    agregar_columna(db, avance, "detalle_ventas", "linea_origen_id INTEGER REFERENCES detalle_ventas(id)");
    // The VAT rate of each article, for electronic invoices (prices stay VAT included).
    agregar_columna(db, avance, "articulos", "iva REAL NOT NULL DEFAULT 21.0");
    crear_tablas(db, avance, SQL_FISCAL, "Error creando las tablas de facturación electrónica: %1");
    crear_tablas(db, avance, SQL_TURNO, "Error creando las tablas de movimientos de caja: %1");
    // What a sale paid in cash was handed and given back, so its reprint says it too.
    agregar_columna(db, avance, "ventas", "efectivo_entregado REAL");
    agregar_columna(db, avance, "ventas", "vuelto REAL");
    if (!crear_indices_consultas(db)) avance.completo = false;
    crear_resumen_ventas(db, avance);
    paso_tolerante(db, avance, QString::fromLatin1(SQL_BALANZA_DE_TIENDA_CON_ARTICULOS));

    if (!avance.completo) return false;
    try {
        Transaccion tx(db, Transaccion::Modo::inmediata);
        fijar_version(db, VERSION_CONVERGENTE);
        tx.commit();
        return true;
    } catch (const DbError& e) {
        if (!e.es_operacional()) throw;  // written at the next start
        return false;
    }
}

}  // namespace

int version_de_esquema(Db& db) {
    try {
        if (db.en_servidor())
            return db.scalar(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM version_esquema")).toInt();
        return db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
    } catch (const DbError& e) {
        // A server database from before the version table records none; any other failure
        // (busy, out of reach) is no answer, never "version 0".
        if (e.causa() == DbError::Causa::falta_tabla) return 0;
        throw;
    }
}

const std::vector<TablaDelEsquema>& tablas_del_esquema() {
    static const std::vector<TablaDelEsquema> tablas = {
        {"configuracion"},
        {"departamentos"},
        {"proveedores"},
        {"clientes"},
        {"cajeros"},
        {"articulos"},
        {"cajas"},
        {"cierres_caja"},
        {"compras"},
        {"detalle_compras"},
        {"ventas"},
        {"detalle_ventas"},
        {"cta_cte_movimientos"},
        {"movimientos_caja"},
        {"ventas_en_espera"},
        // The electronic invoices: the ARCA numbers and CAEs of authorised vouchers, the
        // pending ones, and the stored login ticket (ARCA gives no other for up to 12 hours).
        {"comprobantes_fiscales"},
        {"fiscal_acceso"},
        // Who did what; copied like the rest (the database refuses only changes and deletions).
        {"auditoria"},
        // The stock's history (after the articles, which it refers to), and the cause of the
        // unit being written (see movimientos_stock.h: only the file fills it, and only inside
        // a unit, so it is empty in every copy; the server has it too, for the same layout).
        {"movimientos_stock"},
        {"contexto_stock"},
        // Stock-taking (after the departments, suppliers and articles its rows name).
        {"recuentos"},
        {"recuento_lineas"},
        // The ways to pay and each sale's payment lines (after the sales).
        {"medios_pago"},
        {"planes_cuotas"},
        {"pagos_venta"},
        // The promotions, and each sale's savings (after its lines and payment lines).
        {"promociones"},
        {"promocion_articulos"},
        {"ahorros_venta"},
        {"ventas_dia_articulo", true},
        {"ventas_mes_articulo", true},
    };
    return tablas;
}

bool dar_pasos_de_esquema(Db& db, const std::vector<PasoEsquema>& pasos, bool anunciar) {
    for (const PasoEsquema& paso : pasos) {
        try {
            if (version_de_esquema(db) >= paso.version) continue;
            Transaccion tx(db, Transaccion::Modo::inmediata);
            if (version_de_esquema(db) >= paso.version) continue;  // another till gave it meanwhile
            paso.hacer(db);
            fijar_version(db, paso.version);
            tx.commit();
            if (anunciar)
                log_line(QStringLiteral("Esquema de la base: versión %1 (%2).").arg(paso.version).arg(paso.que));
        } catch (const DbError& e) {
            if (!e.es_operacional()) throw;
            // Nothing of it stays; it runs whole at the next start, and the steps after it wait.
            log_line(QStringLiteral("El paso %1 del esquema (%2) no se completó: %3")
                         .arg(paso.version)
                         .arg(paso.que, QString::fromUtf8(e.what())));
            return false;
        }
    }
    return true;
}

void rellenar_resumen_ventas(Db& db) { db.exec_script(QString::fromUtf8(SQL_RESUMEN_VENTAS_RELLENO)); }

void conservar_balanza_de_tienda_con_articulos(Db& db) {
    db.exec(QString::fromLatin1(SQL_BALANZA_DE_TIENDA_CON_ARTICULOS));
}

void crear_esquema_base(Db& db) {
    QFile archivo(schema_file());
    if (!archivo.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("No se pudo leer %1: %2").arg(schema_file(), archivo.errorString()).toStdString());
    }
    const QString schema = QString::fromUtf8(archivo.readAll());
    // Two tills that find an empty server database at once: one makes the layout, the
    // other waits for it and finds every table there.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    if (db.en_servidor()) db.exec_script(QString::fromUtf8(SQL_BASE_SERVIDOR));
    db.exec_script(schema);
    db.exec_script(QString::fromUtf8(SQL_CAJEROS));
    db.ajustar_contadores();
    tx.commit();
}

bool esquema_creado(Db& db) {
    if (!db.en_servidor())
        return db.query_one(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'ventas'")).has_value();
    return db
        .query_one(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                                  "AND table_name = 'ventas'"))
        .has_value();
}

void _crear_bd_vacia(const QString& db_path) {
    Db db(db_path, false);
    crear_esquema_base(db);
}

namespace {

bool falta_la_tabla(const DbError& e) { return e.causa() == DbError::Causa::falta_tabla; }

}  // namespace

bool negocio_configurado(Db& db) {
    QVariant valor;
    try {
        valor = db.scalar(QStringLiteral("SELECT valor FROM configuracion WHERE clave = ?"),
                          {QStringLiteral("nombre_negocio")});
    } catch (const DbError& e) {
        if (falta_la_tabla(e)) return false;
        throw;
    }
    return !valor.isNull() && !valor.toString().trimmed().isEmpty();
}

bool hay_cajeros(Db& db) {
    try {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM cajeros")).toInt() > 0;
    } catch (const DbError& e) {
        if (falta_la_tabla(e)) return false;
        throw;
    }
}

bool _negocio_configurado(const QString& db_path) {
    if (!es_url_servidor(db_path) && !QFileInfo::exists(db_path)) return false;
    // Waits for other tills' locks like the program's own connection: "locked" is never
    // taken for "not configured", which would open the wizard on a shop in use.
    Db db(db_path);
    return negocio_configurado(db);
}

namespace {

unsigned leer_be(const QByteArray& b, int desde, int bytes) {
    unsigned v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b[desde + i]);
    return v;
}

// What the 100-byte header and the file's size say, without reading any page: the
// header's text, a valid page size, and a file at least as long as the pages it declares
// (a copy cut short on a full disk or a broken share). Empty when they agree.
QString falla_de_cabecera(const QByteArray& cabecera, qint64 tamano) {
    if (cabecera.size() < 100 || !cabecera.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QStringLiteral("el archivo no es una base de datos SQLite");
    const unsigned bruto = leer_be(cabecera, 16, 2);
    const qint64 pagina = bruto == 1 ? 65536 : bruto;
    if (pagina < 512 || pagina > 65536 || (pagina & (pagina - 1)) != 0)
        return QStringLiteral("la cabecera del archivo está dañada (tamaño de página %1)").arg(bruto);
    // The page count in the header counts only when written by a SQLite that keeps it
    // (its change counter equals the "valid for" number); older files are judged by size.
    const bool cuenta_valida = leer_be(cabecera, 24, 4) == leer_be(cabecera, 92, 4);
    const qint64 paginas = cuenta_valida ? leer_be(cabecera, 28, 4) : 0;
    if (tamano < pagina || tamano < paginas * pagina) {
        return QStringLiteral("el archivo está cortado: tiene %1 bytes y su cabecera declara %2")
            .arg(tamano)
            .arg(std::max(paginas, qint64(1)) * pagina);
    }
    return {};
}

}  // namespace

RevisionBd revisar_archivo_bd(const QString& db_path) {
    const QFileInfo info(db_path);
    if (!info.exists() || info.size() == 0) return {EstadoArchivoBd::nuevo, {}};
    QFile f(db_path);
    if (!f.open(QIODevice::ReadOnly)) return {EstadoArchivoBd::danado, f.errorString()};
    const QByteArray cabecera = f.read(100);
    const qint64 tamano = f.size();
    f.close();
    if (const QString falla = falla_de_cabecera(cabecera, tamano); !falla.isEmpty())
        return {EstadoArchivoBd::danado, falla};
    // Cheap at any size: the schema and the settings are read whole, every other page is
    // left alone (reading the whole file would hold a read lock for seconds on a share and
    // grow with the year's sales). Damage deeper in the file surfaces as SQLite's corruption
    // error when the page is used.
    try {
        Db db(db_path);
        db.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
        db.query(QStringLiteral("SELECT clave, valor FROM configuracion"));
        return {EstadoArchivoBd::valido, {}};
    } catch (const DbError& e) {
        const int primario = e.codigo() & 0xff;
        // Busy after the full wait, or out of reach: not a damaged file.
        if (primario == SQLITE_BUSY || primario == SQLITE_LOCKED || primario == SQLITE_CANTOPEN ||
            primario == SQLITE_IOERR || primario == SQLITE_PERM || primario == SQLITE_READONLY) {
            throw;
        }
        // A file from before the settings table is not damaged: the start-up steps make it.
        if (primario == SQLITE_ERROR && QString::fromUtf8(e.what()).startsWith(QLatin1String("no such table")))
            return {EstadoArchivoBd::valido, {}};
        return {EstadoArchivoBd::danado, QString::fromUtf8(e.what())};
    }
}

void ejecutar_pasos_arranque(Db& db, const std::optional<QString>& pin_supervisor) {
    // A version that cannot be read (another till's long unit, a server out of reach) leaves
    // the layout steps for the next start: never taken for an old database.
    std::optional<int> version;
    try {
        version = version_de_esquema(db);
    } catch (const DbError& e) {
        if (!e.es_operacional()) throw;
        log_line(QStringLiteral("No se pudo leer la versión del esquema: %1").arg(QString::fromUtf8(e.what())));
    }
    // The numbered steps wait for the converging pass to be complete.
    if (version && (*version >= VERSION_CONVERGENTE || llevar_a_la_version_convergente(db)))
        dar_pasos_de_esquema(db, pasos_del_esquema(), *version > 0);

    // Departments another path created without a place in the order (an import) get
    // one at every start. Only a file that needs it is written: a write waits for every
    // other till's unit of work, and a start-up must not queue behind a long import.
    if (hace_falta(db, "SELECT 1 FROM departamentos WHERE orden IS NULL LIMIT 1")) {
        Avance ignorado;
        paso_tolerante(db, ignorado, QStringLiteral("UPDATE departamentos SET orden = id WHERE orden IS NULL"));
    }

    // The seeds are checked at every start: each reads before it writes.
    semilla(db, [&] {
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM proveedores")).toLongLong() == 0) {
            db.exec(QStringLiteral("INSERT INTO proveedores (nombre, condicion_iva) VALUES (?, ?)"),
                    {QStringLiteral("Proveedor General"), QStringLiteral("Responsable Inscripto")});
        }
    });
    semilla(db, [&] {
        if (pin_supervisor && db.scalar(QStringLiteral("SELECT COUNT(*) FROM cajeros")).toLongLong() == 0) {
            db.exec(QStringLiteral("INSERT INTO cajeros (nombre, pin, rol) VALUES (?, ?, ?)"),
                    {QStringLiteral("Supervisor"), guardar_pin(*pin_supervisor), QLatin1String(ROL_SUPERVISOR)});
        }
    });
    semilla(db, [&] {
        const std::pair<const char*, const char*> defaults[] = {
            {"fiscal_activo", "0"},
            {"fiscal_cuit", ""},
            {"fiscal_punto_venta", ""},
            {"fiscal_ambiente", "homologacion"},
            {"fiscal_cert_path", ""},
            {"fiscal_key_path", ""},
            {"fiscal_condicion_iva", "Responsable Inscripto"},
        };
        for (const auto& [clave, valor] : defaults) {
            if (!db.scalar(QStringLiteral("SELECT 1 FROM configuracion WHERE clave = ?"), {QString::fromUtf8(clave)})
                     .isNull()) {
                continue;
            }
            db.exec(QStringLiteral("INSERT INTO configuracion (clave, valor) VALUES (?, ?) ON CONFLICT DO NOTHING"),
                    {QString::fromUtf8(clave), QString::fromUtf8(valor)});
        }
    });
}

}  // namespace pos
