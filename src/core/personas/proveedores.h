#pragma once
// The suppliers table: every statement on it.

#include <QString>

#include <vector>

namespace pos {

class Db;

struct Proveedor {
    int id = 0;
    QString nombre;
};

// Every supplier by name (the article form's chooser).
std::vector<Proveedor> listar_proveedores(Db& db);

}  // namespace pos
