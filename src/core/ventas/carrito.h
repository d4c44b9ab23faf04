#pragma once
// The sale in progress: one line per article, in the order they came in.

#include "core/catalogo/articulos.h"

#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

namespace pos {

class Db;

struct LineaCarrito {
    int id = 0;
    QString codigo;
    QString descripcion;
    double precio_unitario = 0.0;
    double precio_costo = 0.0;
    double cantidad = 0.0;
    double importe = 0.0;
    // The amount holds prices printed on scale stickers, so it is not recomputed
    // from cantidad x precio_unitario when more comes in; a typed quantity or price
    // makes the line ordinary again.
    bool importe_etiqueta = false;
    std::optional<int> departamento_id{};  // for the promotions
    std::optional<int> proveedor_id{};
};

// Unit price for the active price list ("Lista 1", "Lista 2", "Lista 3"):
// a list price of 0 means the article has none of its own there.
double _precio_por_lista(const QString& lista, double base, double lista2, double lista3);

class Carrito {
public:
    const std::vector<LineaCarrito>& lineas() const { return lineas_; }
    bool vacio() const { return lineas_.empty(); }
    const LineaCarrito* linea(int articulo_id) const;

    // Adds `cantidad` of the article: merges into its line when there is one
    // (keeping that line's price), else appends a line at `precio`.
    void agregar(const ArticuloVenta& articulo, double cantidad, double precio);
    // A price sticker: `cantidad` at `precio` whose amount is `importe` exactly. Merges
    // into the article's line like agregar, adding `importe` to the line's amount.
    void agregar_con_importe(const ArticuloVenta& articulo, double cantidad, double precio, double importe);
    void quitar(int articulo_id);
    void cambiar_cantidad(int articulo_id, double cantidad);
    void cambiar_precio(int articulo_id, double precio);
    void vaciar() { lineas_.clear(); }
    // The lines of a cart kept aside (a parked sale, the one a stopped program left), as they were.
    void reponer(std::vector<LineaCarrito> lineas) { lineas_ = std::move(lineas); }

private:
    LineaCarrito* buscar(int articulo_id);
    std::vector<LineaCarrito> lineas_;
};

struct TotalesVenta {
    double subtotal = 0.0;     // the lines at their prices
    double promociones = 0.0;  // what the promotions save (positive)
    double ajuste = 0.0;       // negative for a discount, positive for a surcharge
    double total = 0.0;        // never below 0
    // What the lines are charged: the subtotal less the promotions, which the discount or
    // surcharge then applies to.
    double con_promociones() const;
};
// `ahorro_promociones`: what the cart's promotions save (see promociones.h).
TotalesVenta calcular_totales(const Carrito& carrito, double descuento_pct, double recargo_pct,
                              double ahorro_promociones = 0.0);

}  // namespace pos
