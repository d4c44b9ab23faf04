#pragma once
// The settings window's fields and pages, found as a user's tool would: the fields by
// their object names, the pages by their class.

#include "mostrador.h"
#include "ui/configuracion/configuracion_view.h"
#include "ui/configuracion/pagina_backup.h"
#include "ui/configuracion/pagina_balanza.h"
#include "ui/configuracion/pagina_departamentos.h"
#include "ui/configuracion/pagina_impresora.h"
#include "ui/configuracion/pagina_negocio.h"
#include "ui/configuracion/pagina_numeracion.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

#include <vector>

namespace pos::test {

struct PantallaConfiguracion {
    explicit PantallaConfiguracion(ConfiguracionWindow& v);
    // Business.
    PaginaNegocio* negocio;
    QLineEdit* nombre_entry;
    QLineEdit* cuit_entry;
    QLineEdit* moneda_entry;
    QPlainTextEdit* pie_text;
    QPushButton* guardar_negocio_button;
    // Printer.
    PaginaImpresora* impresora;
    QComboBox* impresora_combo;
    QComboBox* ancho_combo;
    QPushButton* actualizar_impresoras_button;
    // Numbering, one per numbered voucher type.
    PaginaNumeracion* numeracion;
    std::vector<QLineEdit*> prefijo_entries;
    std::vector<QLineEdit*> proximo_entries;
    QPushButton* guardar_numeracion_button;
    // Departments.
    PaginaDepartamentos* departamentos;
    QListView* departamentos_list;
    QAbstractItemModel* departamentos_modelo;
    QPushButton* agregar_button;
    QPushButton* renombrar_button;
    QPushButton* eliminar_button;
    QPushButton* subir_button;
    QPushButton* bajar_button;
    // Backup.
    PaginaBackup* backup;
    QLabel* db_path_label;
    QLabel* carpeta_tienda_label;
    // Scale labels.
    PaginaBalanza* balanza;
    QCheckBox* balanza_activa_check;
    QLineEdit* balanza_prefijos_entry;
    QLineEdit* balanza_largo_plu_entry;
    QComboBox* balanza_modo_combo;
    QLineEdit* balanza_digitos_valor_entry;
    QCheckBox* balanza_verificar_check;
    QLineEdit* balanza_prueba_entry;
    QLabel* balanza_prueba_label;
};
inline PantallaConfiguracion ui(ConfiguracionWindow& v) { return PantallaConfiguracion(v); }

}  // namespace pos::test
