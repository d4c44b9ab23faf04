#pragma once
// The departments table: every statement on it.

#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

struct Departamento {
    int id = 0;
    QString nombre;
};

// Departments in their counter order (`orden`, then id); at most `limite` when given.
std::vector<Departamento> listar_departamentos(Db& db, int limite = -1);
// Departments by name, as the catalogue's choosers list them.
std::vector<Departamento> listar_departamentos_por_nombre(Db& db);
// The department called exactly `nombre`; nullopt when there is none.
std::optional<int> id_departamento_por_nombre(Db& db, const QString& nombre);

}  // namespace pos
