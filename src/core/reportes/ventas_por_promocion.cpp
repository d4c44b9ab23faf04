/*
 * Reports for each promotion what it sold and saved in a period, and what credit notes gave back.
 * Two queries feed one list: the first creates a row per promotion from the sales, the second adds
 * the returns to the matching row or appends a new one. Sorting comes last because those appended
 * rows arrive after the others.
 */
#include "core/reportes/ventas_por_promocion.h"

#include "core/base/db.h"
#include "core/base/formato.h"

#include <algorithm>

namespace pos {

// A saving points to a sale line or to a payment line, hence the two LEFT JOINs. The amount
// charged is the line's importe when there is one, otherwise the payment's importe plus recargo; a
// saving on a payment adds no units.
std::vector<VentasPorPromocion> ventas_por_promocion(Db& db, const RangoFechas& rango) {
    std::vector<VentasPorPromocion> r;
    // The sales of the period by their date; each saving on a line or on a payment line.
    for (const Registro& f : db.registros(QStringLiteral(R"(
SELECT a.promocion_id AS promocion_id, MAX(a.nombre) AS nombre, COUNT(DISTINCT a.venta_id) AS ventas,
       COALESCE(SUM(d.cantidad), 0.0) AS unidades,
       COALESCE(SUM(COALESCE(d.importe, p.importe + p.recargo)), 0.0) AS cobrado,
       COALESCE(SUM(a.ahorro), 0.0) AS ahorro
FROM ventas v JOIN ahorros_venta a ON a.venta_id = v.id
LEFT JOIN detalle_ventas d ON d.id = a.detalle_id
LEFT JOIN pagos_venta p ON p.id = a.pago_id
WHERE v.fecha >= ? AND v.fecha < ? AND v.venta_origen_id IS NULL
GROUP BY a.promocion_id)"),
                                          {rango.ts_desde, rango.ts_hasta})) {
        VentasPorPromocion v;
        v.promocion_id = f.entero_o_nulo("promocion_id");
        v.nombre = f.texto("nombre");
        v.ventas = f.entero32("ventas");
        v.unidades = f.real("unidades");
        v.cobrado = redondear2(f.real("cobrado"));
        v.ahorro = redondear2(f.real("ahorro"));
        r.push_back(v);
    }
    // The period's credit notes, by their date, on lines a promotion took (a line taken by two
    // counts for each).
    for (const Registro& f : db.registros(QStringLiteral(R"(
SELECT a.promocion_id AS promocion_id, MAX(a.nombre) AS nombre, COALESCE(-SUM(n.importe), 0.0) AS devuelto
FROM ventas nc JOIN detalle_ventas n ON n.venta_id = nc.id
JOIN ahorros_venta a ON a.detalle_id = n.linea_origen_id
WHERE nc.fecha >= ? AND nc.fecha < ? AND nc.venta_origen_id IS NOT NULL
GROUP BY a.promocion_id)"),
                                          {rango.ts_desde, rango.ts_hasta})) {
        const auto id = f.entero_o_nulo("promocion_id");
        // Savings without a promotion id form one SQL group, and two empty optionals compare
        // equal, so their returns find the same row.
        auto fila = std::find_if(r.begin(), r.end(), [&](const VentasPorPromocion& v) { return v.promocion_id == id; });
        // A note may fall in this period while its sale belongs to an earlier one. Such a
        // promotion gets a row with zero sales and only its returns.
        if (fila == r.end()) {
            r.push_back({id, f.texto("nombre")});
            // push_back may reallocate the vector, so the iterator has to be taken again before it
            // is used below.
            fila = r.end() - 1;
        }
        fila->devuelto = redondear2(f.real("devuelto"));
    }
    // The savings compared are already rounded to cents, so rows that print the same amount are
    // ordered by name.
    std::sort(r.begin(), r.end(), [](const VentasPorPromocion& a, const VentasPorPromocion& b) {
        if (a.ahorro != b.ahorro) return a.ahorro > b.ahorro;
        return a.nombre < b.nombre;
    });
    return r;
}

}  // namespace pos
