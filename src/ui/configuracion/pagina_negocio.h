#pragma once
// Settings tab "Negocio": the business data printed on tickets.

#include "core/configuracion/ajustes.h"
#include "ui/configuracion/pagina_configuracion.h"

#include <utility>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

namespace pos {

class PaginaNegocio : public PaginaConfiguracion {
    Q_OBJECT
public:
    explicit PaginaNegocio(const Contexto& ctx);
    QString titulo() const override;
    void cargar(const ConfigMap& config) override;
    QWidget* campo_inicial() const override;

    // Reports its own outcome in a box; true when the data was stored.
    bool _guardar_negocio();

private:
    // Each one-line field and the member of the record it shows.
    std::vector<std::pair<QLineEdit*, QString DatosNegocio::*>> campos_;
    QLineEdit* moneda_entry_ = nullptr;
    QPlainTextEdit* pie_text_ = nullptr;
};

}  // namespace pos
