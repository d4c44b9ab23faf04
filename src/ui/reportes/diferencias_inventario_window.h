#pragma once
// Reportes → "Diferencias de inventario": an applied count's differences, each valued at the
// cost it was applied at, with the missing and surplus totals and a CSV export.

#include "core/catalogo/recuentos.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QTreeView;

namespace pos {

class DiferenciasInventarioWindow : public QWidget {
    Q_OBJECT
public:
    DiferenciasInventarioWindow(QWidget* parent, const Contexto& ctx);

    // Reads the chosen count's differences; false (said in a box) when they cannot be read.
    bool cargar();
    void exportar();
    const std::vector<LineaRecuento>& diferencias() const { return modelo_->filas(); }

private:
    Contexto ctx_;
    QComboBox* recuento_ = nullptr;
    QTreeView* lista_ = nullptr;
    TablaModelo<LineaRecuento>* modelo_ = nullptr;
    QLabel* pie_ = nullptr;
};

}  // namespace pos
