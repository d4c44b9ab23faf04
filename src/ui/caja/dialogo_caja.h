#pragma once
// Base of the login and opening dialogs: a dark fixed-size box over the counter, typed
// digits into its text, Return confirms, closing without confirming cancels.

#include "ui/caja/teclado_numerico.h"
#include "ui/comun/estilos.h"

#include <QWidget>

#include <functional>

namespace pos {

class Prompts;

// Shared look and keyboard of the login and opening dialogs.
class DialogoCaja : public QWidget {
    Q_OBJECT
public:
    TextoObservable texto;
    void confirmar();

protected:
    DialogoCaja(QWidget* parent, const Paleta& colors, Prompts& prompts, std::function<void()> on_cancel);
    // Digits (and the point when allowed) append, BackSpace removes, Return confirms.
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void closeEvent(QCloseEvent* event) override;
    // Last step of building: keyboard handling on every child, natural fixed size, centred.
    void terminar_armado(QWidget* parent);
    // True when the dialog is done; it may leave in al_terminar_ what to do once it has closed.
    virtual bool _confirmar() = 0;
    std::function<void()> al_terminar_;
    bool acepta_punto_ = false;
    Paleta colors_;
    Prompts& prompts_;

private:
    std::function<void()> on_cancel_;
    bool terminado_ = false;
};

}  // namespace pos
