-- Base layout of the shop's database. Columns and tables that came later are
-- added by the start-up steps, so every database, old or new, ends up alike.

CREATE TABLE IF NOT EXISTS configuracion (
    clave TEXT PRIMARY KEY,
    valor TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS departamentos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL UNIQUE
);

CREATE TABLE IF NOT EXISTS articulos (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    codigo_barras TEXT UNIQUE,
    codigo TEXT UNIQUE,
    descripcion TEXT NOT NULL DEFAULT '',
    precio_unitario REAL NOT NULL DEFAULT 0.0,
    stock REAL NOT NULL DEFAULT 0.0,
    departamento_id INTEGER REFERENCES departamentos(id) ON DELETE SET NULL
);

CREATE TABLE IF NOT EXISTS clientes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    nombre TEXT NOT NULL,
    cuit TEXT UNIQUE,
    domicilio TEXT,
    localidad TEXT,
    telefono TEXT,
    condicion_iva TEXT NOT NULL DEFAULT 'Consumidor Final'
);

CREATE TABLE IF NOT EXISTS ventas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    fecha TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    tipo_comprobante TEXT NOT NULL,
    nro_comprobante TEXT,
    cliente_id INTEGER NOT NULL DEFAULT 1 REFERENCES clientes(id),
    subtotal REAL NOT NULL DEFAULT 0.0,
    descuento REAL NOT NULL DEFAULT 0.0,
    recargo REAL NOT NULL DEFAULT 0.0,
    total REAL NOT NULL DEFAULT 0.0
);

CREATE TABLE IF NOT EXISTS detalle_ventas (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    venta_id INTEGER NOT NULL REFERENCES ventas(id),
    articulo_id INTEGER NOT NULL REFERENCES articulos(id),
    cantidad REAL NOT NULL,
    precio_unitario REAL NOT NULL,
    importe REAL NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_ventas_tipo ON ventas(tipo_comprobante, id);
CREATE INDEX IF NOT EXISTS idx_detalle_ventas_venta ON detalle_ventas(venta_id);

INSERT INTO clientes (id, nombre, condicion_iva)
VALUES (1, 'Consumidor Final', 'Consumidor Final')
ON CONFLICT DO NOTHING;
