#pragma once
// The departments table: every statement on it.

#include <QString>

#include <vector>

namespace pos {

class Db;

struct Departamento {
    int id = 0;
    QString nombre;
};

// Departments in their counter order (`orden`, then id); at most `limite` when given.
std::vector<Departamento> listar_departamentos(Db& db, int limite = -1);

}  // namespace pos
