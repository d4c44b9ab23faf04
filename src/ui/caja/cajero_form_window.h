/*
 * Declares the cashier form as a FormWindow whose overrides check the fields, store them and word
 * the success message. The Qt input classes are only forward-declared, so code using the fields
 * must include their headers.
 */
#pragma once
// A cashier's form: name, role and PIN (typed twice).

#include "ui/comun/form_window.h"

#include <optional>

class QComboBox;
class QLineEdit;

namespace pos {

class CajeroFormWindow : public FormWindow {
    Q_OBJECT
public:
    CajeroFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id);

    QLineEdit* nombre_entry = nullptr;
    QComboBox* rol_combo = nullptr;
    QLineEdit* pin_entry = nullptr;
    QLineEdit* pin2_entry = nullptr;

protected:
    std::optional<ErrorValidacion> validar() override;
    bool guardar() override;
    QString mensaje_guardado() const override;
};

}  // namespace pos
