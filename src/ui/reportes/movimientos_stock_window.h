#pragma once
// Reportes → "Movimientos de stock": one article's history between two days, of every cause or
// one, with the stock each movement left (its running balance), what it had when the period
// began, and a CSV export as the reports have.

#include "core/catalogo/movimientos_stock.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeView;

namespace pos {

class MovimientosStockWindow : public QWidget {
    Q_OBJECT
public:
    MovimientosStockWindow(QWidget* parent, const Contexto& ctx);

    // Reads the history the fields ask for; false (said in a box) when they cannot be read.
    bool cargar();
    void exportar();
    const std::vector<MovimientoStock>& movimientos() const { return modelo_->filas(); }

private:
    Contexto ctx_;
    QLineEdit* codigo_ = nullptr;
    QLabel* articulo_ = nullptr;
    QLineEdit* desde_ = nullptr;
    QLineEdit* hasta_ = nullptr;
    QComboBox* causa_ = nullptr;
    QTreeView* lista_ = nullptr;
    TablaModelo<MovimientoStock>* modelo_ = nullptr;
    QLabel* pie_ = nullptr;
    std::optional<int> articulo_id_;
    QString articulo_codigo_;
    double al_comenzar_ = 0;
};

}  // namespace pos
