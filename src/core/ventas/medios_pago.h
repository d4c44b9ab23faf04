#pragma once
// The ways a shop is paid, as it sets them up (Configuración → "Medios de pago"): cash and the
// customer's account are always there; debit and credit cards, transfers, QR wallets and others
// are the shop's, each with a surcharge (or a discount) on the part paid that way, whether a
// reference is asked (a coupon, a batch, the last four digits) and whether it opens the drawer.
// A credit card has plans: a number of instalments (cuotas) and their own surcharge.
//
// A sale may be split across several of them. The surcharge of each part is worked out once,
// on that part, rounded to the cent; the parts plus their surcharges are what the customer pays.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pos {

class Db;

// What kind of payment a method is: the counter, the tickets and the register group by it.
enum class TipoMedioPago { efectivo, cuenta_corriente, debito, credito, transferencia, qr, otro };

// "efectivo", "debito", … as stored; and the words a person reads ("Débito", "QR / billetera").
QString clave_tipo(TipoMedioPago tipo);
std::optional<TipoMedioPago> tipo_de_clave(const QString& clave);
QString nombre_tipo(TipoMedioPago tipo);
// The kinds a shop may add (cash and the account come with the shop, one each).
const std::vector<TipoMedioPago>& tipos_agregables();
// Whether the kind is counted with the cards (in the sale's card column, the Z's card total).
bool es_tarjeta(TipoMedioPago tipo);

struct PlanCuotas {
    int cuotas = 1;
    double recargo = 0;  // percentage on the part paid with this plan
};

struct MedioPago {
    int id = 0;  // 0: a new one
    QString nombre;
    TipoMedioPago tipo = TipoMedioPago::otro;
    bool activo = true;
    double recargo = 0;  // percentage; negative is a discount (−5: 5 % off)
    bool pide_referencia = false;
    bool abre_cajon = false;
    std::vector<PlanCuotas> planes;  // a credit card's; empty for the rest
    bool usado = false;              // some sale was paid with it (read only)
};

// The shop's methods in their order; only the active ones when asked.
std::vector<MedioPago> listar_medios_pago(Db& db, bool solo_activos = false);
std::optional<MedioPago> medio_pago(Db& db, int id);

// Checks and stores a method with its plans (one unit of work, with its line in the audit
// trail); returns its id. Refused (DatoRechazado naming the field) for a blank or repeated name,
// a surcharge outside −100 to 100 %, a plan of 0 or more than 72 instalments or repeated, a
// credit card without plans, a second cash or account method, or a cash or account method made
// inactive.
int guardar_medio_pago(Db& db, const MedioPago& medio);
// Deletes a method nobody paid with; one that was used is refused (Rechazo): deactivate it
// instead. Cash and the account are never deleted.
void eliminar_medio_pago(Db& db, int id);
// Why the method cannot be deleted, as eliminar_medio_pago says it; nullopt when it can.
std::optional<QString> motivo_para_no_eliminar(const MedioPago& medio);

// ---------------------------------------------------------------- a payment split across methods

// One part of a payment: how much of the sale it covers (before its surcharge) and the
// surcharge percentage of its method or plan.
struct PartePago {
    double base = 0;
    double recargo_pct = 0;
};

// The surcharge of one part: base × percentage, rounded once to the cent as every amount is.
double recargo_de_parte(const PartePago& parte);
// What the customer pays for the parts: each base plus its surcharge.
double total_con_recargos(const std::vector<PartePago>& partes);

// A way to pay as the counter offers it: a method, or one plan of a credit card.
struct OpcionPago {
    int medio_id = 0;
    QString medio;  // the method's name
    TipoMedioPago tipo = TipoMedioPago::efectivo;
    std::optional<int> cuotas;  // a credit card's plan
    double recargo_pct = 0;     // the method's, or the plan's
    bool pide_referencia = false;
    bool abre_cajon = false;
    // A promotion for paying this way ("10 % pagando con débito"): its percentage is already
    // off `recargo_pct`. A recorded line reads them back from what it saved.
    std::optional<int> promocion_id{};
    QString promocion{};
    double promocion_pct = 0;
    // A promotion that does not combine takes its percentage off this much of the sale at most
    // (what no other promotion took), across every part paid with it.
    std::optional<double> tope_promocion{};
    // "Débito", "Crédito 3 cuotas", "Crédito 1 cuota".
    QString nombre() const;
    // "Crédito 3 cuotas (+10 %)", "Efectivo (−10 %)", "Débito (promoción −10 %)", "Débito": the
    // chooser's text.
    QString nombre_con_recargo() const;
};
// Every way the methods offer, in their order: a method without plans is one, a credit card
// one per plan.
std::vector<OpcionPago> opciones_de_pago(const std::vector<MedioPago>& medios);

