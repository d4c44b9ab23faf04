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
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

ProveedoresManagerWindow::ProveedoresManagerWindow(QWidget* parent, const Contexto& ctx)
    : ManagerWindow(parent, ctx,
                    {QStringLiteral("Gestión de Proveedores"), QStringLiteral("P R O V E E D O R E S"),
                     QStringLiteral("Nuevo Proveedor"), QStringLiteral("Editar Proveedor"), QStringLiteral("Eliminar"),
                     QStringLiteral("Buscar por Nombre, CUIT o Localidad:"), 950, 550}) {
    setMinimumSize(800, 450);
    auto texto = [](QString Proveedor::*campo) { return [campo](const Proveedor& p) { return o_guion(p.*campo); }; };
    modelo = new TablaModelo<Proveedor>(
        {{QStringLiteral("Nombre"), [](const Proveedor& p) { return p.nombre; }, Qt::AlignLeft, 200, true},
         {QStringLiteral("CUIT"), texto(&Proveedor::cuit), Qt::AlignLeft, 120},
         {QStringLiteral("Teléfono"), texto(&Proveedor::telefono), Qt::AlignLeft, 110},
         {QStringLiteral("Domicilio"), texto(&Proveedor::domicilio), Qt::AlignLeft, 180, true},
         {QStringLiteral("Email"), texto(&Proveedor::email), Qt::AlignLeft, 150, true},
         {QStringLiteral("Cond. IVA"), [](const Proveedor& p) { return p.condicion_iva; }, Qt::AlignLeft, 130}},
        this);
    set_modelo(modelo);
    lista->header()->setMinimumSectionSize(60);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    limpiar_button = boton(QStringLiteral("Limpiar"), QStringLiteral("control"));
    fila_busqueda()->addWidget(limpiar_button);
    connect(limpiar_button, &QPushButton::clicked, this, [this] {
        busqueda->clear();
        busqueda->setFocus();
    });

    const int fin = botonera()->count() - 1;  // before the closing stretch
    cuenta_corriente_button = boton(QStringLiteral("Cuenta Corriente"));
    cerrar_button = boton(QStringLiteral("Cerrar [Esc]"));
    botonera()->insertWidget(fin, cuenta_corriente_button);
    botonera()->insertSpacing(fin + 1, 30);
    botonera()->insertWidget(fin + 2, cerrar_button);
    connect(cuenta_corriente_button, &QPushButton::clicked, this, [this] { cuenta_corriente(); });
    connect(cerrar_button, &QPushButton::clicked, this, &QWidget::close);

    load_data();
    busqueda->setFocus();
}

void ProveedoresManagerWindow::load_data() {
    try {
        modelo->set_filas(listar_proveedores(ctx_.db, filtro()));
    } catch (const std::exception& e) {
        modelo->set_filas({});
        informar_error(ctx_.prompts, this, QStringLiteral("Error"),
                       QStringLiteral("No se pudieron cargar los proveedores"), e);
    }
}

const Proveedor* ProveedoresManagerWindow::seleccionado(const QString& aviso) {
    const auto fila = fila_actual();
    const Proveedor* p = fila ? modelo->fila(*fila) : nullptr;
    if (!p) ctx_.prompts.warning(this, QStringLiteral("Selección"), aviso);
    return p;
}

QWidget* ProveedoresManagerWindow::abrir_form(std::optional<int> id) {
    auto* f = new ProveedorFormWindow(this, ctx_, id);
    if (!f->cargado_ok) {
        f->close();
        return nullptr;
    }
    connect(f, &FormWindow::guardado, this, &ProveedoresManagerWindow::load_data);
    f->show();
    return f;
}

QWidget* ProveedoresManagerWindow::open_new_form() { return abrir_form(std::nullopt); }

QWidget* ProveedoresManagerWindow::open_edit_form() {
    const Proveedor* p = seleccionado(QStringLiteral("Seleccione un proveedor para editar."));
    return p ? abrir_form(p->id) : nullptr;
}

void ProveedoresManagerWindow::delete_item() {
    const Proveedor* p = seleccionado(QStringLiteral("Seleccione un proveedor para eliminar."));
    if (!p) return;
    const Proveedor proveedor = *p;
    if (!ctx_.prompts.ask_yes_no(this, QStringLiteral("Confirmar"),
                                 QStringLiteral("¿Eliminar proveedor '%1'?").arg(proveedor.nombre), Prompts::Defecto::no))
        return;
    try {
        eliminar_proveedor(ctx_.db, proveedor.id);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo eliminar"), e);
        return;
    }
    ctx_.prompts.info(this, QStringLiteral("Eliminado"), QStringLiteral("Proveedor eliminado."));
    load_data();
}

