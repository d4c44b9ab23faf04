#pragma once
// The customer's ticket: the record it is drawn from and the fixed-width text ticket.

#include "core/base/archivos.h"
#include "core/base/configuracion.h"
#include "core/fiscal/comprobante_fiscal.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/promociones.h"

#include <QDate>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace pos {

class Db;

struct NegocioTicket {
    QString nombre = QStringLiteral("Comercio");
    QString cuit;
    QString domicilio;
    QString telefono;
};

struct ItemTicket {
    QString descripcion;
    double cantidad = 0.0;
    double precio_unitario = 0.0;
    double importe = 0.0;                    // at its prices
    std::vector<AhorroPromocion> ahorros{};  // what each promotion took off it, printed under it
};

// An electronic invoice's data on its ticket: the CAE, its due date and the fiscal QR's
// address once ARCA authorised it; only the notice while it is pending.
struct FiscalTicket {
    bool autorizado = false;
    QString comprobante;  // ARCA's voucher: "Factura B 00003-00000042"
    QString cae;
    QDate cae_vto;
    QString qr_url;
    // The VAT a final consumer paid, on a Factura B and its note (Ley 27.743); absent on
    // the other classes.
    std::optional<double> iva_contenido;
    // The legend of an A to a monotributista; empty on the others.
    QString leyenda;
    // An A shows its VAT apart: the net, each rate's VAT, and the receiver's CUIT.
    bool discrimina_iva = false;
    double neto = 0;
    std::vector<fiscal::IvaPorTasa> iva_por_tasa;
    QString cuit_receptor;
};
inline constexpr const char* TEXTO_PENDIENTE_AUTORIZACION = "Comprobante pendiente de autorización";
// The voucher of a stored sale, when it went to ARCA; nullopt for a sale that did not (the
// switch off, a "PRESUPUESTO", a file whose start-up steps have not made its table yet).
std::optional<FiscalTicket> fiscal_de_venta(Db& db, int venta_id);

// Everything the PDF ticket shows, built from the sale on screen (no database).
struct VentaData {
    NegocioTicket negocio;
    QString fecha;
    std::optional<QString> nro_comprobante;
    QString cajero = QStringLiteral("-");
    QString tipo_comprobante = QStringLiteral("TICKET FISCAL");
    std::vector<ItemTicket> items;
    double subtotal = 0.0;
    double descuento = 0.0;
    double recargo = 0.0;
    std::optional<double> total;  // absent: subtotal - descuento + recargo
    QString moneda = QStringLiteral("$");
    QString forma_pago = QStringLiteral("Efectivo");
    double efectivo = 0.0;
    double tarjeta = 0.0;
    double vuelto = 0.0;
    // Each way it was paid, with its surcharge (positive amounts, a note's too).
    std::vector<LineaPago> pagos;
    double ahorro_total = 0.0;  // what the promotions saved: "Usted ahorró"
    QString pie = QStringLiteral("¡Gracias por su compra!");
    std::optional<FiscalTicket> fiscal;
};

struct VentaRegistrada;
// The ticket record of a recorded sale, with the business data of the settings and
// the cashier's name ("-" when none).
VentaData armar_venta_data(const VentaRegistrada& venta, const ConfigMap& config, const QString& cajero);

// Characters per line of the text ticket: `ticket_ancho_chars`, 42 when absent or unreadable, at least 24.
int ancho_ticket(const ConfigMap& config);

struct TicketTxt {
    QString texto;
    QString nombre_archivo;  // from the stored voucher type and number, safe inside the tickets folder
    // Lines a receipt printer emphasises: the business name and the total.
    std::set<int> destacadas;
    // The fiscal QR's address, drawn by a receipt printer after the text; empty: none.
    QString qr_url;
};

// Reads the stored sale back and lays out its text ticket; nullopt when there is no such sale.
// A reprint says so under the header ("*** REIMPRESIÓN ***").
std::optional<TicketTxt> construir_ticket_txt(Db& db, const ConfigMap& config, int venta_id, double efectivo,
                                              double tarjeta, double vuelto, const QString& forma_pago,
                                              bool reimpresion = false);
// Writes the ticket into `tickets_dir` (created when missing), replacing a file of the same name.
QString guardar_ticket_txt(const QString& tickets_dir, const TicketTxt& ticket);

}  // namespace pos
