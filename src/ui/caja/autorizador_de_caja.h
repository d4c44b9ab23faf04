#pragma once
// The till's Autorizador: the session's role decides, and where it asks for a supervisor, a
// small box takes a supervisor's name and PIN for that one action without logging the cashier
// out. Three wrong PINs in a row lock the box for 30 seconds. Every approval and every wrong
// PIN goes to the audit trail. A counter where nobody logged in (driven by a tool: the login
// box covers the program otherwise) is not limited.

#include "core/caja/bloqueo_por_intentos.h"
#include "ui/comun/autorizacion.h"

#include <functional>

namespace pos {

class Db;
class Prompts;
class SesionCaja;

class AutorizadorDeCaja : public Autorizador {
public:
    AutorizadorDeCaja(Db& db, Prompts& prompts, const SesionCaja& sesion,
                      BloqueoPorIntentos bloqueo = BloqueoPorIntentos());
    std::optional<Autorizacion> autorizar(QWidget* padre, Accion accion) override;
    bool pide_aprobacion(Accion accion) const override;
    // The till's count of wrong supervisor PINs, for the other boxes that ask one.
    BloqueoPorIntentos& bloqueo() { return bloqueo_; }

private:
    std::optional<Autorizacion> pedir_supervisor(QWidget* padre, Accion accion);
    Db& db_;
    Prompts& prompts_;
    const SesionCaja& sesion_;
    BloqueoPorIntentos bloqueo_;
};

}  // namespace pos
