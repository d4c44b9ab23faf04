/*
 * Supplies the fields and the name check shared by the forms derived from it. It fills the first
 * three grid rows and creates iva_combo, but leaves placing that combo to the derived form. That
 * form adds its own fields and then calls ordenar_campos to join them all into one tab order.
 */
#include "ui/personas/persona_form_window.h"

#include "core/personas/clientes.h"
#include "ui/comun/estilos.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace pos {

PersonaFormWindow::PersonaFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id,
                                     const QString& titulo_nuevo, const QString& titulo_editar, int ancho, int alto,
                                     const QString& falta_nombre)
    : FormWindow(parent, ctx, item_id, titulo_nuevo, titulo_editar, ancho, alto), falta_nombre_(falta_nombre) {
    nombre_entry = new QLineEdit;
    cuit_entry = new QLineEdit;
    telefono_entry = new QLineEdit;
    domicilio_entry = new QLineEdit;
    iva_combo = new QComboBox;
    iva_combo->addItems(CONDICIONES_IVA);
    QGridLayout* g = grilla();
    g->addWidget(rotulo(QStringLiteral("Nombre / Razón Social:")), 0, 0);
    g->addWidget(nombre_entry, 0, 1, 1, 3);
    g->addWidget(rotulo(QStringLiteral("CUIT:")), 1, 0);
    g->addWidget(cuit_entry, 1, 1);
    g->addWidget(rotulo(QStringLiteral("Teléfono:")), 1, 2);
    g->addWidget(telefono_entry, 1, 3);
    g->addWidget(rotulo(QStringLiteral("Domicilio:")), 2, 0);
    g->addWidget(domicilio_entry, 2, 1, 1, 3);
    // The two field columns share any extra width equally, while the label columns keep their
    // size.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

QLabel* PersonaFormWindow::rotulo(const QString& texto) { return etiqueta(texto, fuente(10, true)); }

void PersonaFormWindow::ordenar_campos(const std::vector<QLineEdit*>& propios) {
    std::vector<QLineEdit*> lineas = {nombre_entry, cuit_entry, telefono_entry, domicilio_entry};
    lineas.insert(lineas.end(), propios.begin(), propios.end());
    std::vector<QWidget*> orden(lineas.begin(), lineas.end());
    orden.insert(orden.end(), {iva_combo, guardar_button, cancelar_button});
    // setTabOrder links only one pair, so the chain is built from neighbours: one extra field
    // makes 8 widgets and 7 links. The extra fields must already be in the form.
    for (size_t i = 1; i < orden.size(); ++i) setTabOrder(orden[i - 1], orden[i]);
    for (QLineEdit* e : lineas) al_presionar_enter(e, [this] { save_item(); });
}

std::optional<ErrorValidacion> PersonaFormWindow::validar() {
    // A name made only of spaces counts as missing. The field is returned with the error to
    // identify where it lies.
    if (nombre_entry->text().trimmed().isEmpty())
        return ErrorValidacion{QStringLiteral("Validación"), falta_nombre_, nombre_entry};
    return std::nullopt;
}

}  // namespace pos
