#pragma once
// Promotions as an Argentine shop runs them: "2x1 en gaseosas", "segunda unidad al 50 %",
// "llevando 6, $ 900 c/u", "miércoles 20 % en lácteos". Each has a name, the articles it
// covers (some articles, a department, a supplier's, or every article), the days of the week
// and the dates it runs, whether it combines with others, and an active switch.
//
// What a cart saves is worked out here from its lines alone (no database), so the counter can
// run it after every scan: each promotion on the lines it covers, the cheapest units going free
// or discounted; when promotions that do not combine compete for the same lines, the one that
// saves the customer most takes them (on a tie, the oldest), and so on with what is left;
// promotions that combine add their saving to any line no such winner took.

#include "core/ventas/medios_pago.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pos {

enum class TipoPromocion {
    // The two unit kinds work out what the cheapest units save, then spread it over the lines
    // that gave the units, in proportion to their amounts.
    lleva_paga,            // N×M: takes N, pays M (2x1, 3x2); the cheapest N − M of each N go free
    unidad_con_descuento,  // every Nth unit at X % off (second unit at 50 %): the cheapest ones
    precio_por_cantidad,   // from N units of an article, each at a price of its own
    porcentaje,            // X % off each unit covered
};

enum class AlcancePromocion { articulos, departamento, proveedor, todos };

struct Promocion {
    int id = 0;
    QString nombre;
    TipoPromocion tipo = TipoPromocion::porcentaje;
    AlcancePromocion alcance = AlcancePromocion::articulos;
    std::vector<int> articulos;          // alcance articulos
    std::optional<int> departamento_id;  // alcance departamento
    std::optional<int> proveedor_id;     // alcance proveedor
    int cantidad = 0;                   // N: units taken (lleva_paga), every Nth (unidad), from N (precio_por_cantidad)
    int paga = 0;                       // M of lleva_paga
    double porcentaje = 0;              // unidad_con_descuento and porcentaje
    double precio = 0;                  // precio_por_cantidad: each unit's price from N units
    unsigned dias = 0x7F;               // bit 0 Monday … bit 6 Sunday
    std::optional<QDate> desde, hasta;  // both included
    bool combinable = false;
    bool activa = true;
    // Only paying with this method (a percentage off the part it pays, at the payment window);
    // the cart's promotions leave such a promotion alone.
    std::optional<int> medio_id{};

    // Runs that day: active, inside its dates, on that weekday.
    bool vigente(const QDate& dia) const;
};

// What the promotions see of a cart line.
struct LineaPromocionable {
    int articulo_id = 0;
    std::optional<int> departamento_id;
    std::optional<int> proveedor_id;
    double cantidad = 0;  // only whole units count for the unit promotions (a weighed line, none)
    double precio_unitario = 0;
    double importe = 0;
    bool operator==(const LineaPromocionable&) const = default;
};

// One promotion's saving on one line, to the cent.
struct AhorroPromocion {
    int promocion_id = 0;
    QString nombre;
    double ahorro = 0;
};

struct AhorrosCarrito {
    std::vector<std::vector<AhorroPromocion>> por_linea;  // in the cart's order
    double total = 0;
    // What a line is charged once its savings are taken off (never below 0).
    double importe_con_ahorro(size_t linea, double importe) const;
};

// Whether the promotion covers the line's article.
bool cubre(const Promocion& p, const LineaPromocionable& l);
// The promotion alone on the lines (every one it covers), each line's saving to the cent.
std::vector<double> ahorro_de(const Promocion& p, const std::vector<LineaPromocionable>& lineas);
// Every promotion running on `dia` applied to the cart, as the header above says.
AhorrosCarrito aplicar_promociones(const std::vector<LineaPromocionable>& lineas,
                                   const std::vector<Promocion>& promociones, const QDate& dia);

// The promotions of a day looked up by what they cover, so that a cart none of them touches costs
// a few lookups per line instead of a pass over every promotion.
class IndicePromociones {
public:
    IndicePromociones() = default;
    // Those of `promociones` running on `dia` that work on the cart (not a way of payment's).
    IndicePromociones(const std::vector<Promocion>& promociones, const QDate& dia);
    // The promotions covering some of the lines, oldest first.
    std::vector<Promocion> para(const std::vector<LineaPromocionable>& lineas) const;
    bool vacio() const { return promociones_.empty(); }

private:
    std::vector<Promocion> promociones_;
    std::unordered_map<int, std::vector<size_t>> por_articulo_, por_departamento_, por_proveedor_;
    std::vector<size_t> de_todo_;
};

// ---------------------------------------------------------------- paying with a promoted method

// Each way to pay whose method has a promotion running on `dia` ("10 % pagando con débito")
// gets it: the percentage off comes out of the way's surcharge (so it falls on the part paid
// that way, as a surcharge does), and the way names the promotion. Of several for one method,
// the largest percentage (on a tie, the oldest). `tope` says how much of the sale the chosen
// promotion may take its percentage off (what it covers; without what other promotions took when
// it does not combine), across every part paid that way (see calcular_cobro); none: all of it.
using TopeDeMedio = std::function<std::optional<double>(const Promocion&)>;
void aplicar_promociones_de_medio(std::vector<OpcionPago>& opciones, const std::vector<Promocion>& promociones,
                                  const QDate& dia, const TopeDeMedio& tope = {});

}  // namespace pos
