/*
 * Passes permission questions to the context's Autorizador; without one, the action is granted
 * with no approver and no approval is announced.
 */
#include "ui/comun/autorizacion.h"

#include "ui/comun/contexto.h"

namespace pos {

std::optional<Autorizacion> autorizar(const Contexto& ctx, QWidget* padre, Accion accion) {
    if (!ctx.autorizador) return Autorizacion{};
    return ctx.autorizador->autorizar(padre, accion);
}

bool pide_aprobacion(const Contexto& ctx, Accion accion) {
    return ctx.autorizador && ctx.autorizador->pide_aprobacion(accion);
}

}  // namespace pos
