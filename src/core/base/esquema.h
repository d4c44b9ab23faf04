#pragma once
// Creation of an empty database and the start-up steps that bring any
// database, old or new, up to the current layout.

#include <QString>

#include <optional>

namespace pos {

class Db;

// Creates the database file from the base schema plus the cashier table.
// Throws std::runtime_error with the reason when any step fails.
void _crear_bd_vacia(const QString& db_path);

// True when the file exists and `nombre_negocio` holds something besides blanks.
bool _negocio_configurado(const QString& db_path);

// The start-up steps, in their fixed order; each tolerant where it must be.
// `pin_supervisor` is the installation's default supervisor PIN, if it gave one.
void ejecutar_pasos_arranque(Db& db, const std::optional<QString>& pin_supervisor);

}  // namespace pos
