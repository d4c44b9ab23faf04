/*
 * Keeps the lines of a sale, works out its totals and finds the articles to add. Each change of
 * quantity or price recalculates and rounds the line's importe at once, so calcular_totales only
 * has to add up stored amounts. Article rows are read by column position, so the column order of
 * the query and articulo_desde_fila must change together.
 */
#include "carrito.h"

#include "db.h"
#include "formato.h"

#include <algorithm>

namespace pos {

// A list price of 0 counts as not set and gives the base price, as does any other list name:
// "Lista 2" with base 100 and lista2 0 gives 100.
double _precio_por_lista(const QString& lista, double base, double lista2, double lista3) {
    if (lista == QLatin1String("Lista 2") && lista2 > 0) return lista2;
    if (lista == QLatin1String("Lista 3") && lista3 > 0) return lista3;
    return base;
}

// The pointer leads into lineas_, so it should not be kept across calls that add or remove lines.
const LineaCarrito* Carrito::linea(int articulo_id) const {
    auto it = std::find_if(lineas_.begin(), lineas_.end(), [&](const auto& l) { return l.id == articulo_id; });
    return it == lineas_.end() ? nullptr : &*it;
}

// Reuses the const search; the cast only gives back the write access this non-const object already
// has.
LineaCarrito* Carrito::buscar(int articulo_id) { return const_cast<LineaCarrito*>(linea(articulo_id)); }

void Carrito::agregar(const ArticuloVenta& a, double cantidad, double precio) {
    // A repeated article keeps the price of its line and precio is ignored: 2 at 10.00 plus 1 more
    // passed with 12.00 becomes 3 at 10.00, 30.00 in all.
    if (LineaCarrito* l = buscar(a.id)) {
        l->cantidad += cantidad;
        l->importe = redondear2(l->cantidad * l->precio_unitario);
        return;
    }
    lineas_.push_back({a.id, a.codigo, a.descripcion, precio, a.precio_costo, cantidad,
                       redondear2(cantidad * precio)});
}

void Carrito::quitar(int articulo_id) {
    std::erase_if(lineas_, [&](const auto& l) { return l.id == articulo_id; });
}

// An article not in the cart is ignored. A quantity of 0 leaves the line in place with an amount
// of 0.
void Carrito::cambiar_cantidad(int articulo_id, double cantidad) {
    if (LineaCarrito* l = buscar(articulo_id)) {
        l->cantidad = cantidad;
        l->importe = redondear2(cantidad * l->precio_unitario);
    }
}

void Carrito::cambiar_precio(int articulo_id, double precio) {
    if (LineaCarrito* l = buscar(articulo_id)) {
        l->precio_unitario = precio;
        l->importe = redondear2(l->cantidad * precio);
    }
}

TotalesVenta calcular_totales(const Carrito& carrito, double descuento_pct, double recargo_pct) {
    TotalesVenta t;
    double suma = 0.0;
    for (const auto& l : carrito.lineas()) suma += l.importe;
    t.subtotal = redondear2(suma);
    // A discount wins when both percentages are given. A subtotal of 200.00 with 10 % off gives an
    // ajuste of -20.00 and a total of 180.00.
    if (descuento_pct > 0) {
        t.ajuste = -redondear2(t.subtotal * descuento_pct / 100.0);
    } else if (recargo_pct > 0) {
        t.ajuste = redondear2(t.subtotal * recargo_pct / 100.0);
    }
    // A discount above 100 % would turn the total negative, so it stops at 0 while ajuste keeps
    // its full value.
    t.total = std::max(0.0, redondear2(t.subtotal + t.ajuste));
    return t;
}

ArticuloVenta articulo_desde_fila(const QVariantList& f) {
    ArticuloVenta a;
    a.id = f.value(0).toInt();
    a.codigo = f.value(1).toString();
    a.descripcion = f.value(2).toString();
    a.precio_unitario = f.value(3).toDouble();
    if (!f.value(4).isNull()) a.stock = f.value(4).toDouble();
    a.precio_costo = f.value(5).toDouble();
    a.precio_lista2 = f.value(6).toDouble();
    a.precio_lista3 = f.value(7).toDouble();
    return a;
}

std::optional<ArticuloVenta> buscar_articulo_por_codigo(Db& db, const QString& codigo) {
    const auto fila = db.query_one(QString::fromUtf8(SQL_ARTICULO_VENTA) +
                                       QStringLiteral(" WHERE codigo_barras = ? OR codigo = ?"),
                                   {codigo, codigo});
    if (!fila) return std::nullopt;
    return articulo_desde_fila(*fila);
}

}  // namespace pos

namespace pos {

std::vector<ArticuloVenta> cargar_articulos(Db& db) {
    std::vector<ArticuloVenta> articulos;
    for (const Fila& f : db.query(QString::fromUtf8(SQL_ARTICULO_VENTA))) articulos.push_back(articulo_desde_fila(f));
    return articulos;
}

std::vector<ArticuloVenta> cargar_articulos_departamento(Db& db, int departamento_id) {
    std::vector<ArticuloVenta> articulos;
    for (const Fila& f : db.query(QString::fromUtf8(SQL_ARTICULO_VENTA) +
                                      QStringLiteral(" WHERE departamento_id = ? ORDER BY descripcion"),
                                  {departamento_id})) {
        articulos.push_back(articulo_desde_fila(f));
    }
    return articulos;
}

// The result points into articulos, which must outlive it and not be resized meanwhile.
std::vector<const ArticuloVenta*> filtrar_articulos(const std::vector<ArticuloVenta>& articulos, const QString& filtro) {
    std::vector<const ArticuloVenta*> visibles;
    visibles.reserve(articulos.size());
    const QString buscado = filtro.toLower();
    for (const ArticuloVenta& a : articulos) {
        if (buscado.isEmpty() || a.codigo.contains(buscado, Qt::CaseInsensitive) ||
            a.descripcion.contains(buscado, Qt::CaseInsensitive)) {
            visibles.push_back(&a);
        }
    }
    return visibles;
}

}  // namespace pos
