/*
 * Keeps the lines of a sale and works out what they add up to. Each change to a line looks it up
 * by article id and updates its importe on the spot, rounded to cents. calcular_totales then only
 * sums those amounts, so sticker prices count as printed, before it applies promotions and one
 * percentage adjustment.
 */
#include "core/ventas/carrito.h"

#include "core/base/formato.h"

#include <algorithm>

namespace pos {

// Falls back to the base price for an unknown list name too.
double _precio_por_lista(const QString& lista, double base, double lista2, double lista3) {
    if (lista == QLatin1String("Lista 2") && lista2 > 0) return lista2;
    if (lista == QLatin1String("Lista 3") && lista3 > 0) return lista3;
    return base;
}

// The pointer goes into the vector, so adding, removing or replacing lines can invalidate it.
const LineaCarrito* Carrito::linea(int articulo_id) const {
    auto it = std::find_if(lineas_.begin(), lineas_.end(), [&](const auto& l) { return l.id == articulo_id; });
    return it == lineas_.end() ? nullptr : &*it;
}

// The const_cast is sound because this method is not const, so the line itself is not const.
LineaCarrito* Carrito::buscar(int articulo_id) { return const_cast<LineaCarrito*>(linea(articulo_id)); }

void Carrito::agregar(const ArticuloVenta& a, double cantidad, double precio) {
    if (LineaCarrito* l = buscar(a.id)) {
        // Sticker line of 0.333 kg for 100.00 at 300 per kilo, plus 0.5 kg: 100.00 + 150.00 =
        // 250.00, where 0.833 x 300 would give 249.90.
        l->cantidad += cantidad;
        // A line carrying sticker prices keeps them and adds what the new units cost.
        l->importe = l->importe_etiqueta ? redondear2(l->importe + redondear2(cantidad * l->precio_unitario))
                                         : redondear2(l->cantidad * l->precio_unitario);
        return;
    }
    lineas_.push_back({a.id, a.codigo, a.descripcion, precio, a.precio_costo, cantidad, redondear2(cantidad * precio),
                       false, a.departamento_id, a.proveedor_id});
}

void Carrito::agregar_con_importe(const ArticuloVenta& a, double cantidad, double precio, double importe) {
    if (LineaCarrito* l = buscar(a.id)) {
        l->cantidad += cantidad;
        l->importe = redondear2(l->importe + importe);
        // Marks the whole line, even one that began without stickers, so a later agregar adds to
        // the amount.
        l->importe_etiqueta = true;
        return;
    }
    lineas_.push_back({a.id, a.codigo, a.descripcion, precio, a.precio_costo, cantidad, redondear2(importe), true,
                       a.departamento_id, a.proveedor_id});
}

void Carrito::quitar(int articulo_id) {
    std::erase_if(lineas_, [&](const auto& l) { return l.id == articulo_id; });
}

// A quantity of 0 keeps the line with amount 0; only quitar drops it. An id not in the cart
// changes nothing.
void Carrito::cambiar_cantidad(int articulo_id, double cantidad) {
    if (LineaCarrito* l = buscar(articulo_id)) {
        l->cantidad = cantidad;
        l->importe = redondear2(cantidad * l->precio_unitario);
        l->importe_etiqueta = false;
    }
}

void Carrito::cambiar_precio(int articulo_id, double precio) {
    if (LineaCarrito* l = buscar(articulo_id)) {
        l->precio_unitario = precio;
        l->importe = redondear2(l->cantidad * precio);
        l->importe_etiqueta = false;
    }
}

double TotalesVenta::con_promociones() const { return redondear2(subtotal - promociones); }

TotalesVenta calcular_totales(const Carrito& carrito, double descuento_pct, double recargo_pct,
                              double ahorro_promociones) {
    TotalesVenta t;
    double suma = 0.0;
    for (const auto& l : carrito.lineas()) suma += l.importe;
    t.subtotal = redondear2(suma);
    t.promociones = redondear2(ahorro_promociones);
    const double base = t.con_promociones();
    // A discount wins when both percentages are above 0. Subtotal 1000 less promotions of 100 at
    // 10% gives an adjustment of -90 and a total of 810.
    if (descuento_pct > 0) {
        t.ajuste = -redondear2(base * descuento_pct / 100.0);
    } else if (recargo_pct > 0) {
        t.ajuste = redondear2(base * recargo_pct / 100.0);
    }
    // Promotions or a discount larger than the sale stop at 0, while ajuste keeps its full value.
    t.total = std::max(0.0, redondear2(base + t.ajuste));
    return t;
}

}  // namespace pos
