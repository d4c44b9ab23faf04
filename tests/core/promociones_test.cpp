// What a cart saves with the shop's promotions: each kind on its own, when one runs, and what
// happens when several could apply to the same units.
#include "core/ventas/promociones.h"

#include "core/base/formato.h"

#include <gtest/gtest.h>

using namespace pos;

namespace {

// The ids are arbitrary but must stay distinct. linea puts COCA and SPRITE in GASEOSAS and every
// other id in LACTEOS, so a new drink has to be added to its condition as well.
constexpr int COCA = 1, SPRITE = 2, YOGUR = 3, QUESO = 4;
constexpr int GASEOSAS = 10, LACTEOS = 20;

// Builds a cart line the way the promotions read it: the amount is quantity by price, already
// rounded to cents, because the shares of a saving are worked out on amounts. 0.75 of QUESO at
// 9000 gives 6750.
LineaPromocionable linea(int articulo, double cantidad, double precio) {
    const int departamento = articulo == COCA || articulo == SPRITE ? GASEOSAS : LACTEOS;
    return {articulo, departamento, std::nullopt, cantidad, precio, redondear2(cantidad * precio)};
}

// The numbers are positional: a percentage needs 0, 0 before it and a fixed price needs 0 before
// that as well. Scope, days, dates, switch and combinable keep the defaults of Promocion, and the
// tests below count on those letting it run on any day.
Promocion promo(int id, TipoPromocion tipo, std::vector<int> articulos, int cantidad = 0, int paga = 0,
                double porcentaje = 0, double precio = 0) {
    Promocion p;
    p.id = id;
    p.nombre = QStringLiteral("Promo %1").arg(id);
    p.tipo = tipo;
    p.articulos = std::move(articulos);
    p.cantidad = cantidad;
    p.paga = paga;
    p.porcentaje = porcentaje;
    p.precio = precio;
    return p;
}

// Works on its own copy of the promotion. The article list is emptied so that a line can only
// match through its department.
Promocion en_departamento(Promocion p, int departamento) {
    p.alcance = AlcancePromocion::departamento;
    p.departamento_id = departamento;
    p.articulos.clear();
    return p;
}

// Whole cents compare exactly, so EXPECT_EQ can check a full vector with no tolerance for doubles.
std::vector<long long> en_centavos_por_linea(const std::vector<double>& v) {
    std::vector<long long> r;
    for (const double x : v) r.push_back(en_centavos(x));
    return r;
}

}  // namespace

