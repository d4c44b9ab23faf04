#pragma once
// Money that goes into or out of a register's drawer other than by a sale: change brought
// in, cash taken to the safe, an expense paid from the drawer, a customer paying their
// account, a supplier paid. Each one is a row of its register, and the Z counts them.

#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

enum class TipoMovimientoCaja {
    ingreso,         // change brought in
    retiro,          // cash taken to the safe
    gasto,           // a delivery or expense paid from the drawer
    cobro_cuenta,    // a customer paying their current account
    pago_proveedor,  // a supplier paid
};
// The stored word ("ingreso", "retiro", …) and the one a cashier reads ("Ingreso", "Retiro", …).
QString clave_movimiento(TipoMovimientoCaja tipo);
QString nombre_movimiento(TipoMovimientoCaja tipo);
std::optional<TipoMovimientoCaja> movimiento_de_clave(const QString& clave);
// True for the kinds that take cash out of the drawer.
bool saca_del_cajon(TipoMovimientoCaja tipo);

// How an account payment was made. Only cash goes through the drawer.
enum class MedioCobro { efectivo, tarjeta, transferencia };
QString clave_medio(MedioCobro medio);
QString nombre_medio(MedioCobro medio);

struct MovimientoCaja {
    int id = 0;
    int caja_id = 0;
    QString fecha;
    TipoMovimientoCaja tipo = TipoMovimientoCaja::ingreso;
    MedioCobro medio = MedioCobro::efectivo;
    double importe = 0.0;  // always positive; the kind says which way it goes
    QString motivo;
    std::optional<int> cajero_id;
    std::optional<int> autorizo_id;  // the supervisor who approved it, when one had to
};

// A cash movement (ingreso, retiro, gasto) into the register, as one unit of work under the
// write lock: a register no longer open, an amount of 0 or less, a retiro or gasto without
// the supervisor who approved it, or one larger than the cash the drawer should hold, are
// refused (Rechazo) and nothing is stored. Returns the movement as stored.
MovimientoCaja registrar_movimiento_caja(Db& db, int caja_id, TipoMovimientoCaja tipo, double importe,
                                         const QString& motivo, std::optional<int> cajero_id,
                                         std::optional<int> autorizo_id);

// A customer paying their account (or a supplier being paid) at this till, as one unit of
// work: the account's movement and, with an open register, the register's movement. Cash
// needs the till's open register (refused without one, with the reason); a supplier paid in
// cash cannot take more than the drawer should hold. A card or transfer is recorded against
// the open register when there is one, without touching the drawer's cash.
void registrar_pago_cuenta_en_caja(Db& db, const QString& entidad_tipo, int entidad_id, double importe,
                                   MedioCobro medio, std::optional<int> caja_id, std::optional<int> cajero_id);

std::vector<MovimientoCaja> movimientos_de_caja(Db& db, int caja_id);

// What the register's movements add up to, as the Z and the X show them.
struct TotalesMovimientos {
    double ingresos = 0.0;
    double retiros = 0.0;
    double gastos = 0.0;
    int cant_cobros_cuenta = 0;
    double cobros_cuenta_efectivo = 0.0;
    double cobros_cuenta_tarjeta = 0.0;
    double cobros_cuenta_transferencia = 0.0;
    int cant_pagos_proveedor = 0;
    double pagos_proveedor_efectivo = 0.0;
    // What the movements leave in the drawer: positive when more came in than went out.
    double neto_efectivo() const {
        return ingresos + cobros_cuenta_efectivo - retiros - gastos - pagos_proveedor_efectivo;
    }
    bool hay() const {
        return ingresos != 0.0 || retiros != 0.0 || gastos != 0.0 || cant_cobros_cuenta > 0 || cant_pagos_proveedor > 0;
    }
};
TotalesMovimientos totales_movimientos(Db& db, int caja_id);

// The small voucher a cash movement prints, for a 40-column roll.
QString comprobante_movimiento_txt(const MovimientoCaja& m, const QString& negocio, const QString& simbolo,
                                   const QString& cajero, const QString& autorizo);

}  // namespace pos
