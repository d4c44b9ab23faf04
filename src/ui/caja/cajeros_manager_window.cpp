/*
 * Fills the generic list-with-form window with cashiers: the constructor passes it the texts and
 * columns, and the overrides supply the rows, the form and the deletion steps. Deletion is split
 * in three: se_puede_eliminar() looks for a reason to refuse, pregunta_eliminar() words the
 * question and eliminar() does the work. The first and last both pass on the id of the logged-in
 * cashier, obtained through en_sesion().
 */
#include "ui/caja/cajeros_manager_window.h"

#include "ui/caja/cajero_form_window.h"
#include "ui/comun/acciones.h"
#include "ui/comun/prompts.h"

namespace pos {

namespace {

// For display only: "supervisor" becomes "Supervisor", and an empty role stays empty.
QString rol_visible(const QString& rol) { return rol.left(1).toUpper() + rol.mid(1).toLower(); }

}  // namespace

CajerosManagerWindow::CajerosManagerWindow(QWidget* parent, const Contexto& ctx, CajeroEnSesion cajero_en_sesion)
    : ListaConFormulario(
          parent, ctx,
          {QStringLiteral("Gestión de Cajeros"),
           QStringLiteral("G E S T I Ó N   D E   C A J E R O S"),
           QStringLiteral("Nuevo Cajero"),
           QStringLiteral("Editar Cajero"),
           QStringLiteral("Eliminar"),
           {},
           720,
           480},
          {.seleccion = QStringLiteral("Selección requerida"),
           .editar = QStringLiteral("Seleccione el cajero que desea editar."),
           .eliminar = QStringLiteral("Seleccione el cajero que desea eliminar."),
           .confirmar = QStringLiteral("Confirmar Eliminación"),
           .eliminado = QStringLiteral("Eliminado"),
           .eliminado_texto = QStringLiteral("Cajero eliminado correctamente."),
           .error_carga = QStringLiteral("No se pudieron cargar los cajeros")},
          {{QStringLiteral("Nombre"), [](const Cajero& c) { return c.nombre; }, Qt::AlignLeft, 320, true},
           {QStringLiteral("Rol"), [](const Cajero& c) { return rol_visible(c.rol); }, Qt::AlignLeft, 140}}),
      cajero_en_sesion_(std::move(cajero_en_sesion)) {
    // Loading starts here and not in the base constructor because, while a base is being
    // constructed, virtual calls do not reach this class's overrides such as leer_filas().
    load_data();
}

std::vector<Cajero> CajerosManagerWindow::leer_filas() { return listar_cajeros(ctx_.db); }

FormWindow* CajerosManagerWindow::crear_form(std::optional<int> id) { return new CajeroFormWindow(this, ctx_, id); }

std::optional<int> CajerosManagerWindow::en_sesion() const {
    // The callback is asked on every call, so a login or logout while the list is open is taken
    // into account. The test is needed because calling an empty std::function throws.
    return cajero_en_sesion_ ? cajero_en_sesion_() : std::nullopt;
}

bool CajerosManagerWindow::se_puede_eliminar(const Cajero& cajero) {
    try {
        // Refused before asking; deleting checks again under the write lock.
        if (const auto motivo = motivo_no_eliminar_cajero(ctx_.db, cajero.id, en_sesion())) {
            ctx_.prompts.error(this, QStringLiteral("Operación no permitida"), *motivo);
            return false;
        }
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo verificar el cajero"),
                       e);
        // If the check itself fails, the deletion is refused too.
        return false;
    }
    return true;
}

QString CajerosManagerWindow::pregunta_eliminar(const Cajero& cajero) const {
    return QStringLiteral(
               "¿Está seguro de eliminar al cajero '%1'?\n\nSus ventas y cierres quedarán "
               "registrados sin cajero asociado.")
        .arg(cajero.nombre);
}

bool CajerosManagerWindow::eliminar(const Cajero& cajero) {
    try {
        eliminar_cajero(ctx_.db, cajero.id, en_sesion());
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo eliminar el cajero"), e);
        return false;
    }
    return true;
}

}  // namespace pos
