#pragma once
// Purchases (compras, detalle_compras): the invoice being entered, recording it as one
// unit of work, and the history.

#include "core/catalogo/articulos.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace pos {

class Db;

inline const QStringList TIPOS_FACTURA = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

// One article of the invoice being entered.
struct LineaCompra {
    int articulo_id = 0;
    QString codigo;
    QString descripcion;
    double cantidad = 0.0;
    double precio_costo = 0.0;
    // Quantity times cost, rounded to 2 decimals.
    double subtotal() const;
};

// Adds an article to the invoice. A line of the same article at the same cost (to the
// cent) grows by the quantity; otherwise a new line goes to the end, so a cost typed is
// never dropped and the purchase's total is the invoice's.
void agregar_linea(std::vector<LineaCompra>& lineas, const ArticuloCompra& articulo, double cantidad,
                   double precio_costo);
// Plain sum of the line subtotals.
double total_compra(const std::vector<LineaCompra>& lineas);

// Invoice data typed in the window.
struct DatosCompra {
    std::optional<int> proveedor_id;
    QString tipo_factura = QStringLiteral("C");
    QString nro_factura;  // empty: none
    QString fecha;        // dd/mm/yyyy
    bool a_credito = false;
};

// The purchase date as the shop types it; nullopt unless it is a real dd/mm/yyyy date.
std::optional<QDate> leer_fecha_compra(const QString& texto);
QString fecha_compra_texto(const QDate& fecha);

// Refuses what cannot be recorded: no lines, no supplier, a date that is not a real
// dd/mm/yyyy date. Throws Rechazo.
void comprobar_compra(const DatosCompra& datos, const std::vector<LineaCompra>& lineas);

// An article whose cost moves enough that the shop may want to change its sale price:
// a previous cost above 0, a change above 0.01 and of 5 % or more, a sale price above 0.
struct CambioCosto {
    int articulo_id = 0;
    QString descripcion;
    double costo_anterior = 0.0;
    double costo_nuevo = 0.0;
    double variacion = 0.0;  // percent of the previous cost
    double precio_actual = 0.0;
};
// Read before anything is written, so every question is asked before the purchase is stored.
std::vector<CambioCosto> cambios_de_costo(Db& db, const std::vector<LineaCompra>& lineas);

// Records the purchase in one unit of work: header, lines, stock and cost of every
// article, the new sale prices given (article id -> price) and, on credit, the debit
// "Compra <number or id>" on the supplier's account. Either all of it is stored or
// nothing. Returns the purchase id.
int registrar_compra(Db& db, const DatosCompra& datos, const std::vector<LineaCompra>& lineas,
                     const std::map<int, double>& nuevos_precios = {});

// ---- history

struct CompraResumen {
    int id = 0;
    QString fecha;  // as stored
    std::optional<int> proveedor_id;
    QString proveedor;  // empty when the purchase has no supplier
    QString tipo_factura;
    QString nro_factura;
    double total = 0.0;
};
// Purchases dated between `desde` and `hasta` (both included; absent = no bound on that
// side) of one supplier or all, newest date first, then newest id. A stored date that
// cannot be read is listed only when there is no date bound, after the dated ones.
std::vector<CompraResumen> listar_compras(Db& db, std::optional<QDate> desde, std::optional<QDate> hasta,
                                          std::optional<int> proveedor_id = std::nullopt);

struct LineaCompraGuardada {
    QString codigo;
    QString descripcion;
    double cantidad = 0.0;
    double precio_costo = 0.0;
};
std::vector<LineaCompraGuardada> detalle_compra(Db& db, int compra_id);
// Fixed-width text of a purchase's lines: header, 58 hyphens, lines, hyphens, total.
QString texto_detalle_compra(const std::vector<LineaCompraGuardada>& lineas, double total);

}  // namespace pos
