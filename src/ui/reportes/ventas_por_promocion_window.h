#pragma once
// Reportes → "Ventas por promoción": a period; each promotion with its sales, units, what its
// lines were charged, what it saved the customers and what credit notes gave back; a CSV export
// as the reports have.

#include "core/reportes/ventas_por_promocion.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QTreeView;

namespace pos {

class VentasPorPromocionWindow : public QWidget {
    Q_OBJECT
public:
    VentasPorPromocionWindow(QWidget* parent, const Contexto& ctx);

    // Reads the period the fields ask for; false (said in a box) when they cannot be read.
    bool cargar();
    void exportar();
    const std::vector<VentasPorPromocion>& filas() const { return modelo_->filas(); }

    QLineEdit* desde = nullptr;
    QLineEdit* hasta = nullptr;
    QLabel* pie = nullptr;

private:
    Contexto ctx_;
    QTreeView* lista_ = nullptr;
    TablaModelo<VentasPorPromocion>* modelo_ = nullptr;
    QString periodo_;  // of the rows shown, for the export's name
};

}  // namespace pos
