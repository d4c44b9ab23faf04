/*
 * Totals a period's payments by method and instalment count, and lists the methods and plans that
 * can serve as filters. The totals are computed in SQL from the payment lines, so a sale paid in
 * two ways counts in two rows; the code then only names and rounds each row.
 */
#include "core/reportes/ventas_por_medio.h"

#include "core/base/db.h"
#include "core/base/formato.h"

namespace pos {

// An absent filter is bound as 0, which makes its "? = 0" test true and lets every row through;
// that is why each filter is bound twice. The end of the range is exclusive. Sales and notes are
// counted as distinct ids because one sale may have several payment lines in a group.
std::vector<VentasPorMedio> ventas_por_medio_de_pago(Db& db, const RangoFechas& rango, std::optional<int> medio_id,
                                                     std::optional<int> cuotas) {
    std::vector<VentasPorMedio> r;
    for (const Registro& f : db.registros(QStringLiteral(R"(
SELECT m.id AS medio_id, m.nombre AS nombre, m.tipo AS tipo, p.cuotas AS cuotas,
       COUNT(DISTINCT CASE WHEN v.venta_origen_id IS NULL THEN v.id END) AS ventas,
       COUNT(DISTINCT CASE WHEN v.venta_origen_id IS NOT NULL THEN v.id END) AS notas,
       COALESCE(SUM(p.importe), 0.0) AS importe, COALESCE(SUM(p.recargo), 0.0) AS recargo
FROM ventas v JOIN pagos_venta p ON p.venta_id = v.id JOIN medios_pago m ON m.id = p.medio_id
WHERE v.fecha >= ? AND v.fecha < ? AND (? = 0 OR m.id = ?) AND (? = 0 OR p.cuotas = ?)
GROUP BY m.id, m.nombre, m.tipo, m.orden, p.cuotas
ORDER BY m.orden, m.id, p.cuotas)"),
                                          {rango.ts_desde, rango.ts_hasta, medio_id.value_or(0), medio_id.value_or(0),
                                           cuotas.value_or(0), cuotas.value_or(0)})) {
        VentasPorMedio v;
        v.medio_id = f.entero32("medio_id");
        v.nombre = nombre_medio_pago(f.texto("nombre"), f.entero_o_nulo("cuotas"));
        v.tipo = f.texto("tipo");
        v.ventas = f.entero32("ventas");
        v.notas = f.entero32("notas");
        v.importe = redondear2(f.real("importe"));
        v.recargo = redondear2(f.real("recargo"));
        // Added from the rounded parts, so the printed row adds up to the cent.
        v.total = redondear2(v.importe + v.recargo);
        r.push_back(v);
    }
    return r;
}

std::vector<MedioDelReporte> medios_del_reporte(Db& db) {
    std::vector<MedioDelReporte> r;
    for (const Registro& f : db.registros(QStringLiteral("SELECT id, nombre FROM medios_pago ORDER BY orden, id")))
        r.push_back({f.entero32("id"), f.texto("nombre"), {}});
    // One query per method; a method without plans keeps an empty list.
    for (MedioDelReporte& m : r)
        for (const Registro& p : db.registros(
                 QStringLiteral("SELECT cuotas FROM planes_cuotas WHERE medio_id = ? ORDER BY cuotas"), {m.id}))
            m.cuotas.push_back(p.entero32("cuotas"));
    return r;
}

}  // namespace pos
