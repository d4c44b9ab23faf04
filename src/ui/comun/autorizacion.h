#pragma once
// Whether the cashier at the till may do an action now, and with whose approval: what every
// window asks before an action the roles limit (see core/base/permisos.h).

#include "core/base/permisos.h"

#include <QString>

#include <optional>

class QWidget;

namespace pos {

struct Contexto;

// The action may go on; `aprobo` names the supervisor who approved it on the spot (empty when
// the session's own role allowed it). Hold a ConAprobacion with it while the action writes, so
// the audit trail names both.
struct Autorizacion {
    std::optional<int> aprobo_id;
    QString aprobo;
};

class Autorizador {
public:
    virtual ~Autorizador() = default;
    // nullopt when refused or cancelled; whatever had to be said was said in a box.
    virtual std::optional<Autorizacion> autorizar(QWidget* padre, Accion accion) = 0;
    // Whether `accion` would ask a supervisor now (a window says so before the cashier types).
    virtual bool pide_aprobacion(Accion accion) const = 0;
};

// Through the counter's Autorizador. A window opened outside the counter (a tool) has none
// and is not limited.
std::optional<Autorizacion> autorizar(const Contexto& ctx, QWidget* padre, Accion accion);
bool pide_aprobacion(const Contexto& ctx, Accion accion);

}  // namespace pos
