#pragma once
// Moving a shop from its database file to a database server: every table with its ids,
// in one unit of work on the server, checked by counts and money sums on both sides.
// The file is only read.

#include "core/base/errores.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace pos {

class Db;

struct TablaMigrada {
    QString nombre;
    long long filas = 0;
};

struct SumaComparada {
    QString que;  // "ventas.total"
    double en_archivo = 0;
    double en_servidor = 0;
};

struct ResumenMigracion {
    std::vector<TablaMigrada> tablas;
    std::vector<SumaComparada> sumas;
    // The summary printed by tolvane-migrar.
    QString texto() const;
};

// Copies the shop in `origen` (a file at any layout version) into `destino` (a server
// whose start-up steps have run). Refuses (Rechazo, nothing written) a server database that
// already holds a shop: articles, sales, cashiers or a business name. Any difference in
// the counts or the sums undoes the whole copy.
ResumenMigracion migrar_a_servidor(Db& origen, Db& destino);

}  // namespace pos
