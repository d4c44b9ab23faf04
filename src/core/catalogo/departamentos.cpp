#include "core/catalogo/departamentos.h"

#include "core/base/db.h"

namespace pos {

std::vector<Departamento> listar_departamentos(Db& db, int limite) {
    std::vector<Departamento> deps;
    for (const Fila& f : db.query(QStringLiteral("SELECT id, nombre FROM departamentos ORDER BY orden, id LIMIT ?"),
                                  {limite})) {
        deps.push_back({f.value(0).toInt(), f.value(1).toString()});
    }
    return deps;
}

}  // namespace pos
