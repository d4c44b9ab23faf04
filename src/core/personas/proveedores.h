#pragma once
// The suppliers table (proveedores): its rows and every statement on it.

#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

struct Proveedor {
    int id = 0;
    QString nombre;
    QString cuit;
    QString telefono;
    QString domicilio;
    QString email;
    QString condicion_iva;
};

// Every supplier by name for an empty filter; otherwise those whose name, CUIT or
// address contains the trimmed text (SQLite LIKE, "%" and "_" act as wildcards).
std::vector<Proveedor> listar_proveedores(Db& db, const QString& filtro = {});
std::optional<Proveedor> obtener_proveedor(Db& db, int id);
// Stores a new supplier (no id) or changes one; trimmed texts, empty ones as null,
// "Responsable Inscripto" when no condition is given. Refuses an empty name, and
// reports any constraint failure as a CUIT another supplier has (CuitDuplicado).
// Returns the id.
int guardar_proveedor(Db& db, std::optional<int> id, const Proveedor& datos);
// Deletes a supplier in one unit of work: its purchases stay without supplier, its
// current-account movements stay, articles keep naming it.
void eliminar_proveedor(Db& db, int id);

}  // namespace pos
