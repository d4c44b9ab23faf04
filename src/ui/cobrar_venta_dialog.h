#pragma once
// "Cobrar Venta": the amounts received, the change, and the confirmation.

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pos {

class POSApplication;

class CobrarVentaDialog : public QWidget {
    Q_OBJECT
public:
    explicit CobrarVentaDialog(POSApplication* app);

    struct Importes {
        double efectivo = 0.0;
        double tarjeta = 0.0;
        double cta_cte = 0.0;
        double vuelto = 0.0;
    };
    // Recomputes and shows the change; nullopt when the amounts do not cover the total.
    std::optional<Importes> calculate_change();
    // Records the sale, produces its ticket and starts a new sale. False when nothing was recorded.
    bool run_confirm();

    QLineEdit* efectivo_entry = nullptr;
    QLineEdit* tarjeta_entry = nullptr;
    QLineEdit* cta_cte_entry = nullptr;  // only for a named customer
    QLabel* vuelto_label = nullptr;
    QPushButton* confirmar_button = nullptr;

private:
    POSApplication* app_;
};

}  // namespace pos
