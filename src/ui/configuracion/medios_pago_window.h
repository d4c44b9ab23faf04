#pragma once
// Configuración → "Medios de pago": the ways the shop is paid, added, edited, deactivated or (if
// nobody paid with them) deleted. Cash and the customer's account are always there.

#include "core/ventas/medios_pago.h"
#include "ui/comun/lista_con_formulario.h"

namespace pos {

class MediosPagoWindow : public ListaConFormulario<MedioPago> {
    Q_OBJECT
public:
    MediosPagoWindow(QWidget* parent, const Contexto& ctx);

protected:
    std::vector<MedioPago> leer_filas() override;
    FormWindow* crear_form(std::optional<int> id) override;
    bool se_puede_eliminar(const MedioPago& m) override;
    QString pregunta_eliminar(const MedioPago& m) const override;
    bool eliminar(const MedioPago& m) override;
};

}  // namespace pos
