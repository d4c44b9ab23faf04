#include "fixtures.h"

#include "core/base/esquema.h"
#include "core/caja/caja.h"

#include <QDir>
#include <QFile>

namespace pos::test {

int escribir_sql(Db& db, const QString& sql, const QVariantList& params) {
    Transaccion tx(db);
    const int cambios = db.exec(sql, params);
    tx.commit();
    return cambios;
}

TiendaTemporal::TiendaTemporal() {}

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
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(contenido);
}

void TiendaTemporal::configurar_negocio(const QString& nombre) {
    escribir_sql(db(),
                 QStringLiteral("INSERT OR REPLACE INTO configuracion (clave, valor) VALUES ('nombre_negocio', ?)"),
                 {nombre});
}

int TiendaTemporal::agregar_cajero(const QString& nombre, const QString& pin, const QString& rol) {
    escribir_sql(db(), QStringLiteral("INSERT INTO cajeros (nombre, pin, rol) VALUES (?, ?, ?)"),
                 {nombre, hash_pin(pin), rol});
    return static_cast<int>(db().last_insert_id());
}

int TiendaTemporal::agregar_articulo(const QString& codigo_barras, const QString& codigo, const QString& descripcion,
                                     double precio, double stock, double lista2, double lista3, double costo) {
    escribir_sql(db(),
                 QStringLiteral("INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, stock, "
                                "precio_lista2, precio_lista3, precio_costo) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {codigo_barras, codigo, descripcion, precio, stock, lista2, lista3, costo});
    return static_cast<int>(db().last_insert_id());
}

}  // namespace pos::test
