#pragma once
// The daily expiry alert shown after the login: what is expired or about to
// expire among the articles in stock, once a day until acknowledged.

#include "core/reportes/vencimientos.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeView;

namespace pos {

class AlertaVencimientosDialog : public QWidget {
    Q_OBJECT
public:
    // `on_ver_detalle` runs after "Ver reporte completo" has closed the dialog;
    // it may be empty. `hoy` stands for today's date.
    AlertaVencimientosDialog(QWidget* parent, const Contexto& ctx, std::vector<vencimientos::FilaVencimiento> filas,
                             std::function<void()> on_ver_detalle, std::optional<QDate> hoy = std::nullopt);

    // "Cerrar" and "Ver reporte completo": both record today as acknowledged.
    void cerrar();
    void ver_reporte_completo();

    QLabel* encabezado = nullptr;
    QLabel* resumen_label = nullptr;
    QTreeView* lista = nullptr;
    TablaModelo<vencimientos::FilaVencimiento>* modelo = nullptr;
    QCheckBox* no_volver_a_mostrar = nullptr;
    QPushButton* cerrar_button = nullptr;
    QPushButton* ver_reporte_button = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Records today (and the opt-out when ticked); false after a failure, which
    // is logged and leaves the dialog open.
    bool registrar();

    const Contexto& ctx_;
    std::function<void()> on_ver_detalle_;
    QDate hoy_;
};

// Shows the alert when it is due today and something qualifies; returns whether
// it did. Never lets a failure escape: it is logged and the answer is false.
bool mostrar_alerta_si_corresponde(QWidget* parent, const Contexto& ctx, std::function<void()> on_ver_detalle,
                                   std::optional<QDate> hoy = std::nullopt);

}  // namespace pos
