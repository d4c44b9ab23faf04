#include "core/personas/proveedores.h"

#include "core/base/db.h"

namespace pos {

std::vector<Proveedor> listar_proveedores(Db& db) {
    std::vector<Proveedor> proveedores;
    for (const Fila& f : db.query(QStringLiteral("SELECT id, nombre FROM proveedores ORDER BY nombre, id")))
        proveedores.push_back({f.value(0).toInt(), f.value(1).toString()});
    return proveedores;
}

}  // namespace pos
