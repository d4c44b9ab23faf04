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

std::vector<Departamento> listar_departamentos_por_nombre(Db& db) {
    std::vector<Departamento> deps;
    for (const Fila& f : db.query(QStringLiteral("SELECT id, nombre FROM departamentos ORDER BY nombre, id")))
        deps.push_back({f.value(0).toInt(), f.value(1).toString()});
    return deps;
}

std::optional<int> id_departamento_por_nombre(Db& db, const QString& nombre) {
    const QVariant id = db.scalar(QStringLiteral("SELECT id FROM departamentos WHERE nombre = ?"), {nombre});
    if (id.isNull()) return std::nullopt;
    return id.toInt();
}

}  // namespace pos
