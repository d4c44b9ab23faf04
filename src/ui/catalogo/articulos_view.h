#pragma once
// Catalogue windows: the article list, the article form and the bulk price change,
// with the small routines every catalogue window shares.

#include "core/catalogo/articulos.h"
#include "ui/comun/form_window.h"
#include "ui/comun/lista_con_formulario.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pos {

// Gives `campo` the keyboard focus 10 ms from now, once a message box has closed.
// Nothing happens when the field is gone by then.
void _refocus(QWidget* campo);

// Busy on: wait cursor over `ventana` and `boton` (if any) disabled; busy off undoes
// both. Pending redraws are flushed so the change shows before the database blocks.
void _set_busy(QWidget* ventana, QPushButton* boton, bool ocupado);

// Busy for the life of the guard: off again on every way out.
class Ocupado {
public:
    Ocupado(QWidget* ventana, QPushButton* boton) : ventana_(ventana), boton_(boton) {
        _set_busy(ventana_, boton_, true);
    }
    ~Ocupado() { _set_busy(ventana_, boton_, false); }
    Ocupado(const Ocupado&) = delete;
    Ocupado& operator=(const Ocupado&) = delete;

private:
    QWidget* ventana_;
    QPushButton* boton_;
};

class ArticulosManagerWindow : public ListaConFormulario<ArticuloLista> {
    Q_OBJECT
public:
    // `abrir_etiquetas` opens the shelf-label window over the window it is given
    // (the main window's opener).
    ArticulosManagerWindow(QWidget* parent, const Contexto& ctx,
                           std::function<QWidget*(QWidget*)> abrir_etiquetas = {});

    QWidget* open_bulk_price_form();
    QWidget* open_etiquetas();

    QPushButton* eliminar_button = nullptr;
    QPushButton* precios_button = nullptr;
    QPushButton* etiquetas_button = nullptr;

protected:
    // The rows for the search box's text.
    std::vector<ArticuloLista> leer_filas() override;
    void error_al_cargar(const std::exception& e) override;
    FormWindow* crear_form(std::optional<int> id) override;
    QString pregunta_eliminar(const ArticuloLista& a) const override;
    bool eliminar(const ArticuloLista& a) override;

private:
    std::function<QWidget*(QWidget*)> abrir_etiquetas_;
    ListaArticulos catalogo_;
};

class ArticuloFormWindow : public FormWindow {
    Q_OBJECT
public:
    ArticuloFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id);

    void load_departments();
    void load_proveedores();
    void load_item_data();
    // Puts a free internal EAN-13 code in the barcode field.
    void generate_ean13();

    QLineEdit* codigo_barras_entry = nullptr;
    QPushButton* ean_button = nullptr;
    QLineEdit* codigo_entry = nullptr;
    QLineEdit* descripcion_entry = nullptr;
    QComboBox* departamento_combo = nullptr;
    QLineEdit* costo_entry = nullptr;
    QLineEdit* precio_entry = nullptr;
    QLineEdit* lista2_entry = nullptr;
    QLineEdit* lista3_entry = nullptr;
    QComboBox* proveedor_combo = nullptr;
    QComboBox* iva_combo = nullptr;  // VAT rate, for electronic invoices
    QLineEdit* stock_entry = nullptr;
    QLineEdit* stock_minimo_entry = nullptr;
    QLineEdit* vencimiento_entry = nullptr;
    using FormWindow::guardar_button;

protected:
    std::optional<ErrorValidacion> validar() override;
    bool guardar() override;
    QString mensaje_guardado() const override;

private:
    QWidget* campo(CampoArticulo c) const;
    Articulo leido_;  // what validar() read, stored by guardar()
};

inline constexpr const char* TODOS_LOS_DEPARTAMENTOS = "Todos los Departamentos";

class ActualizarPrecioMasivoWindow : public QWidget {
    Q_OBJECT
public:
    ActualizarPrecioMasivoWindow(QWidget* parent, const Contexto& ctx);
    void load_departments();
    // Checks, asks, changes the prices; true when they were changed.
    bool apply_update();

    QComboBox* departamento_combo = nullptr;
    QComboBox* operacion_combo = nullptr;
    QLineEdit* porcentaje_entry = nullptr;
    QPushButton* volver_button = nullptr;
    QPushButton* aplicar_button = nullptr;

signals:
    void actualizado();

private:
    Contexto ctx_;
};

}  // namespace pos
