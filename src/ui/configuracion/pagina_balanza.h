#pragma once
// Settings tab "Balanza": how the counter reads the label scale's stickers, with a
// sample code read live as the layout is typed.

#include "core/ventas/balanza.h"
#include "ui/configuracion/pagina_configuracion.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace pos {

class PaginaBalanza : public PaginaConfiguracion {
    Q_OBJECT
public:
    explicit PaginaBalanza(const Contexto& ctx);
    QString titulo() const override;
    void cargar(const ConfigMap& config) override;
    QWidget* campo_inicial() const override;

    // Reports its own outcome in a box; true when the layout was stored.
    bool _guardar_balanza();
    // Reads the sample code with the layout as typed now.
    void _probar_codigo_balanza();

private:
    TextosBalanza textos() const;

    QCheckBox* activa_check_ = nullptr;
    QLineEdit* prefijos_entry_ = nullptr;
    QLineEdit* largo_plu_entry_ = nullptr;
    QComboBox* modo_combo_ = nullptr;
    QLineEdit* digitos_valor_entry_ = nullptr;
    QLineEdit* decimales_entry_ = nullptr;
    QCheckBox* verificar_check_ = nullptr;
    QLineEdit* prueba_entry_ = nullptr;
    QLabel* prueba_label_ = nullptr;
};

}  // namespace pos
