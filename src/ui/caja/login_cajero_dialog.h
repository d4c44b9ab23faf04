#pragma once
// The cashier's login: pick the name, type the PIN on the keypad or the keyboard.

#include "core/caja/bloqueo_por_intentos.h"
#include "core/caja/caja.h"
#include "ui/caja/dialogo_caja.h"

#include <functional>
#include <vector>

class QComboBox;
class QLabel;

namespace pos {

class Db;

class LoginCajeroDialog : public DialogoCaja {
    Q_OBJECT
public:
    LoginCajeroDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                      std::function<void(const Cajero&)> on_success, std::function<void()> on_cancel = {});
    QComboBox* cajero_combo = nullptr;
    QLabel* pin_display = nullptr;
    TecladoNumerico* teclado = nullptr;

protected:
    bool _confirmar() override;

private:
    Db& db_;
    std::vector<Cajero> cajeros_;
    std::function<void(const Cajero&)> on_success_;
    BloqueoPorIntentos bloqueo_;
};

}  // namespace pos
