#pragma once
// The cashier list: add, edit and delete cashiers.

#include "core/caja/caja.h"
#include "ui/comun/lista_con_formulario.h"

#include <functional>
#include <optional>
#include <vector>

namespace pos {

class CajerosManagerWindow : public ListaConFormulario<Cajero> {
    Q_OBJECT
public:
    // `cajero_en_sesion`: the cashier logged in on this till, who cannot be deleted.
    using CajeroEnSesion = std::function<std::optional<int>()>;
    CajerosManagerWindow(QWidget* parent, const Contexto& ctx, CajeroEnSesion cajero_en_sesion);

protected:
    std::vector<Cajero> leer_filas() override;
    FormWindow* crear_form(std::optional<int> id) override;
    bool se_puede_eliminar(const Cajero& c) override;
    QString pregunta_eliminar(const Cajero& c) const override;
    bool eliminar(const Cajero& c) override;

private:
    std::optional<int> en_sesion() const;
    CajeroEnSesion cajero_en_sesion_;
};

}  // namespace pos
