#pragma once
// Settings tab "Facturación electrónica": the emitter's data for ARCA, the certificate and
// its key (checked as they are chosen), a connection test and the switch.

#include "ui/configuracion/pagina_configuracion.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace pos {

namespace fiscal {
struct TextosFiscales;
}

class PaginaFiscal : public PaginaConfiguracion {
    Q_OBJECT
public:
    explicit PaginaFiscal(const Contexto& ctx);
    QString titulo() const override;
    void cargar(const ConfigMap& config) override;
    QWidget* campo_inicial() const override;

    // Each reports its own outcome in a box; true when it went well.
    bool _guardar_fiscal();
    bool _probar_conexion();
    // "Elegir…" beside the certificate or the key.
    void _elegir_archivo(QLineEdit* campo, const QString& titulo);

private:
    fiscal::TextosFiscales textos() const;
    void mostrar_certificado();

    QCheckBox* activo_check_ = nullptr;
    QLineEdit* cuit_entry_ = nullptr;
    QLineEdit* punto_venta_entry_ = nullptr;
    QComboBox* condicion_combo_ = nullptr;
    QComboBox* ambiente_combo_ = nullptr;
    QLineEdit* certificado_entry_ = nullptr;
    QLineEdit* clave_entry_ = nullptr;
    QLabel* certificado_label_ = nullptr;
};

}  // namespace pos
