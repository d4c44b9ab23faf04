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

// How many departments the counter shows as buttons, first in order.
inline constexpr int DEPARTAMENTOS_EN_MOSTRADOR = 8;

// Departments in their counter order (`orden`, then id; a missing `orden` first);
// at most `limite` when given.
std::vector<Departamento> listar_departamentos(Db& db, int limite = -1);
// Departments by name, as the catalogue's choosers list them.
std::vector<Departamento> listar_departamentos_por_nombre(Db& db);
// The department called exactly `nombre`; nullopt when there is none.
std::optional<int> id_departamento_por_nombre(Db& db, const QString& nombre);

// Each of these is one unit of work: it commits, or rolls back and raises the
// database's error (a duplicate name is an integrity error).

// Adds a department after the last one in order; returns its id. The name is trimmed.
int agregar_departamento(Db& db, const QString& nombre);
void renombrar_departamento(Db& db, int id, const QString& nombre);
// Deletes the department; its articles stay, without department.
void eliminar_departamento(Db& db, int id);
// Moves the department one place up (`paso` -1) or down (+1) in the counter order.
// False when it is already first or last (or gone), and nothing changes.
bool mover_departamento(Db& db, int id, int paso);

}  // namespace pos
