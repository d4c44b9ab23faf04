#pragma once
// Opening the shop: the database the paths point at, reachable and writable,
// checked before anything is written, created when new, and brought up to the
// current layout. The program, the command-line import, the tests and the
// benchmarks all open it here.

#include "core/base/app_paths.h"
#include "core/base/db.h"
#include "core/base/errores.h"

#include <memory>

namespace pos {

// Why the shop could not be opened: titulo() and what() are the box to show.
// A damaged file was not modified.
class FalloApertura : public Rechazo {
public:
    using Rechazo::Rechazo;
};

struct TiendaAbierta {
    std::unique_ptr<Db> db;
    // Neither a business name nor a cashier yet: the setup wizard comes first.
    bool necesita_asistente = false;
};

// Throws FalloApertura: the share out of reach, a folder that cannot be written,
// a damaged file, a database that cannot be created or read.
TiendaAbierta abrir_tienda(const AppPaths& paths);

}  // namespace pos
