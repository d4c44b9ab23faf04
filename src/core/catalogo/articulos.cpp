#include "core/catalogo/articulos.h"

#include "core/base/db.h"

namespace pos {

namespace {
// Columns of an article as the counter sells it, in the order articulo_desde_fila reads them.
const QString SQL_ARTICULO_VENTA = QStringLiteral(
    "SELECT id, codigo, descripcion, precio_unitario, stock, precio_costo, precio_lista2, precio_lista3 "
    "FROM articulos");
}  // namespace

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
    const auto fila = db.query_one(SQL_ARTICULO_VENTA +
                                       QStringLiteral(" WHERE codigo_barras = ? OR codigo = ?"),
                                   {codigo, codigo});
    if (!fila) return std::nullopt;
    return articulo_desde_fila(*fila);
}


std::vector<ArticuloVenta> cargar_articulos(Db& db) {
    std::vector<ArticuloVenta> articulos;
    for (const Fila& f : db.query(SQL_ARTICULO_VENTA)) articulos.push_back(articulo_desde_fila(f));
    return articulos;
}

std::vector<ArticuloVenta> cargar_articulos_departamento(Db& db, int departamento_id) {
    std::vector<ArticuloVenta> articulos;
    for (const Fila& f : db.query(SQL_ARTICULO_VENTA +
                                      QStringLiteral(" WHERE departamento_id = ? ORDER BY descripcion"),
                                  {departamento_id})) {
        articulos.push_back(articulo_desde_fila(f));
    }
    return articulos;
}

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

std::optional<double> stock_articulo(Db& db, int articulo_id) {
    const auto fila = db.query_one(QStringLiteral("SELECT stock FROM articulos WHERE id = ?"), {articulo_id});
    if (!fila || fila->value(0).isNull()) return std::nullopt;
    return fila->value(0).toDouble();
}

void descontar_stock(Db& db, int articulo_id, double cantidad) {
    db.exec(QStringLiteral("UPDATE articulos SET stock = MAX(0.0, stock - ?) WHERE id = ?"), {cantidad, articulo_id});
}

}  // namespace pos

namespace pos {
void quitar_departamento_de_articulos(Db& db, int departamento_id) {
    db.exec(QStringLiteral("UPDATE articulos SET departamento_id = NULL WHERE departamento_id = ?"), {departamento_id});
}
}  // namespace pos
