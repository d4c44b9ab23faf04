#pragma once
// Returns and voids. A recorded sale is never changed: what a customer brings back is a
// credit note ("NOTA DE CREDITO", its own number) that points at the sale, with the lines
// given back as negative quantities at the sale's prices and its share of the sale's
// discount or surcharge. The stock comes back and the money goes back the way it came in:
// cash out of the register open now, the card reversed, the customer's account credited.
// Because the note is a row of the sales tables with negative amounts, the register's
// closing, the reports and the per-article sums count sales net of their notes.

#include "core/base/configuracion.h"
#include "core/ventas/venta_en_curso.h"
#include "core/ventas/ventas.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace pos {

class Db;

struct LineaDevolvible {
    int linea_id = 0;
    int articulo_id = 0;
    QString codigo;
    QString descripcion;
    double vendida = 0.0;
    double devuelta = 0.0;  // by earlier credit notes
    double precio_unitario = 0.0;
    double importe = 0.0;
    double importe_devuelto = 0.0;
    double precio_costo = 0.0;
    double disponible() const;  // what may still come back
};

// What one way of a sale's payment (a method, or a card's plan) still holds: what it charged
// less what credit notes already gave back that way.
struct SaldoPago {
    OpcionPago opcion;
    double cobrado = 0.0;
    double recargo = 0.0;  // the part of `cobrado` that was its surcharge
    QString referencia;    // the sale's (the coupon to reverse at the card terminal)
};

struct VentaDevolvible {
    int venta_id = 0;
    QString fecha;
    QString tipo_comprobante;
    QString nro_comprobante;
    int cliente_id = 1;
    QString cliente_nombre;
    double subtotal = 0.0;
    double total = 0.0;
    RepartoPago pago;      // how the sale was paid
    RepartoPago devuelto;  // what earlier credit notes gave back, per way
    double total_devuelto = 0.0;
    std::vector<LineaDevolvible> lineas;
    std::vector<SaldoPago> pagos;    // by way, in the order the sale recorded them
    bool con_ajuste_propio = false;  // the sale had a discount or surcharge of its own
    // Where money goes back that the sale did not take that way (the account's part in cash).
    OpcionPago efectivo, cuenta;
    bool devuelta_entera() const;
    // What each way still holds. Cash given back beyond the cash paid came out of the
    // account part (a supervisor gave it back in cash), so it no longer counts there.
    RepartoPago queda() const;
};

// The sale as a return sees it; nothing when there is no such sale. A credit note
// itself is refused (Rechazo).
std::optional<VentaDevolvible> venta_devolvible(Db& db, int venta_id);
// The sale with the voucher number typed ("TF-00000042", blanks and letter case aside).
std::optional<int> buscar_venta_para_devolver(Db& db, const QString& numero);
// The newest sale of the register (any register when none is given), never a credit note.
std::optional<int> ultima_venta_para_anular(Db& db, std::optional<int> caja_id);

// What to give back: quantities per sale line (lines not named give back nothing).
struct PedidoDevolucion {
    int venta_id = 0;
    std::map<int, double> cantidades;  // sale line id -> quantity
    // The account part of the sale goes back in cash (the customer has paid the account
    // since); a supervisor's choice.
    bool cuenta_en_efectivo = false;
    std::optional<int> caja_id;  // the register open now, where cash goes out
};

struct LineaDevuelta {
    int linea_id = 0;
    int articulo_id = 0;
    QString codigo;
    QString descripcion;
    double cantidad = 0.0;  // positive: what comes back
    double precio_unitario = 0.0;
    double importe = 0.0;  // positive, before the sale's discount or surcharge
    double precio_costo = 0.0;
};

struct ImportesDevolucion {
    std::vector<LineaDevuelta> lineas;
    double subtotal = 0.0;  // the lines' amounts
    double ajuste = 0.0;    // the sale's discount (negative) or surcharge share
    double total = 0.0;     // what goes back, subtotal + ajuste
    RepartoPago reintegro;  // how it goes back; adds up to total
    // The same by way of payment, each with its share of that way's surcharge (positive).
    std::vector<LineaPago> pagos;
    double recargo_pagos = 0.0;  // the surcharges given back, part of `ajuste`
};

// What the request gives back, checked against what may still come back (Rechazo
// naming the article otherwise). Amounts in cents; a return that completes the sale
// gives back exactly what is left of its total and of each way it was paid.
ImportesDevolucion calcular_devolucion(const VentaDevolvible& venta, const PedidoDevolucion& pedido);

struct NotaCreditoRegistrada {
    int id = 0;
    QString nro_comprobante;
    QString nro_origen;  // the sale's number
    QString tipo_origen;
    QString cliente_nombre;
    ImportesDevolucion importes;
    QDateTime fecha;
};

// Records the credit note in one immediate unit of work: the sale and what earlier notes
// gave back are read again under the write lock, so two tills can never give back more
// than was sold. Rechazo for a request that no longer fits, no register open at this till
// (every note goes into a register's closing), or a sale that is itself a credit note.
NotaCreditoRegistrada registrar_devolucion(Db& db, const ConfigMap& config, const PedidoDevolucion& pedido);

// The note as the ticket pipeline takes a recorded voucher: positive amounts, the lines
// given back, and the number of the sale it gives back.
VentaRegistrada comprobante_de_nota(const NotaCreditoRegistrada& nota);

}  // namespace pos
