#pragma once
// The current-account ledger shared by customers and suppliers.
// A positive balance is money owed on the account.

#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

inline constexpr const char* TIPO_CLIENTE = "cliente";
inline constexpr const char* TIPO_PROVEEDOR = "proveedor";

struct MovimientoCtaCte {
    int id = 0;
    QString fecha;
    QString concepto;
    double debe = 0.0;
    double haber = 0.0;
    double saldo = 0.0;  // running balance after this movement
};

// Inserts one movement (amounts rounded to 2 decimals) and returns its id.
// Does not commit: it belongs to the caller's unit of work.
int registrar_movimiento(Db& db, const QString& entidad_tipo, int entidad_id, const QString& concepto,
                         double debe = 0.0, double haber = 0.0, std::optional<int> venta_id = std::nullopt,
                         std::optional<int> compra_id = std::nullopt);
double saldo_entidad(Db& db, const QString& entidad_tipo, int entidad_id);
// Inside the caller's unit of work: refuses (Rechazo) to go on while the account's balance is
// not zero, naming `nombre` and the balance. A customer or supplier is deleted only then:
// the movements of a deleted one would be seen by no window again.
void exigir_saldo_cero(Db& db, const QString& entidad_tipo, int entidad_id, const QString& nombre);
// A payment on the account (received from a customer, made to a supplier) as one unit of
// work: the balance is read under the write lock and an amount of 0 or less, or above the
// balance, is refused (Rechazo), compared in whole cents. `medio` ("Efectivo", "Tarjeta", …)
// is named in the movement's concept when given. Returns the movement's id.
int registrar_pago_cuenta(Db& db, const QString& entidad_tipo, int entidad_id, double importe,
                          const QString& medio = {});
// Movements by date, then by insertion, with the balance rounded at every step.
std::vector<MovimientoCtaCte> extracto(Db& db, const QString& entidad_tipo, int entidad_id);

}  // namespace pos
