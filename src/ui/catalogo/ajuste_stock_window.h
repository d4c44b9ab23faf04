#pragma once
// Artículos → "Ajuste de stock": an article by scan or code, how much to add or remove, and
// why (breakage, expiry, theft…). Each adjustment is one movement of the stock's history and a
// line of the audit trail; a cashier needs a supervisor's approval.

#include "core/catalogo/articulos.h"
#include "ui/comun/contexto.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pos {

class AjusteStockWindow : public QWidget {
    Q_OBJECT
public:
    AjusteStockWindow(QWidget* parent, const Contexto& ctx);

    // Finds the article the code field names; false (said under it) when there is none.
    bool buscar();
    // Records what the fields say; false (the window stays as it was) when refused.
    bool registrar();

private:
    void al_cambiar_motivo();
    Contexto ctx_;
    std::optional<ArticuloVenta> articulo_;
    QLineEdit* codigo_ = nullptr;
    QLabel* articulo_label_ = nullptr;
    QComboBox* sentido_ = nullptr;
    QLineEdit* cantidad_ = nullptr;
    QComboBox* motivo_ = nullptr;
    QLineEdit* detalle_ = nullptr;
    QPushButton* registrar_button_ = nullptr;
};

}  // namespace pos
