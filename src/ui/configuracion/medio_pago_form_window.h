#pragma once
// One way to pay: its name and kind, the surcharge (or discount) on the part paid with it,
// whether the counter asks for a reference and opens the drawer, whether it is offered, and a
// credit card's plans (instalments and their surcharge), edited in a small table.

#include "core/ventas/medios_pago.h"
#include "ui/comun/form_window.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

namespace pos {

class MedioPagoFormWindow : public FormWindow {
    Q_OBJECT
public:
    MedioPagoFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id);

    QLineEdit* nombre_entry = nullptr;
    QComboBox* tipo_combo = nullptr;
    QLineEdit* recargo_entry = nullptr;
    QCheckBox* referencia_check = nullptr;
    QCheckBox* cajon_check = nullptr;
    QCheckBox* activo_check = nullptr;
    QTableWidget* planes_tabla = nullptr;

    // A row more in the plans (instalments, surcharge), or the selected one out.
    void agregar_plan(int cuotas = 1, double recargo = 0);
    void quitar_plan();

protected:
    std::optional<ErrorValidacion> validar() override;
    bool guardar() override;
    QString mensaje_guardado() const override;

private:
    // The method the fields describe; nullopt (with the fault) when a number cannot be read.
    std::optional<MedioPago> leer(ErrorValidacion& error) const;
    MedioPago original_;
};

}  // namespace pos
