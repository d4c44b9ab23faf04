#pragma once
// Supplier list and form.

#include "core/personas/proveedores.h"
#include "ui/comun/form_window.h"
#include "ui/comun/manager_window.h"

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pos {

class ProveedoresManagerWindow : public ManagerWindow {
    Q_OBJECT
public:
    ProveedoresManagerWindow(QWidget* parent, const Contexto& ctx);
    void load_data() override;
    QWidget* open_new_form() override;
    QWidget* open_edit_form() override;
    void delete_item() override;
    // The selected supplier's account; nullptr when nothing opened.
    QWidget* cuenta_corriente();

    TablaModelo<Proveedor>* modelo = nullptr;
    QPushButton* limpiar_button = nullptr;
    QPushButton* cuenta_corriente_button = nullptr;
    QPushButton* cerrar_button = nullptr;

private:
    const Proveedor* seleccionado(const QString& aviso);
    QWidget* abrir_form(std::optional<int> id);
};

class ProveedorFormWindow : public FormWindow {
    Q_OBJECT
public:
    ProveedorFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id);

    // The stored supplier's id, once saved.
    std::optional<int> id_guardado() const { return id_guardado_; }

    QLineEdit* nombre_entry = nullptr;
    QLineEdit* cuit_entry = nullptr;
    QLineEdit* telefono_entry = nullptr;
    QLineEdit* domicilio_entry = nullptr;
    QLineEdit* email_entry = nullptr;
    QComboBox* iva_combo = nullptr;
    bool cargado_ok = true;

protected:
    std::optional<ErrorValidacion> validar() override;
    bool guardar() override;

private:
    std::optional<int> item_id_;
    std::optional<int> id_guardado_;
};

}  // namespace pos
