#pragma once
// The articles table: its rows as the counter reads them, and every statement on it.

#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

namespace pos {

class Db;

// An article as read for selling.
struct ArticuloVenta {
    int id = 0;
    QString codigo;
    QString descripcion;
    double precio_unitario = 0.0;  // list 1
    std::optional<double> stock;
    double precio_costo = 0.0;
    double precio_lista2 = 0.0;
    double precio_lista3 = 0.0;
};

// An article row of the selling columns (id, codigo, descripcion, precio_unitario, stock,
// precio_costo, precio_lista2, precio_lista3), nulls read as 0.
ArticuloVenta articulo_desde_fila(const QVariantList& fila);
// Exact match on barcode or internal code; nullopt when none.
std::optional<ArticuloVenta> buscar_articulo_por_codigo(Db& db, const QString& codigo);
// Every article, in the order the database returns them (search window).
std::vector<ArticuloVenta> cargar_articulos(Db& db);
// One department's articles by description (department window).
std::vector<ArticuloVenta> cargar_articulos_departamento(Db& db, int departamento_id);
// The article's stock now; nullopt when it has none or no longer exists.
std::optional<double> stock_articulo(Db& db, int articulo_id);

// Lowers the stock by `cantidad`, never below 0 (a null stock stays null), inside the caller's unit of work.
void descontar_stock(Db& db, int articulo_id, double cantidad);

// In-memory filter of the lookup windows: rows whose lower-case code or
// description contains `filtro` in lower case. Accents count; the filter is
// used as given (the caller decides whether to trim it).
std::vector<const ArticuloVenta*> filtrar_articulos(const std::vector<ArticuloVenta>& articulos, const QString& filtro);

}  // namespace pos

namespace pos {
// Leaves the department's articles without department, inside the caller's unit of work.
void quitar_departamento_de_articulos(Db& db, int departamento_id);
}  // namespace pos
