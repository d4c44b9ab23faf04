#pragma once
// One promotion: its name and kind with its figures, what it covers (chosen articles, a
// department, a supplier's articles or everything), the way of payment it asks for, the days
// and dates it runs, whether it combines with others and whether it is on. Beside it, a trial
// cart: articles scanned or typed there show what this promotion, as the form has it now, would
// take off them, before it is saved or runs.

#include "core/ventas/promociones.h"
#include "ui/comun/form_window.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace pos {

class PromocionFormWindow : public FormWindow {
    Q_OBJECT
public:
    PromocionFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id);

    QLineEdit* nombre_entry = nullptr;
    QComboBox* tipo_combo = nullptr;
    QSpinBox* cantidad_spin = nullptr;
    QSpinBox* paga_spin = nullptr;
    QLineEdit* porcentaje_entry = nullptr;
    QLineEdit* precio_entry = nullptr;
    QComboBox* alcance_combo = nullptr;
    QComboBox* departamento_combo = nullptr;
    QComboBox* proveedor_combo = nullptr;
    QLineEdit* articulo_entry = nullptr;  // a code (scanned or typed) to add to the promotion
    QListWidget* articulos_lista = nullptr;
    QPushButton* agregar_articulo_boton = nullptr;
    QPushButton* quitar_articulo_boton = nullptr;
    QComboBox* medio_combo = nullptr;
    QCheckBox* dias_check[7] = {};
    QLineEdit* desde_entry = nullptr;
    QLineEdit* hasta_entry = nullptr;
    QCheckBox* combinable_check = nullptr;
    QCheckBox* activa_check = nullptr;
    // The trial cart.
    QLineEdit* prueba_codigo = nullptr;
    QLineEdit* prueba_cantidad = nullptr;
    QTableWidget* prueba_tabla = nullptr;
    QLabel* prueba_total = nullptr;

    // The article with code `codigo` into the promotion's list; false (after saying why) when none.
    bool agregar_articulo(const QString& codigo);
    void quitar_articulo();
    // The trial cart's current line out (Supr).
    void quitar_de_prueba();
    // `cantidad` of the article with code `codigo` into the trial cart; false when none.
    bool probar(const QString& codigo, double cantidad);
    void vaciar_prueba();

protected:
    std::optional<ErrorValidacion> validar() override;
    bool guardar() override;
    QString mensaje_guardado() const override;

private:
    struct LineaPrueba {
        QString descripcion;
        LineaPromocionable linea;
    };
    // The promotion the fields describe; nullopt (with the fault) when a field cannot be read.
    std::optional<Promocion> leer(ErrorValidacion& error) const;
    // Which figures and choosers the kind and the scope use.
    void mostrar_campos();
    void mostrar_prueba();
    Promocion original_;
    std::vector<LineaPrueba> prueba_;
};

}  // namespace pos
