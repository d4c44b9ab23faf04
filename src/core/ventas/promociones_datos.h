#pragma once
// The promotions' tables (promociones, promocion_articulos) and what each sale saved with them
// (ahorros_venta): their rows and every statement on them.

#include "core/ventas/promociones.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

// "lleva_paga", "porcentaje", … as stored; and back.
QString clave_tipo_promocion(TipoPromocion tipo);
std::optional<TipoPromocion> tipo_promocion_de_clave(const QString& clave);
QString clave_alcance(AlcancePromocion alcance);
std::optional<AlcancePromocion> alcance_de_clave(const QString& clave);

// What the promotion gives, in a few words: "Lleva 2, paga 1", "2.ª unidad con 50 % de descuento",
// "Desde 6 u., $ 900.00 c/u", "20 % de descuento", "10 % de descuento pagando con Débito" (the
// method's name given).
QString que_da(const Promocion& p, const QString& medio = {});
// "Lun, Mié, Vie", "Todos los días".
QString texto_dias(unsigned dias);

enum class EstadoPromocion { activa, programada, vencida, inactiva };
// On `hoy`: running today, or due later (its dates or weekdays), or past its last day, or off.
EstadoPromocion estado_promocion(const Promocion& p, const QDate& hoy);
QString nombre_estado(EstadoPromocion estado);

// Every promotion, newest first, with its articles.
std::vector<Promocion> listar_promociones(Db& db);
std::optional<Promocion> promocion(Db& db, int id);
// The active ones whose last day is not past: what the counter works with through the day.
std::vector<Promocion> promociones_vigentes_desde(Db& db, const QDate& dia);

// A mark that changes whenever a promotion is stored or deleted, at any till: the counter reads
// the promotions again only when it changed (or the day did). Empty before the first change.
QString marca_promociones(Db& db);

// Checks and stores a promotion with its articles (one unit of work, with its line in the
// audit trail); returns its id. Refused (DatoRechazado naming the field) for a blank name, a
// kind whose figures make no sense (2x3, 0 %, a price of 0), no day of the week, dates the wrong
// way round, or a scope without its articles, department or supplier.
int guardar_promocion(Db& db, const Promocion& p);
// Whether some sale saved something with it (it then stays, turned off, in their history).
bool promocion_usada(Db& db, int id);
// Deletes a promotion no sale used; one that was used is refused (Rechazo): deactivate it.
void eliminar_promocion(Db& db, int id);

// ---------------------------------------------------------------- what a sale saved

// One saving of a recorded sale: on one of its lines, or on one of its payment lines (the part
// paid with the promotion's method).
struct AhorroGuardado {
    std::optional<int> linea_id;
    std::optional<int> pago_id;
    std::optional<int> promocion_id;
    QString nombre;
    double ahorro = 0;
    std::optional<double> porcentaje{};  // a way of payment's promotion: its percentage that day
};
// Inside the caller's unit of work.
void insertar_ahorro_venta(Db& db, int venta_id, const AhorroGuardado& ahorro);
// In the order they were recorded; none for a sale recorded before promotions existed.
std::vector<AhorroGuardado> ahorros_de_venta(Db& db, int venta_id);

}  // namespace pos