// The kinds split the sale's three payment columns: cash, the account, and everything else
// (cards, transfers, QR wallets) in the card column, so that the drawer counts only cash.
enum class ColumnaPago { efectivo, tarjeta, cta_cte };
ColumnaPago columna_de(TipoMedioPago tipo);

// One line of a recorded payment.
struct LineaPago {
    OpcionPago opcion;
    double importe = 0;      // the part of the sale it covers, before its surcharge
    double recargo = 0;      // to the cent; negative: a discount
    QString referencia;      // the coupon, batch, last digits or transfer id, when asked
    double ahorro = 0;       // what its way's promotion took off (inside `recargo`), to the cent
    double cobrado() const;  // importe + recargo: what that way charged
};

// "Recargo Crédito 3 cuotas 10 %" or "Descuento Efectivo 10 %": the ticket's line of a part's
// own surcharge (its way's percentage, without a promotion's).
QString texto_recargo(const LineaPago& linea);
// The rows a part's surcharge takes on a ticket or a screen: its way's own surcharge, when it
// has one, and its promotion's discount by the promotion's name; the amounts add up to `recargo`.
struct FilaRecargo {
    QString texto;
    double importe = 0;  // negative: a discount
};
std::vector<FilaRecargo> filas_de_recargo(const LineaPago& linea);
// "Efectivo, Crédito 3 cuotas y Cta. Cte.": the ways of the lines, each once.
QString forma_de_pago(const std::vector<LineaPago>& lineas);
// The lines' sums in the sale's three columns.
struct SumasPorColumna {
    double efectivo = 0, tarjeta = 0, cta_cte = 0;
};
SumasPorColumna sumar_por_columna(const std::vector<LineaPago>& lineas);
double suma_recargos(const std::vector<LineaPago>& lineas);
// Whether one of the ways paid opens the drawer (cash does, as the shop sets its methods).
bool abre_el_cajon(const std::vector<LineaPago>& lineas);

// What the cashier asks for a way other than cash: the part of the sale's total it covers.
struct PedidoPago {
    OpcionPago opcion;
    double importe = 0;
    QString referencia;
};

// A payment worked out: the account's parts take the sale first, then the other ways in the
// order they were asked, each up to what is left; cash covers the rest. Amounts above what is
// left are not change: only cash goes back.
struct CobroCalculado {
    std::vector<LineaPago> lineas;      // cash first, the others in order, the account last; none of 0
    std::vector<LineaPago> por_pedido;  // what each of `otros` took, in its order (importe 0: nothing)
    double total = 0;                   // what the customer pays: the sale's total and the surcharges
    double efectivo_a_cobrar = 0;       // the cash part with its surcharge
    double vuelto = 0;
    bool alcanza = false;  // the cash handed covers the cash part
};
CobroCalculado calcular_cobro(double total_venta, const std::vector<PedidoPago>& otros, const OpcionPago& efectivo,
                              double efectivo_entregado);
// The first of `otros` that charges something in `cobro` without the reference its way asks for.
std::optional<size_t> falta_referencia(const std::vector<PedidoPago>& otros, const CobroCalculado& cobro);
// What a way added now would cover: what the account and the other ways leave of the sale's
// total, less the cash the cashier typed (when typed).
double resto_para_otro_medio(double total_venta, const CobroCalculado& cobro, std::optional<double> efectivo_tipeado);

// ---------------------------------------------------------------- a sale's payment lines

// The shop's cash or account method as a way to pay (its first, in the shop's order).
std::optional<OpcionPago> opcion_de_tipo(Db& db, TipoMedioPago tipo);
// Where a payment that only says "tarjeta" goes: the shop's first active debit or credit card
// (a credit card's 1-instalment plan, or its first).
std::optional<OpcionPago> opcion_para_tarjeta(Db& db);
// Stores the lines of a voucher inside the caller's unit of work: a sale's as they are, a
// credit note's with `signo` −1 (negative amounts). Returns their ids, in their order.
std::vector<int> insertar_pagos_venta(Db& db, int venta_id, const std::vector<LineaPago>& lineas, double signo = 1.0);
// A stored voucher's lines in the order they were recorded, as stored (a note's negative).
std::vector<LineaPago> pagos_de_venta(Db& db, int venta_id);
// The lines of every credit note against the sale, as stored (negative).
std::vector<LineaPago> pagos_de_notas(Db& db, int venta_id);

}  // namespace pos
