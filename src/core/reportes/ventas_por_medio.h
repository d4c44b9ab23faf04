#pragma once
// Reportes → "Ventas por medio de pago": what each way of payment (a method, or a credit card's
// plan) took over a period, net of the credit notes, to match against the card terminal's
// batches and the bank's statement.

#include "core/reportes/reportes.h"

#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

struct VentasPorMedio {
    int medio_id = 0;
    QString nombre;        // "Débito", "Crédito 3 cuotas"
    QString tipo;          // the method's kind as stored
    int ventas = 0;        // sales paid partly or wholly that way
    int notas = 0;         // credit notes that gave back that way
    double importe = 0.0;  // the part of the sales it paid, net of the notes
    double recargo = 0.0;  // its surcharges (negative: discounts)
    double total = 0.0;    // what it took: importe + recargo
};

// One row per way, in the shop's order of its methods and then by instalments. `medio_id`
// narrows it to one method and `cuotas` to one of its plans.
std::vector<VentasPorMedio> ventas_por_medio_de_pago(Db& db, const RangoFechas& rango,
                                                     std::optional<int> medio_id = std::nullopt,
                                                     std::optional<int> cuotas = std::nullopt);

// The methods a period may be narrowed to (every one the shop has, active or not), with their
// plans.
struct MedioDelReporte {
    int id = 0;
    QString nombre;
    std::vector<int> cuotas;
};
std::vector<MedioDelReporte> medios_del_reporte(Db& db);

}  // namespace pos
