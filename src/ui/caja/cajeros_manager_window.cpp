#include "ui/caja/cajeros_manager_window.h"

#include "ui/caja/cajero_form_window.h"
#include "ui/comun/acciones.h"
#include "ui/comun/prompts.h"

namespace pos {

namespace {

QString rol_visible(const QString& rol) { return rol.left(1).toUpper() + rol.mid(1).toLower(); }

}  // namespace

CajerosManagerWindow::CajerosManagerWindow(QWidget* parent, const Contexto& ctx, CajeroEnSesion cajero_en_sesion)
    : ManagerWindow(parent, ctx,
                    {QStringLiteral("Gestión de Cajeros"), QStringLiteral("G E S T I Ó N   D E   C A J E R O S"),
                     QStringLiteral("Nuevo Cajero"), QStringLiteral("Editar Cajero"), QStringLiteral("Eliminar"), {},
                     720, 480}),
      cajero_en_sesion_(std::move(cajero_en_sesion)) {
    modelo = new TablaModelo<Cajero>(
        {{QStringLiteral("Nombre"), [](const Cajero& c) { return c.nombre; }, Qt::AlignLeft, 320, true},
         {QStringLiteral("Rol"), [](const Cajero& c) { return rol_visible(c.rol); }, Qt::AlignLeft, 140}},
        this);
    set_modelo(modelo);
    load_data();
}

void CajerosManagerWindow::load_data() {
    try {
        modelo->set_filas(listar_cajeros(ctx_.db));
    } catch (const std::exception& e) {
        modelo->set_filas({});
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudieron cargar los cajeros"), e);
    }
}

const Cajero* CajerosManagerWindow::seleccionado(const QString& aviso) {
    const auto fila = fila_actual();
    const Cajero* c = fila ? modelo->fila(*fila) : nullptr;
    if (!c) ctx_.prompts.warning(this, QStringLiteral("Selección requerida"), aviso);
    return c;
}

QWidget* CajerosManagerWindow::open_new_form() {
    auto* f = new CajeroFormWindow(this, ctx_, std::nullopt);
    connect(f, &FormWindow::guardado, this, &CajerosManagerWindow::load_data);
    f->show();
    return f;
}

QWidget* CajerosManagerWindow::open_edit_form() {
    const Cajero* c = seleccionado(QStringLiteral("Seleccione el cajero que desea editar."));
    if (!c) return nullptr;
    auto* f = new CajeroFormWindow(this, ctx_, c->id);
    if (!f->cargado_ok) {
        f->close();
        return nullptr;
    }
    connect(f, &FormWindow::guardado, this, &CajerosManagerWindow::load_data);
    f->show();
    return f;
}

void CajerosManagerWindow::delete_item() {
    const Cajero* c = seleccionado(QStringLiteral("Seleccione el cajero que desea eliminar."));
    if (!c) return;
    const Cajero cajero = *c;
    const std::optional<int> en_sesion = cajero_en_sesion_ ? cajero_en_sesion_() : std::nullopt;
    try {
        // Refused before asking; deleting checks again under the write lock.
        if (const auto motivo = motivo_no_eliminar_cajero(ctx_.db, cajero.id, en_sesion)) {
            ctx_.prompts.error(this, QStringLiteral("Operación no permitida"), *motivo);
            return;
        }
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo verificar el cajero"), e);
        return;
    }
    if (!ctx_.prompts.ask_yes_no(this, QStringLiteral("Confirmar Eliminación"),
                                 QStringLiteral("¿Está seguro de eliminar al cajero '%1'?\n\nSus ventas y cierres quedarán "
                                                "registrados sin cajero asociado.")
                                     .arg(cajero.nombre), Prompts::Defecto::no)) {
        return;
    }
    try {
        eliminar_cajero(ctx_.db, cajero.id, en_sesion);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo eliminar el cajero"), e);
        return;
    }
    ctx_.prompts.info(this, QStringLiteral("Eliminado"), QStringLiteral("Cajero eliminado correctamente."));
    load_data();
}

}  // namespace pos
