#pragma once
// Artículos → "Promociones": the shop's promotions with what each gives, what it covers, when it
// runs and its state today (activa, programada, vencida, inactiva); new ones, changes, and
// deleting one no sale used (a used one is turned off instead).

#include "core/ventas/promociones.h"
#include "ui/comun/lista_con_formulario.h"

namespace pos {

// One row of the list, with its texts worked out as it was read.
struct FilaPromocion {
    int id = 0;
    Promocion promocion;
    QString que_da;
    QString aplica_a;
    QString estado;
};

class PromocionesWindow : public ListaConFormulario<FilaPromocion> {
    Q_OBJECT
public:
    PromocionesWindow(QWidget* parent, const Contexto& ctx);

protected:
    std::vector<FilaPromocion> leer_filas() override;
    FormWindow* crear_form(std::optional<int> id) override;
    bool se_puede_eliminar(const FilaPromocion& p) override;
    QString pregunta_eliminar(const FilaPromocion& p) const override;
    bool eliminar(const FilaPromocion& p) override;
};

}  // namespace pos
