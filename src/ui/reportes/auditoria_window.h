#pragma once
// Reportes → "Auditoría": who did what at which till, newest first, filtered by dates, cashier,
// action and text, exported to CSV as the reports are. A supervisor's window; it only reads.

#include "core/base/auditoria.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeView;

namespace pos {

class AuditoriaWindow : public QWidget {
    Q_OBJECT
public:
    AuditoriaWindow(QWidget* parent, const Contexto& ctx);

    // Reads the events the filters ask for; false (said in a box) when they cannot be read.
    bool cargar();
    // Asks where and writes the events on screen.
    void exportar();
    const std::vector<EventoAuditado>& eventos() const { return modelo_->filas(); }

private:
    std::optional<FiltroAuditoria> filtro();
    Contexto ctx_;
    QLineEdit* desde_ = nullptr;
    QLineEdit* hasta_ = nullptr;
    QComboBox* cajero_ = nullptr;
    QComboBox* accion_ = nullptr;
    QLineEdit* texto_ = nullptr;
    QLabel* cuenta_ = nullptr;
    QTreeView* lista_ = nullptr;
    TablaModelo<EventoAuditado>* modelo_ = nullptr;
};

}  // namespace pos
