#pragma once
// Customer windows: the customer list and form, the counter's customer picker and a
// customer's purchase history.

#include "core/personas/clientes.h"
#include "core/ventas/ventas_datos.h"
#include "ui/comun/estilos.h"
#include "ui/comun/lista_con_formulario.h"
#include "ui/comun/tabla_modelo.h"
#include "ui/personas/persona_form_window.h"

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QTreeView;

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
    QTreeView* lista = nullptr;
    TablaModelo<Cliente>* modelo = nullptr;

private:
    void elegir(const Cliente& c);
    Db& db_;
    Prompts& prompts_;
    Callback callback_;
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
    // With a way to give a sale back (the sale's id), a "Devolución…" button acts on the selected sale.
    void permitir_devolver(std::function<void(int venta_id)> devolver);
    QPushButton* devolver_button = nullptr;

    QLabel* total_compras_label = nullptr;
    QLabel* monto_label = nullptr;
    QLabel* ultima_label = nullptr;
    QTreeView* lista = nullptr;
    TablaModelo<VentaResumen>* modelo = nullptr;

private:
    Db& db_;
    Paleta colors_;
    Prompts& prompts_;
    int cliente_id_;
    std::function<void(int)> reimprimir_;
    std::function<void(int)> devolver_;
};

class ClientesManagerWindow : public ListaConFormulario<Cliente> {
    Q_OBJECT
public:
    ClientesManagerWindow(QWidget* parent, const Contexto& ctx);
    // "Ver Compras" and "Cuenta Corriente"; nullptr when nothing opened.
    QWidget* ver_compras();
    QWidget* cuenta_corriente();

    QPushButton* ver_compras_button = nullptr;
    QPushButton* cuenta_corriente_button = nullptr;

protected:
    std::vector<Cliente> leer_filas() override;
    FormWindow* crear_form(std::optional<int> id) override;
    bool se_puede_eliminar(const Cliente& c) override;
    QString pregunta_eliminar(const Cliente& c) const override;
    bool eliminar(const Cliente& c) override;
};

class ClienteFormWindow : public PersonaFormWindow {
    Q_OBJECT
public:
    ClienteFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id);

    QLineEdit* localidad_entry = nullptr;

protected:
    bool guardar() override;
};

}  // namespace pos
