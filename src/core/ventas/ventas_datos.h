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
// How a stored sale was paid: the shares of its total, and the cash the customer handed and
// the change given (a sale recorded before they were kept: its cash share and no change).
// Nothing when there is no such sale.
struct PagoGuardado {
    double efectivo = 0.0;
    double tarjeta = 0.0;
    double cta_cte = 0.0;
    double efectivo_entregado = 0.0;
    double vuelto = 0.0;
};
std::optional<PagoGuardado> pago_de_venta(Db& db, int venta_id);
// The newest sale recorded, if any.
std::optional<int> ultima_venta(Db& db);
// Whether the sale recorded as `venta_id` with `nro_comprobante` is stored, after its commit
// was lost on the way back from the server. Read under the shop's write lock: the unit that
// wrote the sale held that lock until it ended, committed or undone, so the answer is final.
// Throws the database's error while it cannot tell (the server out of reach, or the lost
// connection's unit still running).
bool venta_confirmada(Db& db, int venta_id, const QString& nro_comprobante);

struct VentaResumen {
    int id = 0;
    QString fecha;
    QString tipo_comprobante;
    QString nro_comprobante;
    double total = 0.0;
};
// A customer's sales, newest first, each followed by its credit notes.
std::vector<VentaResumen> historial_cliente(Db& db, int cliente_id);

struct LineaDetalle {
    QString descripcion;
    double cantidad = 0.0;
    double precio_unitario = 0.0;
    double importe = 0.0;  // as charged (after the line's promotions)
    int id = 0;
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
    std::optional<int> venta_origen_id;  // a credit note: the sale it reverses
    // A sale: the cash the customer handed and the change, for its reprints.
    std::optional<double> efectivo_entregado;
    std::optional<double> vuelto;
};
int insertar_venta(Db& db, const NuevaVentaFila& venta);
// `linea_origen_id`: a credit note's line, the sale line it gives back. Returns the line's id.
int insertar_linea_venta(Db& db, int venta_id, int articulo_id, double cantidad, double precio_unitario, double importe,
                         double precio_costo, std::optional<int> linea_origen_id = std::nullopt);

// ---- What a return reads of a recorded sale

struct CabeceraVenta {
    int id = 0;
    QString fecha;
    QString tipo_comprobante;
    QString nro_comprobante;
    int cliente_id = 1;
    QString cliente_nombre;  // empty when the customer no longer exists
    double subtotal = 0.0;
    double descuento = 0.0;
    double recargo = 0.0;
    double total = 0.0;
    double pago_efectivo = 0.0;
    double pago_tarjeta = 0.0;
    double pago_cta_cte = 0.0;
    std::optional<int> venta_origen_id;
};
std::optional<CabeceraVenta> cabecera_venta(Db& db, int venta_id);

// One line of a sale with what the credit notes against it already gave back.
struct LineaVendida {
    int linea_id = 0;
    int articulo_id = 0;
    QString codigo;
    QString descripcion;  // empty when the article no longer exists
    double cantidad = 0.0;
    double precio_unitario = 0.0;
    double importe = 0.0;
    double precio_costo = 0.0;
    double cantidad_devuelta = 0.0;
    double importe_devuelto = 0.0;
};
std::vector<LineaVendida> lineas_vendidas(Db& db, int venta_id);

// What the credit notes against a sale gave back, as positive amounts.
struct DevueltoDeVenta {
    double subtotal = 0.0;
    double total = 0.0;
    double efectivo = 0.0;
    double tarjeta = 0.0;
    double cta_cte = 0.0;
};
DevueltoDeVenta devuelto_de_venta(Db& db, int venta_id);

// The newest sale (never a credit note) with the number `nro` ("TF-00000042").
std::optional<int> venta_con_numero(Db& db, const QString& nro);
// The newest sale of a type other than `excluido`, on the register `caja_id` when given.
std::optional<int> ultima_venta_sin(Db& db, const QString& excluido, std::optional<int> caja_id);

}  // namespace pos
