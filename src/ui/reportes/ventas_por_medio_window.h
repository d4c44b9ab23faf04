#pragma once
// Reportes → "Ventas por medio de pago": a period, one method or all, one plan or all; each way
// with its sales, notes, the part it paid, its surcharges and its total; a CSV export as the
// reports have.

#include "core/reportes/ventas_por_medio.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeView;

namespace pos {

class VentasPorMedioWindow : public QWidget {
    Q_OBJECT
public:
    VentasPorMedioWindow(QWidget* parent, const Contexto& ctx);

    // Reads the period the fields ask for; false (said in a box) when they cannot be read.
    bool cargar();
    void exportar();
    const std::vector<VentasPorMedio>& filas() const { return modelo_->filas(); }

    QLineEdit* desde = nullptr;
    QLineEdit* hasta = nullptr;
    QComboBox* medio = nullptr;
    QComboBox* plan = nullptr;
    QLabel* pie = nullptr;

private:
    void llenar_planes();

    Contexto ctx_;
    std::vector<MedioDelReporte> medios_;
    QTreeView* lista_ = nullptr;
    TablaModelo<VentasPorMedio>* modelo_ = nullptr;
    QString periodo_;  // of the rows shown, for the export's name
};

}  // namespace pos