QWidget* ProveedoresManagerWindow::cuenta_corriente() {
    const Proveedor* p = seleccionado(QStringLiteral("Seleccione un proveedor."));
    if (!p) return nullptr;
    auto* w = new CuentaCorrienteWindow(this, ctx_.db, ctx_.prompts, QLatin1String(TIPO_PROVEEDOR), p->id, p->nombre,
                                        ctx_.colors, ctx_.simbolo());
    w->show();
    return w;
}

ProveedorFormWindow::ProveedorFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id)
    : FormWindow(parent, ctx, item_id ? QStringLiteral("Editar Proveedor") : QStringLiteral("Nuevo Proveedor"),
                 item_id ? QStringLiteral("EDITAR PROVEEDOR") : QStringLiteral("NUEVO PROVEEDOR"), 550, 370),
      item_id_(item_id) {
    setFixedSize(550, 370);
    nombre_entry = new QLineEdit;
    cuit_entry = new QLineEdit;
    telefono_entry = new QLineEdit;
    domicilio_entry = new QLineEdit;
    email_entry = new QLineEdit;
    iva_combo = new QComboBox;
    iva_combo->addItems(CONDICIONES_IVA);
    iva_combo->setCurrentText(QStringLiteral("Responsable Inscripto"));
    QGridLayout* g = grilla();
    auto rotulo = [](const QString& t) { return etiqueta(t, fuente(10, true)); };
    g->addWidget(rotulo(QStringLiteral("Nombre / Razón Social:")), 0, 0);
    g->addWidget(nombre_entry, 0, 1, 1, 3);
    g->addWidget(rotulo(QStringLiteral("CUIT:")), 1, 0);
    g->addWidget(cuit_entry, 1, 1);
    g->addWidget(rotulo(QStringLiteral("Teléfono:")), 1, 2);
    g->addWidget(telefono_entry, 1, 3);
    g->addWidget(rotulo(QStringLiteral("Domicilio:")), 2, 0);
    g->addWidget(domicilio_entry, 2, 1, 1, 3);
    g->addWidget(rotulo(QStringLiteral("Email:")), 3, 0);
    g->addWidget(email_entry, 3, 1, 1, 3);
    g->addWidget(rotulo(QStringLiteral("Condición IVA:")), 4, 0);
    g->addWidget(iva_combo, 4, 1, 1, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    setTabOrder(nombre_entry, cuit_entry);
    setTabOrder(cuit_entry, telefono_entry);
    setTabOrder(telefono_entry, domicilio_entry);
    setTabOrder(domicilio_entry, email_entry);
    setTabOrder(email_entry, iva_combo);
    setTabOrder(iva_combo, guardar_button);
    setTabOrder(guardar_button, cancelar_button);
    for (QLineEdit* e : {nombre_entry, cuit_entry, telefono_entry, domicilio_entry, email_entry})
        al_presionar_enter(e, [this] { save_item(); });

    if (item_id) {
        try {
            const auto p = obtener_proveedor(ctx.db, *item_id);
            if (!p) throw Rechazo(QStringLiteral("Error"), QStringLiteral("El proveedor ya no existe."));
            nombre_entry->setText(p->nombre);
            cuit_entry->setText(p->cuit);
            telefono_entry->setText(p->telefono);
            domicilio_entry->setText(p->domicilio);
            email_entry->setText(p->email);
            if (!p->condicion_iva.isEmpty()) iva_combo->setCurrentText(p->condicion_iva);
        } catch (const std::exception& e) {
            informar_error(ctx.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudieron recuperar datos"), e);
            cargado_ok = false;
        }
    }
    nombre_entry->setFocus();
}

std::optional<ErrorValidacion> ProveedorFormWindow::validar() {
    if (nombre_entry->text().trimmed().isEmpty())
        return ErrorValidacion{QStringLiteral("Validación"), QStringLiteral("El nombre del proveedor es obligatorio."),
                               nombre_entry};
    return std::nullopt;
}

bool ProveedorFormWindow::guardar() {
    Proveedor p;
    p.nombre = nombre_entry->text();
    p.cuit = cuit_entry->text();
    p.telefono = telefono_entry->text();
    p.domicilio = domicilio_entry->text();
    p.email = email_entry->text();
    p.condicion_iva = iva_combo->currentText();
    try {
        id_guardado_ = guardar_proveedor(ctx_.db, item_id_, p);
    } catch (const CuitDuplicado& e) {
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
