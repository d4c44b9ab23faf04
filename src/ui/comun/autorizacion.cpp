#include "ui/comun/autorizacion.h"

#include "ui/comun/contexto.h"

namespace pos {

std::optional<Autorizacion> autorizar(const Contexto& ctx, QWidget* padre, Accion accion) {
    if (!ctx.autorizador) return Autorizacion{};
    return ctx.autorizador->autorizar(padre, accion);
}

}  // namespace pos
