/*
 * Works out what promotions take off the lines of a cart, and off the surcharge of the ways to
 * pay. cubre says whether a promotion reaches a line, ahorro_de what one promotion alone would
 * save on each line, and aplicar_promociones chooses among them and adds up the result.
 * IndicePromociones keeps the promotions in force on one day, so that para can hand over just
 * those that may touch a cart. Promotions tied to a payment method are left out of both and go
 * through aplicar_promociones_de_medio. Sums and comparisons are made in whole cents, so the
 * savings of the lines add up exactly to the total.
 */
#include "core/ventas/promociones.h"

#include "core/base/formato.h"

#include <algorithm>
#include <cmath>

namespace pos {

namespace {

// The whole units of a line; a weighed line (2.35 kg) has none.
long long unidades(const LineaPromocionable& l) {
    // Rounding to thousandths first keeps a quantity stored as 2.9999999 counting as 3 units. Zero
    // and negative quantities give none.
    const long long milesimas = std::llround(l.cantidad * 1000.0);
    return milesimas > 0 && milesimas % 1000 == 0 ? milesimas / 1000 : 0;
}

struct Unidad {
    long long precio;  // in cents
    size_t linea;
};

// The units the promotion covers, cheapest first (on equal prices, the later line's first).
std::vector<Unidad> unidades_cubiertas(const Promocion& p, const std::vector<LineaPromocionable>& lineas) {
    // One entry per unit, not per line, so units of different lines can complete a group together.
    std::vector<Unidad> r;
    for (size_t i = 0; i < lineas.size(); ++i) {
        if (!cubre(p, lineas[i])) continue;
        for (long long u = unidades(lineas[i]); u > 0; --u) r.push_back({en_centavos(lineas[i].precio_unitario), i});
    }
    std::stable_sort(r.begin(), r.end(), [](const Unidad& a, const Unidad& b) {
        return a.precio != b.precio ? a.precio < b.precio : a.linea > b.linea;
    });
    return r;
}

// `total` cents spread over the lines that gave the units, in proportion to their amounts (the
// largest remainders get the odd cents): every line of a mixed 2x1 carries its share, so a
// credit note of either gives back what was paid for it.
void repartir(long long total, const std::vector<Unidad>& unidades, const std::vector<LineaPromocionable>& lineas,
              std::vector<long long>& c) {
    // Adds to `c`, which is indexed like `lineas`. With 1000 cents over lines of 1000 and 2000,
    // the shares are 333 (remainder 1000) and 666 (remainder 2000); the cent left goes to the
    // second line, 667.
    if (total <= 0) return;
    std::vector<size_t> dieron;
    for (const Unidad& u : unidades)
        if (std::find(dieron.begin(), dieron.end(), u.linea) == dieron.end()) dieron.push_back(u.linea);
    // The units arrive by price; back in cart order, the stable sort below gives the odd cent to
    // the earlier line when remainders are equal.
    std::sort(dieron.begin(), dieron.end());
    long long suma = 0;
    for (size_t i : dieron) suma += en_centavos(lineas[i].importe);
    if (suma <= 0) return;
    std::vector<std::pair<long long, size_t>> restos;  // (remainder, line)
    long long repartido = 0;
    for (size_t i : dieron) {
        const long long parte = total * en_centavos(lineas[i].importe);
        c[i] += parte / suma;
        repartido += parte / suma;
        restos.emplace_back(parte % suma, i);
    }
    std::stable_sort(restos.begin(), restos.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Rounding down loses less than one cent per line, so one pass over the remainders is enough
    // to reach `total`.
    for (size_t k = 0; repartido < total && k < restos.size(); ++k, ++repartido) ++c[restos[k].second];
}

}  // namespace

// Both end dates are included, and a missing one leaves that side open. Bit 0 of `dias` is Monday
// and bit 6 Sunday: a Saturday, day 6 for Qt, tests bit 5. An invalid date has to be turned away
// first, as its day of the week is 0 and the shift would be negative.
bool Promocion::vigente(const QDate& dia) const {
    if (!activa || !dia.isValid()) return false;
    if (desde && dia < *desde) return false;
    if (hasta && dia > *hasta) return false;
    return (dias >> (dia.dayOfWeek() - 1)) & 1U;
}

// A line beyond `por_linea` has no savings and keeps its amount; the result never goes below zero.
double AhorrosCarrito::importe_con_ahorro(size_t linea, double importe) const {
    long long ahorro = 0;
    if (linea < por_linea.size())
        for (const AhorroPromocion& a : por_linea[linea]) ahorro += en_centavos(a.ahorro);
    return de_centavos(std::max(0LL, en_centavos(importe) - ahorro));
}

bool cubre(const Promocion& p, const LineaPromocionable& l) {
    switch (p.alcance) {
    case AlcancePromocion::articulos:
        return std::find(p.articulos.begin(), p.articulos.end(), l.articulo_id) != p.articulos.end();
    case AlcancePromocion::departamento:
        // A promotion with no department set covers nothing; the comparison alone would match two
        // empty ids.
        return p.departamento_id && l.departamento_id == p.departamento_id;
    case AlcancePromocion::proveedor:
        return p.proveedor_id && l.proveedor_id == p.proveedor_id;
    case AlcancePromocion::todos:
        return true;
    }
    return false;
}

// Returns one saving per line, in the order of `lineas`, looking neither at dates nor at other
// promotions. A line with quantity and amount 0 saves nothing under any type, which
// aplicar_promociones relies on to take lines out.
std::vector<double> ahorro_de(const Promocion& p, const std::vector<LineaPromocionable>& lineas) {
    std::vector<long long> c(lineas.size(), 0);
    switch (p.tipo) {
    case TipoPromocion::porcentaje:
        for (size_t i = 0; i < lineas.size(); ++i)
            if (cubre(p, lineas[i])) c[i] = en_centavos(redondear2(lineas[i].importe * p.porcentaje / 100.0));
        break;
    case TipoPromocion::precio_por_cantidad:
        for (size_t i = 0; i < lineas.size(); ++i) {
            const LineaPromocionable& l = lineas[i];
            // The minimum has to be reached by a single line, and weighed lines count too. From 3
            // at 80.00, a line of 4 worth 400.00 is charged 320.00 and saves 80.00; a line of 2
            // saves nothing.
            if (!cubre(p, l) || p.cantidad <= 0 || std::llround(l.cantidad * 1000.0) < p.cantidad * 1000LL) continue;
            c[i] = std::max(0LL, en_centavos(l.importe) - en_centavos(redondear2(l.cantidad * p.precio)));
        }
        break;
    case TipoPromocion::lleva_paga: {
        if (p.cantidad <= 0 || p.paga < 0 || p.paga >= p.cantidad) break;
        const std::vector<Unidad> u = unidades_cubiertas(p, lineas);
        // The division comes first so that only complete groups count: in a 3x2 with 7 units, 7 /
        // 3 = 2 groups, 2 × (3 − 2) = 2 free units. They are the cheapest of all the units
        // covered, not the cheapest of each group.
        const size_t gratis = u.size() / static_cast<size_t>(p.cantidad) * static_cast<size_t>(p.cantidad - p.paga);
        long long total = 0;
        for (size_t k = 0; k < gratis; ++k) total += u[k].precio;
        repartir(total, u, lineas, c);
        break;
    }
    case TipoPromocion::unidad_con_descuento: {
        if (p.cantidad <= 0) break;
        const std::vector<Unidad> u = unidades_cubiertas(p, lineas);
        // One unit per complete group gets the percentage, cheapest first: with groups of 2, 5
        // units give 2 discounted ones. Each is rounded to the cent on its own before adding.
        const size_t con_descuento = u.size() / static_cast<size_t>(p.cantidad);
        long long total = 0;
        for (size_t k = 0; k < con_descuento; ++k)
            total += en_centavos(redondear2(de_centavos(u[k].precio) * p.porcentaje / 100.0));
        repartir(total, u, lineas, c);
        break;
    }
    }
    // Units are valued at the unit price but a line is charged its own amount, so the saving is
    // held to that amount.
    std::vector<double> r(lineas.size(), 0.0);
    for (size_t i = 0; i < lineas.size(); ++i)
        r[i] = de_centavos(std::clamp(c[i], 0LL, en_centavos(lineas[i].importe)));
    return r;
}

AhorrosCarrito aplicar_promociones(const std::vector<LineaPromocionable>& lineas,
                                   const std::vector<Promocion>& promociones, const QDate& dia) {
    AhorrosCarrito r;
    r.por_linea.resize(lineas.size());
    // Only what runs today and covers some line of this cart is looked at.
    std::vector<const Promocion*> exclusivas, combinables;
    for (const Promocion& p : promociones) {
        if (!p.vigente(dia) || p.medio_id) continue;
        if (std::none_of(lineas.begin(), lineas.end(), [&](const LineaPromocionable& l) { return cubre(p, l); }))
            continue;
        (p.combinable ? combinables : exclusivas).push_back(&p);
    }
    // Order by id makes the result independent of the order of the list: it settles ties between
    // exclusive promotions and decides which combinable one takes its saving first.
    const auto por_id = [](const Promocion* a, const Promocion* b) { return a->id < b->id; };
    std::sort(exclusivas.begin(), exclusivas.end(), por_id);
    std::sort(combinables.begin(), combinables.end(), por_id);

    // The promotions that do not combine: the one that saves most on what is left takes its
    // lines, then the next on the lines left, until none saves anything. A promotion's saving is
    // worked out again only when a line it covers was taken.
    std::vector<LineaPromocionable> quedan = lineas;  // a line taken counts no more
    struct Candidata {
        const Promocion* p;
        std::vector<double> ahorro;
        long long total = 0;
    };
    auto evaluar = [&](Candidata& c) {
        c.ahorro = ahorro_de(*c.p, quedan);
        c.total = 0;
        for (const double x : c.ahorro) c.total += en_centavos(x);
    };
    std::vector<Candidata> candidatas;
    for (const Promocion* p : exclusivas) evaluar(candidatas.emplace_back(Candidata{p, {}, 0}));
    while (!candidatas.empty()) {
        size_t mejor = 0;
        for (size_t k = 1; k < candidatas.size(); ++k)  // strictly more: on a tie the oldest stays
            if (candidatas[k].total > candidatas[mejor].total) mejor = k;
        if (candidatas[mejor].total <= 0) break;
        // Moved out before the erase, which shifts the later candidates down and keeps them in id
        // order.
        const Candidata ganadora = std::move(candidatas[mejor]);
        candidatas.erase(candidatas.begin() + static_cast<std::ptrdiff_t>(mejor));
        std::vector<size_t> recien_tomadas;
        for (size_t i = 0; i < lineas.size(); ++i) {
            // A covered line that got no share is not taken and stays open to the other
            // promotions.
            if (en_centavos(ganadora.ahorro[i]) <= 0) continue;
            r.por_linea[i].push_back({ganadora.p->id, ganadora.p->nombre, ganadora.ahorro[i]});
            // The line is taken whole, including units left over from an incomplete group. Its ids
            // stay, so cubre still matches it, but it no longer adds units or amount.
            quedan[i].cantidad = quedan[i].importe = 0;
            recien_tomadas.push_back(i);
        }
        for (Candidata& c : candidatas)
            if (std::any_of(recien_tomadas.begin(), recien_tomadas.end(),
                            [&](size_t i) { return cubre(*c.p, lineas[i]); }))
                evaluar(c);
    }

    // Those that combine, on every line no exclusive one took, each on the line's own amount;
    // a line never saves more than it costs.
    for (const Promocion* p : combinables) {
        // Percentages add up on the full amount instead of compounding: two of 10 % on 100.00 save
        // 20.00, not 19.00.
        const std::vector<double> a = ahorro_de(*p, quedan);
        for (size_t i = 0; i < lineas.size(); ++i) {
            long long ya = 0;
            for (const AhorroPromocion& x : r.por_linea[i]) ya += en_centavos(x.ahorro);
            // Only what is left of the line can still be saved: after 60.00 off a line of 100.00,
            // another 60.00 is cut to 40.00.
            const long long cabe = std::min(en_centavos(a[i]), en_centavos(lineas[i].importe) - ya);
            if (cabe > 0) r.por_linea[i].push_back({p->id, p->nombre, de_centavos(cabe)});
        }
    }
    long long total = 0;
    for (const auto& l : r.por_linea)
        for (const AhorroPromocion& a : l) total += en_centavos(a.ahorro);
    r.total = de_centavos(total);
    return r;
}

// The dates are checked here and not again in para, so an index serves only the day it was built
// for.
IndicePromociones::IndicePromociones(const std::vector<Promocion>& promociones, const QDate& dia) {
    for (const Promocion& p : promociones)
        if (p.vigente(dia) && !p.medio_id) promociones_.push_back(p);
    // Must come before the maps are filled, since they store positions in `promociones_`; this
    // also makes position order the same as id order.
    std::sort(promociones_.begin(), promociones_.end(),
              [](const Promocion& a, const Promocion& b) { return a.id < b.id; });
    for (size_t i = 0; i < promociones_.size(); ++i) {
        const Promocion& p = promociones_[i];
        switch (p.alcance) {
        case AlcancePromocion::articulos:
            for (int a : p.articulos) por_articulo_[a].push_back(i);
            break;
        case AlcancePromocion::departamento:
            if (p.departamento_id) por_departamento_[*p.departamento_id].push_back(i);
            break;
        case AlcancePromocion::proveedor:
            if (p.proveedor_id) por_proveedor_[*p.proveedor_id].push_back(i);
            break;
        case AlcancePromocion::todos:
            de_todo_.push_back(i);
            break;
        }
    }
}

// Matches by article, department and supplier without looking at quantities, so a promotion
// returned may still save nothing.
std::vector<Promocion> IndicePromociones::para(const std::vector<LineaPromocionable>& lineas) const {
    std::vector<size_t> cuales = de_todo_;
    const auto sumar = [&](const auto& indice, const std::optional<int>& clave) {
        if (!clave) return;
        const auto it = indice.find(*clave);
        if (it != indice.end()) cuales.insert(cuales.end(), it->second.begin(), it->second.end());
    };
    for (const LineaPromocionable& l : lineas) {
        sumar(por_articulo_, std::optional<int>(l.articulo_id));
        sumar(por_departamento_, l.departamento_id);
        sumar(por_proveedor_, l.proveedor_id);
    }
    // Several lines, or several articles of one promotion, can lead to the same position; sorting
    // brings the repeats together for unique and restores id order.
    std::sort(cuales.begin(), cuales.end());
    cuales.erase(std::unique(cuales.begin(), cuales.end()), cuales.end());
    std::vector<Promocion> r;
    r.reserve(cuales.size());
    for (size_t i : cuales) r.push_back(promociones_[i]);
    return r;
}

// Changes the options in place, so it must run once on fresh ones: a second pass would subtract
// the percentage again. Every plan of a card shares its `medio_id` and gets the same promotion.
void aplicar_promociones_de_medio(std::vector<OpcionPago>& opciones, const std::vector<Promocion>& promociones,
                                  const QDate& dia, const TopeDeMedio& tope) {
    for (OpcionPago& o : opciones) {
        const Promocion* mejor = nullptr;
        for (const Promocion& p : promociones) {
            if (p.medio_id != o.medio_id || !p.vigente(dia) || p.porcentaje <= 0) continue;
            // Just one promotion applies to each way, the highest percentage, and on a tie the
            // lowest id.
            if (!mejor || p.porcentaje > mejor->porcentaje || (p.porcentaje == mejor->porcentaje && p.id < mejor->id))
                mejor = &p;
        }
        if (!mejor) continue;
        // Percentage points are subtracted, so a 10 % surcharge with a 15 % promotion becomes −5,
        // a discount.
        o.recargo_pct -= mejor->porcentaje;
        o.promocion_id = mejor->id;
        o.promocion = mejor->nombre;
        o.promocion_pct = mejor->porcentaje;
        if (tope) o.tope_promocion = tope(*mejor);
    }
}

}  // namespace pos
