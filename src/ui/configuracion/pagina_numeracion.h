#pragma once
// Settings tab "Numeración": prefix and starting number of each numbered voucher type.

#include "ui/configuracion/pagina_configuracion.h"

#include <vector>

class QLineEdit;

namespace pos {

class PaginaNumeracion : public PaginaConfiguracion {
    Q_OBJECT
public:
    explicit PaginaNumeracion(const Contexto& ctx);
    QString titulo() const override;
    void cargar(const ConfigMap& config) override;
    QWidget* campo_inicial() const override;

    // Reports its own outcome in a box; true when the numbering was stored.
    bool _guardar_numeracion();

private:
    // One of each per numbered voucher type, in the order of TIPOS_CON_NUMERACION.
    std::vector<QLineEdit*> prefijo_entries_;
    std::vector<QLineEdit*> proximo_entries_;
};

}  // namespace pos
