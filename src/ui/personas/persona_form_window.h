#pragma once
// The form of a customer or a supplier. Both have a name, a CUIT, a phone, an address
// and a VAT condition, laid out alike in the first rows; each adds its own rows under
// the address. Enter in any line saves; Tab follows the reading order of the grid.

#include "core/base/db.h"
#include "ui/comun/acciones.h"
#include "ui/comun/form_window.h"

#include <QComboBox>
#include <QLineEdit>

#include <optional>
#include <vector>

class QLabel;

namespace pos {

class PersonaFormWindow : public FormWindow {
    Q_OBJECT
public:
    QLineEdit* nombre_entry = nullptr;
    QLineEdit* cuit_entry = nullptr;
    QLineEdit* telefono_entry = nullptr;
    QLineEdit* domicilio_entry = nullptr;
    QComboBox* iva_combo = nullptr;  // placed by the subclass

protected:
    // As FormWindow's; `falta_nombre` is what saving without a name says.
    PersonaFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id, const QString& titulo_nuevo,
                      const QString& titulo_editar, int ancho, int alto, const QString& falta_nombre);

    // A field's label in the grid.
    static QLabel* rotulo(const QString& texto);
    // Once the subclass has laid out its rows: Tab goes name, CUIT, phone, address, then
    // `propios` in order, the VAT condition, Save and Cancel; Enter in any of those lines saves.
    void ordenar_campos(const std::vector<QLineEdit*>& propios);

    // Fills the form with the record being edited (nothing for a new one), the shared fields
    // here and the rest with `mostrar_propios`, then gives the name the keyboard. A record that
    // cannot be read, or is gone (`ya_no_existe`), is told with `prefijo_error` and leaves
    // cargado_ok false.
    template <typename P, typename F>
    void cargar(std::optional<P> (*obtener)(Db&, int), const QString& ya_no_existe, const QString& prefijo_error,
                F mostrar_propios) {
        if (item_id_) {
            try {
                const std::optional<P> p = obtener(ctx_.db, *item_id_);
                if (!p) throw Rechazo(QStringLiteral("Error"), ya_no_existe);
                nombre_entry->setText(p->nombre);
                cuit_entry->setText(p->cuit);
                telefono_entry->setText(p->telefono);
                domicilio_entry->setText(p->domicilio);
                if (!p->condicion_iva.isEmpty()) iva_combo->setCurrentText(p->condicion_iva);
                mostrar_propios(*p);
            } catch (const std::exception& e) {
                informar_error(ctx_.prompts, this, QStringLiteral("Error"), prefijo_error, e);
                cargado_ok = false;
            }
        }
        nombre_entry->setFocus();
    }

    std::optional<ErrorValidacion> validar() override;

private:
    QString falta_nombre_;
};

}  // namespace pos
