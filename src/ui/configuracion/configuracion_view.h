#pragma once
// The supervisor's settings window: business data, printer and ticket width,
// voucher numbering, the counter's departments, the key card and the backup.

#include "core/catalogo/departamentos.h"
#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace pos {

class DatoRechazado;

// Tabs, in the order they appear. Their indexes are fixed: a tab added later goes after these.
inline constexpr int TAB_NEGOCIO = 0;
inline constexpr int TAB_IMPRESORA = 1;
inline constexpr int TAB_NUMERACION = 2;
inline constexpr int TAB_DEPARTAMENTOS = 3;
inline constexpr int TAB_TECLAS = 4;
inline constexpr int TAB_BACKUP = 5;
inline constexpr int TAB_BALANZA = 6;

class ConfiguracionWindow : public QWidget {
    Q_OBJECT
public:
    // `al_guardar`: runs after each stored settings tab, so the counter's cached settings follow.
    // `al_cerrar`: runs when the window closes (the counter reloads settings and department buttons).
    ConfiguracionWindow(QWidget* parent, const Contexto& ctx, int tab_inicial = TAB_NEGOCIO,
                        std::function<void()> al_guardar = {}, std::function<void()> al_cerrar = {});

    // One entry of the departments list: the department and whether the counter shows it.
    struct FilaDepartamento {
        Departamento departamento;
        bool en_mostrador = false;
    };

    // Each action reports its own outcome in a box; true when something was stored.
    bool _guardar_negocio();
    bool _guardar_impresora();
    void _actualizar_impresoras();
    bool _guardar_numeracion();
    void refresh_departamentos(std::optional<int> seleccionar = std::nullopt);
    bool _agregar_departamento();
    bool _renombrar_departamento();
    bool _eliminar_departamento();
    bool _mover_departamento(int paso);
    // The path of the copy, or nothing when there is none.
    std::optional<QString> _hacer_backup();
    bool _guardar_balanza();
    // Reads the sample code with the layout as typed now.
    void _probar_codigo_balanza();

    QTabWidget* notebook = nullptr;
    // Business.
    QLineEdit* nombre_entry = nullptr;
    QLineEdit* cuit_entry = nullptr;
    QLineEdit* direccion_entry = nullptr;
    QLineEdit* telefono_entry = nullptr;
    QLineEdit* moneda_entry = nullptr;
    QPlainTextEdit* pie_text = nullptr;
    QPushButton* guardar_negocio_button = nullptr;
    // Printer.
    QComboBox* impresora_combo = nullptr;
    QPushButton* actualizar_impresoras_button = nullptr;
    QComboBox* ancho_combo = nullptr;
    QComboBox* modo_ticket_combo = nullptr;
    QComboBox* pagina_codigos_combo = nullptr;
    QCheckBox* abrir_cajon_check = nullptr;
    QPushButton* guardar_impresora_button = nullptr;
    // Numbering, one per numbered voucher type.
    std::vector<QLineEdit*> prefijo_entries;
    std::vector<QLineEdit*> proximo_entries;
    QPushButton* guardar_numeracion_button = nullptr;
    // Departments.
    QListView* departamentos_list = nullptr;
    TablaModelo<FilaDepartamento>* departamentos_modelo = nullptr;
    QPushButton* agregar_button = nullptr;
    QPushButton* renombrar_button = nullptr;
    QPushButton* eliminar_button = nullptr;
    QPushButton* subir_button = nullptr;
    QPushButton* bajar_button = nullptr;
    // Backup.
    QLabel* db_path_label = nullptr;
    QLabel* carpeta_tienda_label = nullptr;
    QPushButton* backup_button = nullptr;
    // Scale barcodes.
    QCheckBox* balanza_activa_check = nullptr;
    QLineEdit* balanza_prefijos_entry = nullptr;
    QLineEdit* balanza_largo_plu_entry = nullptr;
    QComboBox* balanza_modo_combo = nullptr;
    QLineEdit* balanza_digitos_valor_entry = nullptr;
    QLineEdit* balanza_decimales_entry = nullptr;
    QCheckBox* balanza_verificar_check = nullptr;
    QLineEdit* balanza_prueba_entry = nullptr;
    QLabel* balanza_prueba_label = nullptr;
    QPushButton* guardar_balanza_button = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* crear_tab_negocio(const ConfigMap& config);
    QWidget* crear_tab_impresora(const ConfigMap& config);
    QWidget* crear_tab_numeracion(const ConfigMap& config);
    QWidget* crear_tab_departamentos();
    QWidget* crear_tab_teclas();
    QWidget* crear_tab_backup();
    QWidget* crear_tab_balanza(const ConfigMap& config);
    void enfocar_tab(int indice);
    // A refused value: its box, then the focus on its field.
    void rechazar(const DatoRechazado& r);
    const Departamento* seleccionado();
    std::optional<QString> _pedir_texto(const QString& titulo, const QString& etiqueta, const QString& valor_inicial);
    void guardado();

    Contexto ctx_;
    std::function<void()> al_guardar_;
    std::function<void()> al_cerrar_;
    QMap<QString, QWidget*> campos_;  // setting key -> its field
};

}  // namespace pos
