#pragma once
// Customer windows: the customer list and form, the counter's customer picker and a
// customer's purchase history.

#include "core/personas/clientes.h"
#include "core/ventas/ventas_datos.h"
#include "ui/comun/estilos.h"
#include "ui/comun/form_window.h"
#include "ui/comun/manager_window.h"

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

namespace pos {

class Db;
class Prompts;

class BuscarClienteDialog : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(const Cliente&)>;
    BuscarClienteDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts, Callback callback);

    void load_data();
    void seleccionar();
    void cliente_ocasional();

    QLineEdit* buscar_entry = nullptr;
    QTreeWidget* lista = nullptr;

private:
    void elegir(const Cliente& c);
    Db& db_;
    Prompts& prompts_;
    Callback callback_;
    std::vector<Cliente> clientes_;
};

class HistorialComprasWindow : public QWidget {
    Q_OBJECT
public:
    HistorialComprasWindow(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts, int cliente_id,
                           const QString& nombre);
    void load_data();
    // Opens the detail window of the selected sale; nullptr when none opened.
    QWidget* abrir_detalle();
    // With a way to reprint (the sale's id), a "Reimprimir ticket" button acts on the selected sale.
    void permitir_reimprimir(std::function<void(int venta_id)> reimprimir);
    bool reimprimir_seleccionada();
    QPushButton* reimprimir_button = nullptr;

    QLabel* total_compras_label = nullptr;
    QLabel* monto_label = nullptr;
    QLabel* ultima_label = nullptr;
    QTreeWidget* lista = nullptr;

private:
    Db& db_;
    Paleta colors_;
    Prompts& prompts_;
    int cliente_id_;
    std::vector<VentaResumen> ventas_;
    std::function<void(int)> reimprimir_;
};

class ClientesManagerWindow : public ManagerWindow {
    Q_OBJECT
public:
    ClientesManagerWindow(QWidget* parent, const Contexto& ctx);
    void load_data() override;
    QWidget* open_new_form() override;
    QWidget* open_edit_form() override;
    void delete_item() override;
    // "Ver Compras" and "Cuenta Corriente"; nullptr when nothing opened.
    QWidget* ver_compras();
    QWidget* cuenta_corriente();

    TablaModelo<Cliente>* modelo = nullptr;
    QPushButton* limpiar_button = nullptr;
    QPushButton* ver_compras_button = nullptr;
    QPushButton* cuenta_corriente_button = nullptr;

private:
    const Cliente* seleccionado(const QString& aviso);
    QWidget* abrir_form(std::optional<int> id);
};

class ClienteFormWindow : public FormWindow {
    Q_OBJECT
public:
    ClienteFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id);

    QLineEdit* nombre_entry = nullptr;
    QLineEdit* cuit_entry = nullptr;
    QLineEdit* telefono_entry = nullptr;
    QLineEdit* domicilio_entry = nullptr;
    QLineEdit* localidad_entry = nullptr;
    QComboBox* iva_combo = nullptr;
    bool cargado_ok = true;

protected:
    std::optional<ErrorValidacion> validar() override;
    bool guardar() override;

private:
    std::optional<int> item_id_;
};

}  // namespace pos
