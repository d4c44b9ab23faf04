#include "core/personas/clientes.h"

#include "core/base/db.h"

namespace pos {

namespace {

Cliente cliente_desde_fila(const Fila& f) {
    Cliente c;
    c.id = f.value(0).toInt();
    c.nombre = f.value(1).toString();
    c.cuit = f.value(2).toString();
    c.domicilio = f.value(3).toString();
    c.localidad = f.value(4).toString();
    c.telefono = f.value(5).toString();
    c.condicion_iva = f.value(6).isNull() ? QStringLiteral("Consumidor Final") : f.value(6).toString();
    return c;
}

}  // namespace

std::vector<Cliente> buscar_clientes(Db& db, const QString& texto) {
    const QString base =
        QStringLiteral("SELECT id, nombre, cuit, domicilio, localidad, telefono, condicion_iva FROM clientes");
    const QString patron = texto.trimmed();
    std::vector<Fila> filas =
        patron.isEmpty()
            ? db.query(base + QStringLiteral(" ORDER BY nombre"))
            : db.query(base + QStringLiteral(" WHERE nombre LIKE ? OR cuit LIKE ? ORDER BY nombre"),
                       {'%' + patron + '%', '%' + patron + '%'});
    std::vector<Cliente> clientes;
    for (const Fila& f : filas) clientes.push_back(cliente_desde_fila(f));
    return clientes;
}

QString texto_detalle_venta(const std::vector<LineaDetalle>& lineas, double total) {
    auto num = [](double x, int ancho) { return QStringLiteral("%1").arg(x, ancho, 'f', 2); };
    QString t = QStringLiteral("Descripción").leftJustified(30) + QStringLiteral("Cant").rightJustified(8) +
                QStringLiteral("P.Unit").rightJustified(10) + QStringLiteral("Importe").rightJustified(10) + '\n';
    t += QString(58, '-') + '\n';
    for (const LineaDetalle& l : lineas) {
        t += l.descripcion.left(28).leftJustified(30) + num(l.cantidad, 8) + num(l.precio_unitario, 10) +
             num(l.importe, 10) + '\n';
    }
    t += QString(58, '-') + '\n';
    t += QStringLiteral("TOTAL").rightJustified(48) + num(total, 10);
    return t;
}

}  // namespace pos
