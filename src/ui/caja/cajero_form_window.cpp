/*
 * Builds the form that creates or edits a cashier, checks what was typed and writes it to the
 * database. item_id sets the mode: with an id, the constructor fills in the stored name and role
 * and guardar() updates that cashier; without one, guardar() creates a new one. guardar() repeats
 * none of the checks in validar(), so validar() has to pass first.
 */
#include "ui/caja/cajero_form_window.h"

#include "core/base/db.h"
#include "core/caja/caja.h"
#include "ui/comun/acciones.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/prompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace pos {

namespace {

QLineEdit* campo_pin() {
    auto* e = new QLineEdit;
    ocultar_con_asteriscos(e);
    // The validator only caps the PIN at eight digits. It has to accept shorter text while the
    // user is typing, so the minimum of four is left to validar(). With e as its parent, the
    // validator is destroyed along with the field.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), e));
    return e;
}

}  // namespace

CajeroFormWindow::CajeroFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id)
    : FormWindow(parent, ctx, item_id, QStringLiteral("Nuevo Cajero"), QStringLiteral("Editar Cajero"), 420, 330) {
    nombre_entry = new QLineEdit;
    rol_combo = new QComboBox;
    rol_combo->addItems({QLatin1String(ROL_CAJERO), QLatin1String(ROL_SUPERVISOR)});
    pin_entry = campo_pin();
    pin2_entry = campo_pin();
    agregar_campo(QStringLiteral("Nombre:"), nombre_entry);
    agregar_campo(QStringLiteral("Rol:"), rol_combo);
    agregar_campo(
        item_id ? QStringLiteral("PIN (nuevo, dejar vacío\npara conservar):") : QStringLiteral("PIN (solo dígitos):"),
        pin_entry);
    agregar_campo(QStringLiteral("Repetir PIN:"), pin2_entry);

    if (item_id) {
        try {
            if (const auto c = obtener_cajero(ctx.db, *item_id)) {
                nombre_entry->setText(c->nombre);
                // Any role that is not supervisor is shown as cashier, so the combo lands on one
                // of its two items.
                rol_combo->setCurrentText(c->es_supervisor() ? QLatin1String(ROL_SUPERVISOR)
                                                             : QLatin1String(ROL_CAJERO));
            }
        } catch (const std::exception& e) {
            informar_error(ctx.prompts, this, QStringLiteral("Error"),
                           QStringLiteral("No se pudieron recuperar los datos"), e);
            cargado_ok = false;
        }
    }
    nombre_entry->setFocus();
}

std::optional<ErrorValidacion> CajeroFormWindow::validar() {
    const QString titulo = QStringLiteral("Error de Validación");
    const QString pin = pin_entry->text().trimmed();
    const QString rol = rol_combo->currentText();
    if (nombre_entry->text().trimmed().isEmpty())
        return ErrorValidacion{titulo, QStringLiteral("El nombre es obligatorio."), nombre_entry};
    if (rol != QLatin1String(ROL_CAJERO) && rol != QLatin1String(ROL_SUPERVISOR))
        return ErrorValidacion{titulo, QStringLiteral("Seleccione un rol válido."), rol_combo};
    // An edit may leave the PIN empty, a new cashier may not: size 0 fails here without an id and
    // passes with one. "123" fails in both modes and "1234" passes in both.
    if ((!item_id_ || !pin.isEmpty()) && pin.size() < 4)
        return ErrorValidacion{titulo, QStringLiteral("El PIN debe tener al menos 4 dígitos."), pin_entry};
    if (!pin.isEmpty() && pin != pin2_entry->text().trimmed())
        return ErrorValidacion{titulo, QStringLiteral("Los PIN no coinciden."), pin2_entry};
    return std::nullopt;
}

bool CajeroFormWindow::guardar() {
    const QString nombre = nombre_entry->text().trimmed();
    const QString rol = rol_combo->currentText();
    const QString pin = pin_entry->text().trimmed();
    try {
        if (item_id_) {
            actualizar_cajero(ctx_.db, *item_id_, nombre, rol, pin);
        } else {
            // Mind the argument order: the PIN goes before the role here but after it in
            // actualizar_cajero(). Both are QStrings, so the compiler would not notice a swap.
            crear_cajero(ctx_.db, nombre, pin, rol);
        }
    } catch (const DatoDuplicado&) {
        // The name is the cashiers' only unique column.
        ctx_.prompts.error(this, QStringLiteral("Nombre duplicado"),
                           QStringLiteral("Ya existe un cajero con ese nombre."));
        nombre_entry->setFocus();
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar el cajero"), e);
        return false;
    }
    return true;
}

QString CajeroFormWindow::mensaje_guardado() const { return QStringLiteral("El cajero se guardó correctamente."); }

}  // namespace pos
