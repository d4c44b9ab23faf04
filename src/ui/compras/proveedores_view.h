/*
 * Declares a supplier list built on ListaConFormulario and the form it opens; the form keeps the
 * id of what it stored so that its opener can read it afterwards.
 */
#pragma once
// Supplier list and form.

#include "core/personas/proveedores.h"
#include "ui/comun/lista_con_formulario.h"
#include "ui/personas/persona_form_window.h"

#include <optional>
#include <vector>

class QPushButton;

namespace pos {

class ProveedoresManagerWindow : public ListaConFormulario<Proveedor> {
    Q_OBJECT
public:
    ProveedoresManagerWindow(QWidget* parent, const Contexto& ctx);
    // The selected supplier's account; nullptr when nothing opened.
    QWidget* cuenta_corriente();

    QPushButton* cuenta_corriente_button = nullptr;
    QPushButton* cerrar_button = nullptr;

protected:
    // The base class drives the list; these four supply what is particular to suppliers.
    std::vector<Proveedor> leer_filas() override;
    FormWindow* crear_form(std::optional<int> id) override;
    QString pregunta_eliminar(const Proveedor& p) const override;
    bool eliminar(const Proveedor& p) override;
};

class ProveedorFormWindow : public PersonaFormWindow {
    Q_OBJECT
public:
    ProveedorFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id);

    // The stored supplier's id, once saved.
    std::optional<int> id_guardado() const { return id_guardado_; }

    QLineEdit* email_entry = nullptr;

protected:
    bool guardar() override;

private:
    // Empty until guardar() succeeds, so an abandoned new form leaves it without a value.
    std::optional<int> id_guardado_;
};

}  // namespace pos