// Each kind alone on a cart, each line's saving to the cent.
TEST(Promociones, EachKindOnItsOwn) {
    using T = TipoPromocion;
    struct Caso {
        const char* que;
        Promocion p;
        std::vector<LineaPromocionable> lineas;
        // One entry per line of the cart, in the same order, with 0 for a line that gets nothing.
        std::vector<long long> ahorro;  // cents, per line
    };
    // A shared saving is split by line amount and its cents add up exactly. For 1500 + 1400 the
    // free unit is worth 1400, so the first line gets 1400 × 1500 / 2900 = 724.14 and the second
    // the remaining 675.86. With 3000 + 1400 the shares are 1400 × 3000 / 4400 = 954.55 and
    // 445.45. In the 3x2, six units make two groups, so two units at 1400 go free and 2800 is
    // split over 4500 and 4200.
    const Caso casos[] = {
        {"2x1 on two units", promo(1, T::lleva_paga, {COCA}, 2, 1), {linea(COCA, 2, 1500)}, {150000}},
        {"2x1 on three units: one goes free", promo(1, T::lleva_paga, {COCA}, 2, 1), {linea(COCA, 3, 1500)}, {150000}},
        {"2x1 on mixed articles: the cheapest goes free, shared by both lines by amount",
         en_departamento(promo(1, T::lleva_paga, {}, 2, 1), GASEOSAS),
         {linea(COCA, 1, 1500), linea(SPRITE, 1, 1400)},
         {72414, 67586}},
        {"3x2 on six mixed units: the two cheapest, shared",
         en_departamento(promo(1, T::lleva_paga, {}, 3, 2), GASEOSAS),
         {linea(COCA, 3, 1500), linea(SPRITE, 3, 1400)},
         {144828, 135172}},
        {"second unit at 50 %, three units: one discounted",
         promo(1, T::unidad_con_descuento, {COCA}, 2, 0, 50),
         {linea(COCA, 3, 1500)},
         {75000}},
        {"second unit at 50 % on mixed articles: half the cheaper one, shared",
         promo(1, T::unidad_con_descuento, {COCA, SPRITE}, 2, 0, 50),
         {linea(COCA, 1, 1500), linea(SPRITE, 1, 1400)},
         {36207, 33793}},
        {"a 2x1 with an odd unit out: the line of the odd one shares too",
         promo(1, T::lleva_paga, {COCA, SPRITE}, 2, 1),
         {linea(COCA, 2, 1500), linea(SPRITE, 1, 1400)},
         {95455, 44545}},
        {"from 6 units at $ 900 each",
         promo(1, T::precio_por_cantidad, {YOGUR}, 6, 0, 0, 900),
         {linea(YOGUR, 6, 1000)},
         {60000}},
        {"5 units do not reach it",
         promo(1, T::precio_por_cantidad, {YOGUR}, 6, 0, 0, 900),
         {linea(YOGUR, 5, 1000)},
         {0}},
        {"20 % on a department, weighed lines too",
         en_departamento(promo(1, T::porcentaje, {}, 0, 0, 20), LACTEOS),
         {linea(YOGUR, 6, 1000), linea(QUESO, 0.75, 9000), linea(COCA, 1, 1500)},
         {120000, 135000, 0}},
        {"a weighed line has no units for a 2x1",
         promo(1, T::lleva_paga, {QUESO}, 2, 1),
         {linea(QUESO, 2.5, 9000)},
         {0}},
        {"a percentage rounds once per line",
         promo(1, T::porcentaje, {YOGUR}, 0, 0, 10),
         {linea(YOGUR, 1, 1234.56)},
         {12346}},
        {"a 2x1 that pays all it takes saves nothing",
         promo(1, T::lleva_paga, {COCA}, 2, 2),
         {linea(COCA, 2, 1500)},
         {0}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        EXPECT_EQ(en_centavos_por_linea(ahorro_de(c.p, c.lineas)), c.ahorro);
        // The same promotion through the whole-cart path: with no rival it must save exactly what
        // ahorro_de gives, so the total is checked against the sum of the expected lines.
        const AhorrosCarrito a = aplicar_promociones(c.lineas, {c.p}, QDate(2026, 12, 16));
        long long total = 0;
        for (const long long x : c.ahorro) total += x;
        EXPECT_EQ(en_centavos(a.total), total);
    }
}

// Days of the week, dates (both included) and the switch.
TEST(Promociones, WhenAPromotionRuns) {
    Promocion miercoles = promo(1, TipoPromocion::porcentaje, {YOGUR}, 0, 0, 20);
    // Bit 0 is Monday, so Wednesday, the third day, is bit 2.
    miercoles.dias = 1U << 2;  // Wednesday
    miercoles.desde = QDate(2026, 12, 1);
    miercoles.hasta = QDate(2026, 12, 30);
    struct Caso {
        QDate dia;
        bool activa;
        bool corre;
    };
    // Each refused row breaks a single condition (weekday, end, start or switch) and meets the
    // others, so a failure points at the check that went wrong.
    const Caso casos[] = {
        {QDate(2026, 12, 16), true, true},    // a Wednesday
        {QDate(2026, 12, 17), true, false},   // Thursday
        {QDate(2026, 12, 30), true, true},    // the last day, a Wednesday
        {QDate(2027, 1, 6), true, false},     // a Wednesday after it ended
        {QDate(2026, 11, 25), true, false},   // a Wednesday before it began
        {QDate(2026, 12, 16), false, false},  // switched off
    };
    for (const Caso& c : casos) {
        miercoles.activa = c.activa;
        EXPECT_EQ(miercoles.vigente(c.dia), c.corre) << qPrintable(c.dia.toString(Qt::ISODate)) << c.activa;
        // The cart has to agree with vigente: 20 % of 1000 is 200 on a day it runs and nothing
        // otherwise.
        EXPECT_EQ(aplicar_promociones({linea(YOGUR, 1, 1000)}, {miercoles}, c.dia).total, c.corre ? 200.0 : 0.0);
    }
}

// Promotions that do not combine: the one that saves most takes its lines, the next one works
// on what is left, a tie goes to the oldest; those that combine add up on the lines no
// exclusive one took, and no line saves more than it costs.
TEST(Promociones, WhenSeveralCouldApply) {
    using T = TipoPromocion;
    // The line amounts are 3000, 4200 and 2000; the expected texts below follow this order.
    const std::vector<LineaPromocionable> carrito = {linea(COCA, 2, 1500), linea(SPRITE, 3, 1400),
                                                     linea(YOGUR, 2, 1000)};
    const QDate miercoles(2026, 12, 16);
    // Writes each line as "id:saving" pairs joined by a space, and as an empty string when nothing
    // applied, so one comparison covers who saved, how much and on which line.
    auto como_texto = [](const AhorrosCarrito& a) {
        QStringList r;
        for (const auto& l : a.por_linea) {
            QStringList partes;
            for (const AhorroPromocion& x : l)
                partes << QStringLiteral("%1:%2").arg(x.promocion_id).arg(fmt_2dec(x.ahorro));
            r << partes.join(' ');
        }
        return r;
    };
    const Promocion dos_por_uno = promo(1, T::lleva_paga, {COCA}, 2, 1);                             // 1500
    // Its 1440 over both drinks is less than the 1500 of the 2x1, so the 2x1 takes the coke and
    // this one is left with the sprite.
    const Promocion veinte = en_departamento(promo(2, T::porcentaje, {}, 0, 0, 20), GASEOSAS);       // 600 + 840
    // Its id is the higher one, and the table passes it first, so the tie has to be settled by id
    // and not by position.
    const Promocion otro_veinte = en_departamento(promo(3, T::porcentaje, {}, 0, 0, 20), GASEOSAS);  // the same
    Promocion diez_todo = promo(4, T::porcentaje, {}, 0, 0, 10);
    diez_todo.alcance = AlcancePromocion::todos;
    diez_todo.combinable = true;
    Promocion sesenta = promo(5, T::porcentaje, {YOGUR}, 0, 0, 60);
    sesenta.combinable = true;

    struct Caso {
        const char* que;
        std::vector<Promocion> promos;
        QStringList esperado;
    };
    // In the last row the yogurt saves 200 + 1200 = 1400 of its 2000, under the limit; the limit
    // itself is reached by the pair after the loop.
    const Caso casos[] = {
        {"the 2x1 saves more on the coke; the 20 % keeps the sprite",
         {veinte, dos_por_uno},
         {"1:1500.00", "2:840.00", ""}},
        {"a tie goes to the oldest", {otro_veinte, veinte}, {"2:600.00", "2:840.00", ""}},
        {"one that combines adds up where no exclusive one took the line",
         {dos_por_uno, diez_todo},
         {"1:1500.00", "4:420.00", "4:200.00"}},
        {"combined savings stop at what the line costs",
         {diez_todo, sesenta},
         {"4:300.00", "4:420.00", "4:200.00 5:1200.00"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        EXPECT_EQ(como_texto(aplicar_promociones(carrito, c.promos, miercoles)), c.esperado);
        // The same promotions in another order give the same result.
        std::vector<Promocion> al_reves(c.promos.rbegin(), c.promos.rend());
        EXPECT_EQ(como_texto(aplicar_promociones(carrito, al_reves, miercoles)), c.esperado);
    }
    // With sesenta this asks for 1200 + 1000 = 2200 on a yogurt line of 2000, so the saving has to
    // be cut to 2000.
    Promocion todo = promo(6, T::porcentaje, {YOGUR}, 0, 0, 50);
    todo.combinable = true;
    const AhorrosCarrito tope = aplicar_promociones(carrito, {sesenta, todo}, miercoles);
    // Index 2 is the yogurt line and 2000 its amount before savings.
    EXPECT_DOUBLE_EQ(tope.importe_con_ahorro(2, 2000), 0.0) << "60 % and 50 % never make a line negative";
    EXPECT_DOUBLE_EQ(tope.total, 2000.0);
}
