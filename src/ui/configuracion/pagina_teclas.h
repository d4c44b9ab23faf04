#pragma once
// Settings tab "Teclas": a reference card of the counter's keys, nothing to store.

#include "ui/configuracion/pagina_configuracion.h"

namespace pos {

class PaginaTeclas : public PaginaConfiguracion {
    Q_OBJECT
public:
    explicit PaginaTeclas(const Contexto& ctx);
    QString titulo() const override;
};

}  // namespace pos
