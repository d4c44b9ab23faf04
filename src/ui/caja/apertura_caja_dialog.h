#pragma once
// Opening the register: the cash in the drawer, typed on the keypad or the keyboard.

#include "core/caja/caja.h"
#include "ui/caja/dialogo_caja.h"

#include <functional>

class QLabel;

namespace pos {

class Db;

class AperturaCajaDialog : public DialogoCaja {
    Q_OBJECT
public:
    AperturaCajaDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts, const Cajero& cajero,
                       std::function<void(int)> on_success, std::function<void()> on_cancel = {});
    QLabel* monto_display = nullptr;
    TecladoNumerico* teclado = nullptr;

protected:
    bool _confirmar() override;

private:
    Db& db_;
    Cajero cajero_;
    std::function<void(int)> on_success_;
};

}  // namespace pos
