#pragma once
// The sales tables (ventas, detalle_ventas): their rows and every statement on them.

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace pos {

class Db;

// A stored sale's header with its customer's data, as the ticket reads it back.
struct VentaGuardada {
    int id = 0;
    QString fecha;
    QString tipo_comprobante;
    QString nro_comprobante;
    double subtotal = 0.0;
    double descuento = 0.0;
    double recargo = 0.0;
    double total = 0.0;
    // Empty when the customer no longer exists.
    QString cliente_nombre;
    QString cliente_condicion_iva;
    QString cliente_domicilio;
    QString cliente_localidad;
    QString cliente_telefono;
};
std::optional<VentaGuardada> leer_venta(Db& db, int venta_id);
// How a stored sale was paid: the shares of its total (the cash handed and the change are
// not stored). Nothing when there is no such sale.
struct PagoGuardado {
    double efectivo = 0.0;
    double tarjeta = 0.0;
    double cta_cte = 0.0;
};
std::optional<PagoGuardado> pago_de_venta(Db& db, int venta_id);
// The newest sale recorded, if any.
std::optional<int> ultima_venta(Db& db);

struct VentaResumen {
    int id = 0;
    QString fecha;
    QString tipo_comprobante;
    QString nro_comprobante;
    double total = 0.0;
};
// A customer's sales, newest first.
std::vector<VentaResumen> historial_cliente(Db& db, int cliente_id);

struct LineaDetalle {
    QString descripcion;
    double cantidad = 0.0;
    double precio_unitario = 0.0;
    double importe = 0.0;
};
// A stored sale's lines, in the order they were recorded.
std::vector<LineaDetalle> detalle_venta(Db& db, int venta_id);
// Fixed-width text of a sale's lines: header, 58 hyphens, lines, hyphens, total.
QString texto_detalle_venta(const std::vector<LineaDetalle>& lineas, double total);

// Data steps of recording a sale, inside the caller's unit of work.
struct NuevaVentaFila {
    QString tipo_comprobante;
    QString nro_comprobante;
    int cliente_id = 1;
    double subtotal = 0.0;
    double descuento = 0.0;
    double recargo = 0.0;
    double total = 0.0;
    double pago_efectivo = 0.0;
    double pago_tarjeta = 0.0;
    double pago_cta_cte = 0.0;
    std::optional<int> caja_id;
};
int insertar_venta(Db& db, const NuevaVentaFila& venta);
void insertar_linea_venta(Db& db, int venta_id, int articulo_id, double cantidad, double precio_unitario,
                          double importe, double precio_costo);

}  // namespace pos
