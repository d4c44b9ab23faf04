#include "core/base/indices.h"

#include "core/base/db.h"

namespace pos {

bool crear_indices_consultas(Db& db) {
    bool todos = true;
    static const char* const indices[] = {
        // Sales of a day or a period: range on the stored time stamp.
        "CREATE INDEX IF NOT EXISTS idx_ventas_fecha ON ventas(fecha)",
        // Sales of one register (Z summary, closing).
        "CREATE INDEX IF NOT EXISTS idx_ventas_caja ON ventas(caja_id)",
        // Lines of a sale; holds what the article reports sum, so they never
        // visit the table itself.
        "CREATE INDEX IF NOT EXISTS idx_detalle_ventas_venta_lineas "
        "ON detalle_ventas(venta_id, articulo_id, cantidad, importe, precio_costo)",
        // Lines of an article: history of an article and the check before deleting it.
        "CREATE INDEX IF NOT EXISTS idx_detalle_ventas_articulo ON detalle_ventas(articulo_id)",
        // Articles about to expire; most articles have no date.
        "CREATE INDEX IF NOT EXISTS idx_articulos_vencimiento ON articulos(fecha_vencimiento)",
        // Articles of a supplier (replenishment).
        "CREATE INDEX IF NOT EXISTS idx_articulos_proveedor ON articulos(proveedor_id)",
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
    return todos;
}

}  // namespace pos
