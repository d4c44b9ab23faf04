#pragma once
// Who is at the till and which register they sell into, from login to closing.

#include "core/caja/caja.h"

#include <optional>

namespace pos {

class Db;

class SesionCaja {
public:
    const std::optional<Cajero>& cajero() const { return cajero_; }
    std::optional<int> caja_id() const { return caja_id_; }
    bool es_supervisor() const { return cajero_ && cajero_->es_supervisor(); }
    std::optional<int> cajero_id() const { return cajero_ ? std::optional(cajero_->id) : std::nullopt; }

    void iniciar(const Cajero& cajero) { cajero_ = cajero; }
    // Takes the register open in the database, whoever opened it. True when there is one.
    // A database failure reaches the caller: "cannot tell" is never taken for "none open".
    bool retomar_caja_abierta(Db& db);
    // Opens a register for the cashier with the starting cash.
    int abrir(Db& db, double monto_apertura);
    void caja_cerrada() { caja_id_.reset(); }
    void usar_caja(int caja_id) { caja_id_ = caja_id; }

private:
    std::optional<Cajero> cajero_;
    std::optional<int> caja_id_;
};

}  // namespace pos
