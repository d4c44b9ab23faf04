#include "core/base/indices.h"

#include "core/base/db.h"

#include <QString>

namespace pos {

namespace {
// Articles about to expire (most articles have no date); articles of a supplier
// (replenishment); the article manager's list in its order and with its columns, so that
// opening it reads the index from start to end instead of sorting the catalogue.
const char* const INDICES_ARTICULOS[][2] = {
    {"idx_articulos_vencimiento",
     "CREATE INDEX IF NOT EXISTS idx_articulos_vencimiento ON articulos(fecha_vencimiento)"},
    {"idx_articulos_proveedor", "CREATE INDEX IF NOT EXISTS idx_articulos_proveedor ON articulos(proveedor_id)"},
    {"idx_articulos_lista",
     "CREATE INDEX IF NOT EXISTS idx_articulos_lista ON articulos(descripcion, id, codigo_barras, codigo, "
     "precio_unitario, stock, stock_minimo, departamento_id)"},
};
}  // namespace

void quitar_indices_articulos(Db& db) {
    for (const auto& [nombre, crear] : INDICES_ARTICULOS)
        db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(nombre)));
}

void crear_indices_articulos(Db& db) {
    for (const auto& [nombre, crear] : INDICES_ARTICULOS) db.exec(QLatin1String(crear));
}

bool crear_indices_consultas(Db& db) {
    bool todos = true;
    static const char* const indices[] = {
        // Sales of a day or a period: range on the stored time stamp.
        "CREATE INDEX IF NOT EXISTS idx_ventas_fecha ON ventas(fecha)",
        // Sales of one register (Z summary, closing).
        "CREATE INDEX IF NOT EXISTS idx_ventas_caja ON ventas(caja_id)",
        // The article reports once read every line through this index; they now read
        // the per-day and per-month sums, and a sale no longer pays for its upkeep.
        "DROP INDEX IF EXISTS idx_detalle_ventas_venta_lineas",
        // Lines of an article: history of an article and the check before deleting it.
        "CREATE INDEX IF NOT EXISTS idx_detalle_ventas_articulo ON detalle_ventas(articulo_id)",
        // The credit notes of a sale and what they gave back of each line; sales are the
        // most rows and carry neither, so only the notes are indexed.
        "CREATE INDEX IF NOT EXISTS idx_ventas_origen ON ventas(venta_origen_id) WHERE venta_origen_id IS NOT NULL",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one statement over two lines
        "CREATE INDEX IF NOT EXISTS idx_detalle_ventas_origen ON detalle_ventas(linea_origen_id) "
        "WHERE linea_origen_id IS NOT NULL",
    };
    for (const char* sql : indices) {
        try {
            Transaccion tx(db);
            db.exec(QString::fromLatin1(sql));
            tx.commit();
        } catch (const DbError& e) {
            if (!e.es_operacional()) throw;
            todos = false;
        }
    }
    try {
        Transaccion tx(db);
        crear_indices_articulos(db);
        tx.commit();
    } catch (const DbError& e) {
        if (!e.es_operacional()) throw;
        todos = false;
    }
    return todos;
}

}  // namespace pos
