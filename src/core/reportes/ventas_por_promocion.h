#pragma once
// Reportes → "Ventas por promoción": over a period, what each promotion sold and what it saved
// the customers, and what the credit notes of the period gave back of what it sold.

#include "core/reportes/reportes.h"

#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

struct VentasPorPromocion {
    std::optional<int> promocion_id;
    QString nombre;
    int ventas = 0;         // sales it saved something in
    double unidades = 0.0;  // units of the lines it took (none for a way of payment's)
    double cobrado = 0.0;   // what those lines (or the part paid that way) were charged
    double ahorro = 0.0;    // what it saved
    double devuelto = 0.0;  // what the period's credit notes gave back of those lines
};

// One row per promotion, the one that saved most first.
std::vector<VentasPorPromocion> ventas_por_promocion(Db& db, const RangoFechas& rango);

}  // namespace pos
