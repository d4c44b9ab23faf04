/*
 * The supplier list, with its search, deletion and account buttons, and the form that creates or
 * edits one supplier. The list hands its texts and columns to ListaConFormulario and supplies the
 * rows, the form, the question and the deletion through overrides. The form copies its fields into
 * a Proveedor and stores it. A failed deletion or save ends in a message box and a false result,
 * so the exception goes no further.
 */
#include "ui/compras/proveedores_view.h"

#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/personas/clientes.h"
#include "core/personas/cuentacorriente.h"
#include "ui/comun/acciones.h"
#include "ui/comun/prompts.h"
#include "ui/personas/cuentacorriente_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

ProveedoresManagerWindow::ProveedoresManagerWindow(QWidget* parent, const Contexto& ctx)
    : ListaConFormulario(
          parent, ctx,
          {QStringLiteral("Gestión de Proveedores"), QStringLiteral("P R O V E E D O R E S"),
           QStringLiteral("Nuevo Proveedor"), QStringLiteral("Editar Proveedor"), QStringLiteral("Eliminar"),
           QStringLiteral("Buscar por Nombre, CUIT o Localidad:"), 950, 550},
          {.seleccion = QStringLiteral("Selección"),
           .editar = QStringLiteral("Seleccione un proveedor para editar."),
           .eliminar = QStringLiteral("Seleccione un proveedor para eliminar."),
           .confirmar = QStringLiteral("Confirmar"),
           .eliminado = QStringLiteral("Eliminado"),
           .eliminado_texto = QStringLiteral("Proveedor eliminado."),
           .error_carga = QStringLiteral("No se pudieron cargar los proveedores")},
          {{QStringLiteral("Nombre"), [](const Proveedor& p) { return p.nombre; }, Qt::AlignLeft, 200, true},
           {QStringLiteral("CUIT"), con_guion(&Proveedor::cuit), Qt::AlignLeft, 120},
           {QStringLiteral("Teléfono"), con_guion(&Proveedor::telefono), Qt::AlignLeft, 110},
           {QStringLiteral("Domicilio"), con_guion(&Proveedor::domicilio), Qt::AlignLeft, 180, true},
           {QStringLiteral("Email"), con_guion(&Proveedor::email), Qt::AlignLeft, 150, true},
           {QStringLiteral("Cond. IVA"), [](const Proveedor& p) { return p.condicion_iva; }, Qt::AlignLeft, 130}}) {
    // Six columns may not fit in a window that can shrink to 800 pixels, so none goes below 60 and
    // the rest is reached by scrolling.
    setMinimumSize(800, 450);
    lista->header()->setMinimumSectionSize(60);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Each insertion pushes the stretch one place to the right, hence fin, fin + 1 and fin + 2.
    // With five items fin is 4: the account button takes 4, the gap 5, the close button 6, and the
    // stretch ends at 7.
    const int fin = botonera()->count() - 1;  // before the closing stretch
    cuenta_corriente_button = boton(QStringLiteral("Cuenta Corriente"));
    cerrar_button = boton(QStringLiteral("Cerrar [Esc]"));
    botonera()->insertWidget(fin, cuenta_corriente_button);
    botonera()->insertSpacing(fin + 1, 30);
    botonera()->insertWidget(fin + 2, cerrar_button);
    connect(cuenta_corriente_button, &QPushButton::clicked, this, [this] { cuenta_corriente(); });
    connect(cerrar_button, &QPushButton::clicked, this, &QWidget::close);

    // Called here because a virtual call made from the base constructor would not reach the
    // overrides of this class.
    load_data();
    busqueda->setFocus();
}

// The search text goes into the query itself. A failure is not caught here; it travels up to the
// caller.
std::vector<Proveedor> ProveedoresManagerWindow::leer_filas() { return listar_proveedores(ctx_.db, filtro()); }

// An absent id opens the form for a new supplier, a present one for editing that supplier.
FormWindow* ProveedoresManagerWindow::crear_form(std::optional<int> id) {
    return new ProveedorFormWindow(this, ctx_, id);
}

QString ProveedoresManagerWindow::pregunta_eliminar(const Proveedor& proveedor) const {
    return QStringLiteral("¿Eliminar proveedor '%1'?").arg(proveedor.nombre);
}

// Returns true only when the deletion went through. On false the person has already been told why.
bool ProveedoresManagerWindow::eliminar(const Proveedor& proveedor) {
    try {
        eliminar_proveedor(ctx_.db, proveedor.id);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo eliminar"), e);
        return false;
    }
    return true;
}

QWidget* ProveedoresManagerWindow::cuenta_corriente() {
    // The text passed in is for the case of no selection; then there is no supplier to open and no
    // window is built.
    const Proveedor* p = seleccionado(QStringLiteral("Seleccione un proveedor."));
    if (!p) return nullptr;
    // The type goes along with the id, because the number alone does not say that the account is a
    // supplier's.
    auto* w = new CuentaCorrienteWindow(this, ctx_.db, ctx_.prompts, QLatin1String(TIPO_PROVEEDOR), p->id, p->nombre,
                                        ctx_.colors, ctx_.simbolo(), ctx_.sesion);
    w->show();
    return w;
}

ProveedorFormWindow::ProveedorFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id)
    : PersonaFormWindow(parent, ctx, item_id, QStringLiteral("Nuevo Proveedor"), QStringLiteral("Editar Proveedor"),
                        550, 370, QStringLiteral("El nombre del proveedor es obligatorio.")) {
    email_entry = new QLineEdit;
    // Set before cargar() runs, so that this default cannot overwrite what is loaded for an
    // existing supplier.
    iva_combo->setCurrentText(QStringLiteral("Responsable Inscripto"));
    QGridLayout* g = grilla();
    g->addWidget(rotulo(QStringLiteral("Email:")), 3, 0);
    g->addWidget(email_entry, 3, 1, 1, 3);
    g->addWidget(rotulo(QStringLiteral("Condición IVA:")), 4, 0);
    g->addWidget(iva_combo, 4, 1, 1, 3);
    ordenar_campos({email_entry});
    // The lambda fills in the email, the field this class adds, so email_entry must exist before
    // this call.
    cargar(&obtener_proveedor, QStringLiteral("El proveedor ya no existe."),
           QStringLiteral("No se pudieron recuperar datos"),
           [this](const Proveedor& p) { email_entry->setText(p.email); });
}

// Takes the fields as typed, with no trimming or checking here. True means the supplier was stored
// and the person was told so.
bool ProveedorFormWindow::guardar() {
    Proveedor p;
    p.nombre = nombre_entry->text();
    p.cuit = cuit_entry->text();
    p.telefono = telefono_entry->text();
    p.domicilio = domicilio_entry->text();
    p.email = email_entry->text();
    p.condicion_iva = iva_combo->currentText();
    try {
        // When this throws, the assignment does not happen and id_guardado_ keeps its former
        // value, so a failed save never looks like a stored one.
        id_guardado_ = guardar_proveedor(ctx_.db, item_id_, p);
    } catch (const CuitDuplicado& e) {
        // Handlers are tried in order, so the repeated CUIT is caught ahead of the general case.
        // It also puts the cursor back in the field to correct.
        ctx_.prompts.error(this, e.titulo(), QString::fromUtf8(e.what()));
        cuit_entry->setFocus();
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar"), e);
        return false;
    }
    ctx_.prompts.info(this, QStringLiteral("Guardado"), QStringLiteral("Proveedor guardado correctamente."));
    return true;
}

}  // namespace pos
