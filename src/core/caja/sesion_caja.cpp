/*
 * Ties the session to a register, either the one already open in the database or a new one for the
 * logged-in cashier.
 */
#include "core/caja/sesion_caja.h"

#include <stdexcept>

namespace pos {

bool SesionCaja::retomar_caja_abierta(Db& db) {
    const auto abierta = caja_abierta_actual(db);
    // When none is open, caja_id_ keeps the value it had.
    if (!abierta) return false;
    caja_id_ = abierta->id;
    return true;
}

int SesionCaja::abrir(Db& db, double monto_apertura) {
    // iniciar must come first; its absence is a programming error, hence logic_error.
    if (!cajero_) throw std::logic_error("no hay cajero en la sesión");
    caja_id_ = abrir_caja(db, cajero_->id, monto_apertura);
    return *caja_id_;
}

}  // namespace pos
