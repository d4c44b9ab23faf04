#pragma once
// The back office's list windows share one shape: a title band, an optional live
// search box with "Limpiar" beside it, the list, and New / Edit / Delete on the right.
// Double-click or Enter on a row edits it, Escape closes the window. A subclass supplies
// the model and the four actions; load_data refreshes the list (the forms call it after
// saving). ListaConFormulario supplies them for a list of records edited in a form.

#include "ui/comun/contexto.h"
#include "ui/comun/tabla_modelo.h"
#include "ui/comun/vista_tabla.h"

#include <QTreeView>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pos {

class ManagerWindow : public QWidget {
    Q_OBJECT
public:
    struct Textos {
        QString titulo_ventana;
        QString banda;  // spaced capitals across the top
        QString nuevo;
        QString editar;
        QString eliminar;
        QString etiqueta_busqueda;  // empty: no search box
        int ancho = 800;
        int alto = 500;
    };

    virtual void load_data() = 0;
    virtual QWidget* open_new_form() = 0;
    virtual QWidget* open_edit_form() = 0;
    virtual void delete_item() = 0;

    // The search text, trimmed; empty without a search box.
    QString filtro() const;
    // Empties the search box (the list reloads) and puts the keyboard there.
    void clear_search();
    // The current row of the list, if any.
    std::optional<int> fila_actual() const;
    void seleccionar_fila(int fila);

    QTreeView* lista = nullptr;
    QLineEdit* busqueda = nullptr;
    QPushButton* limpiar_button = nullptr;  // null without a search box

protected:
    ManagerWindow(QWidget* padre, const Contexto& ctx, const Textos& textos);
    bool eventFilter(QObject* objeto, QEvent* evento) override;

    // Shows `modelo` in the list with its columns' widths and alignment.
    template <typename T>
    void set_modelo(TablaModelo<T>* modelo) {
        mostrar_modelo(lista, modelo);
    }
    // Column of buttons on the right, to add a window's own buttons under the three.
    QVBoxLayout* botonera() const { return botonera_; }
    // Selects the first row when nothing is current, so Enter and Edit work at once.
    void asegurar_seleccion();

    Contexto ctx_;

private:
    QVBoxLayout* botonera_ = nullptr;
};

}  // namespace pos
