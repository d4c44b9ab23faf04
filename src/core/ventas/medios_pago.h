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

}  // namespace pos
