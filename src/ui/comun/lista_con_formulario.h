#pragma once
// A list window whose rows are records edited in a form. It holds what those windows do
// alike: reading the rows for the search text, the selected record, opening the form on
// it and reloading after a save, deleting after a question. A window says only what is
// its own: columns, texts, where the rows come from, which form, how a record is deleted.
// T has an `int id`.

#include "core/base/formato.h"
#include "ui/comun/acciones.h"
#include "ui/comun/form_window.h"
#include "ui/comun/manager_window.h"
#include "ui/comun/prompts.h"

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace pos {

// A column that shows a text member of the record, or "-" when it is blank.
template <typename T>
std::function<QString(const T&)> con_guion(QString T::*campo) {
    return [campo](const T& r) { return o_guion(r.*campo); };
}

template <typename T>
class ListaConFormulario : public ManagerWindow {
public:
    void load_data() override {
        try {
            modelo->set_filas(leer_filas());
        } catch (const std::exception& e) {
            modelo->set_filas({});
            error_al_cargar(e);
        }
    }
    QWidget* open_new_form() override { return abrir_form(std::nullopt); }
    QWidget* open_edit_form() override {
        const T* r = seleccionado(avisos_.editar);
        return r ? abrir_form(r->id) : nullptr;
    }
    void delete_item() override {
        const T* r = seleccionado(avisos_.eliminar);
        if (!r) return;
        const T registro = *r;  // the reload below replaces the rows
        if (!se_puede_eliminar(registro)) return;
        if (!ctx_.prompts.ask_yes_no(this, avisos_.confirmar, pregunta_eliminar(registro), Prompts::Defecto::no))
            return;
        if (!eliminar(registro)) return;
        ctx_.prompts.info(this, avisos_.eliminado, avisos_.eliminado_texto);
        load_data();
    }

    TablaModelo<T>* modelo = nullptr;

protected:
    // What the list says in its boxes.
    struct Avisos {
        QString seleccion;        // title of the warning when no row is selected
        QString editar;           // its text for "Editar"
        QString eliminar;         // its text for "Eliminar"
        QString confirmar;        // title of the question before deleting
        QString eliminado;        // title of the box once deleted
        QString eliminado_texto;  // and its text
        QString error_carga;      // "No se pudieron cargar los …", for error_al_cargar
    };

    ListaConFormulario(QWidget* padre, const Contexto& ctx, const Textos& textos, Avisos avisos,
                       std::vector<ColumnaTabla<T>> columnas)
        : ManagerWindow(padre, ctx, textos), avisos_(std::move(avisos)) {
        modelo = new TablaModelo<T>(std::move(columnas), this);
        set_modelo(modelo);
    }

    // The rows for the search text (`filtro()`); may throw.
    virtual std::vector<T> leer_filas() = 0;
    // The rows could not be read (the list is left empty): "Error" / "error_carga: <reason>".
    virtual void error_al_cargar(const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), avisos_.error_carga, e);
    }
    // The form on record `id`, or on a new record without one.
    virtual FormWindow* crear_form(std::optional<int> id) = 0;
    // Asked before the question; a record that cannot go says why itself and returns false.
    virtual bool se_puede_eliminar(const T&) { return true; }
    virtual QString pregunta_eliminar(const T& registro) const = 0;
    // Deletes the record; a failure is shown here and returns false.
    virtual bool eliminar(const T& registro) = 0;

    // The selected record; without one, the warning `aviso` and null.
    const T* seleccionado(const QString& aviso) {
        const auto fila = fila_actual();
        const T* r = fila ? modelo->fila(*fila) : nullptr;
        if (!r) ctx_.prompts.warning(this, avisos_.seleccion, aviso);
        return r;
    }

    // Shows the form; the list reloads when it saves. Null when the record could not be read.
    QWidget* abrir_form(std::optional<int> id) {
        FormWindow* f = crear_form(id);
        if (!f->cargado_ok) {
            f->close();
            return nullptr;
        }
        connect(f, &FormWindow::guardado, this, &ListaConFormulario::load_data);
        f->show();
        return f;
    }

private:
    Avisos avisos_;
};

}  // namespace pos
