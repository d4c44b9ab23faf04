#pragma once
// "Cobrar Venta": the amounts received, the change, and the confirmation.

#include "core/ventas/venta_en_curso.h"
#include "ui/comun/contexto.h"

#include <QWidget>

#include <functional>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pos {

class CobrarVentaDialog : public QWidget {
    Q_OBJECT
public:
    // Records the sale paid with `pago` and produces its ticket; false when nothing was recorded.
    using Registrar = std::function<bool(const Pago& pago)>;
    // `con_cuenta`: the sale has a named customer, so part may go on the account.
    // `al_terminar` runs once the dialog has closed after a recorded sale.
    CobrarVentaDialog(QWidget* padre, const Contexto& ctx, double total, bool con_cuenta, Registrar registrar,
                      std::function<void()> al_terminar);

    // Recomputes and shows the change; nullopt when the amounts do not cover the total.
    std::optional<Pago> calculate_change();
    // Records the sale, produces its ticket and starts a new sale. False when nothing was recorded.
    bool run_confirm();

    QLineEdit* efectivo_entry = nullptr;
    QLineEdit* tarjeta_entry = nullptr;
    QLineEdit* cta_cte_entry = nullptr;  // only for a named customer
    QLabel* vuelto_label = nullptr;
    QPushButton* confirmar_button = nullptr;

private:
    Contexto ctx_;
    double total_;
    Registrar registrar_;
    std::function<void()> al_terminar_;
};

}  // namespace pos
