/*
 * Builds the customer windows: a picker that hands one customer to a callback, a purchase history
 * with totals, and the managed list with its edit form. The picker and the history fill a table
 * model in load_data and read the selected row back from it when a button, a double click or a key
 * asks for it. The managed list supplies the hooks through which its base class reads, creates and
 * deletes rows, and opens the history and account windows for the selected customer. The history
 * receives its reprint and return actions as functions from whoever opens it, so it holds no
 * printing code of its own.
 */
#include "ui/personas/clientes_view.h"

#include "core/fiscal/comprobante_fiscal.h"
#include "core/impresion/emision.h"

#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/personas/cuentacorriente.h"
#include "core/ventas/comprobantes.h"
#include "ui/comun/acciones.h"
#include "ui/comun/columnas.h"
#include "ui/comun/prompts.h"
#include "ui/comun/ventana_detalle.h"
#include "ui/comun/vista_tabla.h"
#include "ui/personas/cuentacorriente_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

// ---------------------------------------------------------------- picker

BuscarClienteDialog::BuscarClienteDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                                         Callback callback)
    : db_(db), prompts_(prompts), callback_(std::move(callback)) {
    // The palette is used only while the widgets are built and is not kept, whereas the database
    // and the prompts are held by reference and must outlive the dialog.
    preparar_ventana_hija(this, parent, QStringLiteral("Seleccionar Cliente"), 760, 450);
    setMinimumSize(550, 350);
    auto* v = new QVBoxLayout(this);
    v->addWidget(
        etiqueta(QStringLiteral("BUSCAR CLIENTE"), fuente(12, true), colors.value(QStringLiteral("primary")).name()));
    auto* fila = new QHBoxLayout;
    fila->addWidget(etiqueta(QStringLiteral("Buscar por Nombre o CUIT:"), fuente(10, true)));
    buscar_entry = new QLineEdit;
    fila->addWidget(buscar_entry, 1);
    v->addLayout(fila);

    // Address and phone stay out of the list: name, CUIT, town and VAT condition tell customers apart.
    modelo = new TablaModelo<Cliente>(
        {
            {QStringLiteral("Nombre"), [](const Cliente& c) { return c.nombre; }, Qt::AlignLeft, 180, true},
            {QStringLiteral("CUIT"), [](const Cliente& c) { return o_guion(c.cuit); }, Qt::AlignLeft, 110},
            {QStringLiteral("Localidad"), [](const Cliente& c) { return o_guion(c.localidad); }, Qt::AlignLeft, 100},
            {QStringLiteral("Cond. IVA"), [](const Cliente& c) { return c.condicion_iva; }, Qt::AlignLeft, 110},
        },
        this);
    lista = nueva_vista_tabla();
    mostrar_modelo(lista, modelo);
    v->addWidget(lista, 1);

    // The stretch keeps the two ways out that skip the list on the left, apart from the confirming
    // button on the right.
    auto* botones = new QHBoxLayout;
    auto* cancelar = boton(QStringLiteral("Cancelar [Esc]"), QStringLiteral("danger"));
    auto* ocasional = boton(QStringLiteral("Cliente Ocasional"), QStringLiteral("control"));
    auto* seleccionar_b = boton(QStringLiteral("Seleccionar [Enter]"));
    botones->addWidget(cancelar);
    botones->addSpacing(10);
    botones->addWidget(ocasional);
    botones->addStretch();
    botones->addWidget(seleccionar_b);
    v->addLayout(botones);

    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(ocasional, &QPushButton::clicked, this, &BuscarClienteDialog::cliente_ocasional);
    connect(seleccionar_b, &QPushButton::clicked, this, &BuscarClienteDialog::seleccionar);
    // The signal's index is dropped: seleccionar asks the view for its selected row, so a double
    // click, Enter and the button all follow one path.
    connect(lista, &QTreeView::doubleClicked, this, &BuscarClienteDialog::seleccionar);
    al_presionar_enter(lista, [this] { seleccionar(); });
    // Each change of the text runs the query again, and Qt drops the text argument because
    // load_data reads the box itself.
    connect(buscar_entry, &QLineEdit::textChanged, this, &BuscarClienteDialog::load_data);
    al_presionar_enter(buscar_entry, [this] { seleccionar(); });
    // Together with Enter on both widgets, this lets a customer be found and taken from the
    // keyboard without leaving the search box by mouse.
    al_presionar_tecla(buscar_entry, Qt::Key_Down, [this] { bajar_a_la_lista(lista); });
    // Must come after the widgets exist, since it reads buscar_entry and writes to modelo and
    // lista. This first search runs with the box still empty.
    load_data();
    buscar_entry->setFocus();
}

// Fills the list from the current search text. It runs once from the constructor and then on each
// edit of the box, so it has to cope with no matches and with a failing query at any keystroke.
void BuscarClienteDialog::load_data() {
    std::vector<Cliente> clientes;
    try {
        clientes = buscar_clientes(db_, buscar_entry->text());
    } catch (const std::exception& e) {
        // The rows of the previous search are removed first, so that after a failure Enter cannot
        // take a customer who does not belong to the text now in the box.
        modelo->set_filas({});
        prompts_.error(this, QStringLiteral("Error"),
                       QStringLiteral("No se pudieron cargar los clientes: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // The vector is moved into the model and must not be read afterwards, which is why the check
    // below counts the model's rows.
    modelo->set_filas(std::move(clientes));
    // The first match is current and selected: Enter takes it, Down moves on from it.
    if (modelo->rowCount() > 0) lista->setCurrentIndex(modelo->index(0, 0));
}

// Takes the selected row, or warns and leaves the dialog open when there is none, as after a
// search without matches.
void BuscarClienteDialog::seleccionar() {
    const Cliente* c = modelo->fila(fila_seleccionada(lista));
    if (!c) {
        prompts_.warning(this, QStringLiteral("Selección"), QStringLiteral("Seleccione un cliente de la lista."));
        return;
    }
    elegir(*c);
}

// Ignores the list and its selection. The temporary customer lives until elegir returns, so the
// callback may read it through the reference but must copy whatever it wants to keep.
void BuscarClienteDialog::cliente_ocasional() { elegir(Cliente::consumidor_final()); }

void BuscarClienteDialog::elegir(const Cliente& c) {
    // The callback is copied to a local before closing, so that the call does not depend on the
    // dialog's own member. Closing comes first so that anything the callback opens or focuses
    // appears once the picker is gone. The customer is still a reference, obtained from the model
    // when it comes from seleccionar, so nothing on this path may refill the model before the
    // callback returns.
    Callback cb = callback_;
    close();
    if (cb) cb(c);
}

// ---------------------------------------------------------------- purchase history

HistorialComprasWindow::HistorialComprasWindow(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                                               int cliente_id, const QString& nombre)
    : db_(db), colors_(colors), prompts_(prompts), cliente_id_(cliente_id) {
    preparar_ventana_hija(this, parent, QStringLiteral("Historial de Compras - ") + nombre, 700, 500);
    setMinimumSize(600, 400);
    auto* v = new QVBoxLayout(this);
    // The outer layout has no margins so the title band reaches the window's edges; the inner
    // layout gives the rest of the content its 10 pixels back.
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(banda_titulo(QStringLiteral("HISTORIAL: ") + nombre.toUpper(), 45, 12, colors));

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(10, 10, 10, 10);
    auto* resumen = new QGroupBox(QStringLiteral(" Resumen "));
    auto* r = new QHBoxLayout(resumen);
    // These texts stand until load_data replaces them at the end of the constructor. If that first
    // query fails they remain, above an empty table.
    total_compras_label = new QLabel(QStringLiteral("Total compras: 0"));
    monto_label = new QLabel(QStringLiteral("Monto acumulado: $ 0.00"));
    ultima_label = new QLabel(QStringLiteral("Última compra: -"));
    r->addWidget(total_compras_label);
    r->addSpacing(20);
    r->addWidget(monto_label);
    r->addStretch();
    r->addWidget(ultima_label);
    cuerpo->addWidget(resumen);

    modelo = new TablaModelo<VentaResumen>(
        {
            {QStringLiteral("Fecha"), [](const VentaResumen& venta) { return venta.fecha; }, Qt::AlignLeft, 160, true},
            {QStringLiteral("Tipo"), [](const VentaResumen& venta) { return venta.tipo_comprobante; }, Qt::AlignLeft,
             130},
            {QStringLiteral("Número"), [](const VentaResumen& venta) { return venta.nro_comprobante; }, Qt::AlignLeft,
             130},
            {QStringLiteral("Total"), [](const VentaResumen& venta) { return fmt_moneda(venta.total); }, Qt::AlignRight,
             120},
        },
        this);
    lista = nueva_vista_tabla();
    mostrar_modelo(lista, modelo);
    lista->header()->setMinimumSectionSize(120);
    cuerpo->addWidget(lista, 1);
    auto* pie = new QHBoxLayout;
    reimprimir_button = boton(QStringLiteral("Reimprimir ticket"));
    // Both action buttons start hidden and appear only when permitir_reimprimir or
    // permitir_devolver receives a function to run.
    reimprimir_button->hide();
    devolver_button = boton(QStringLiteral("Devolución…"));
    devolver_button->hide();
    auto* cerrar = boton(QStringLiteral("Cerrar [Esc]"));
    pie->addWidget(reimprimir_button);
    pie->addWidget(devolver_button);
    pie->addStretch();
    pie->addWidget(cerrar);
    cuerpo->addLayout(pie);
    v->addLayout(cuerpo, 1);

    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(reimprimir_button, &QPushButton::clicked, this, [this] { reimprimir_seleccionada(); });
    // Needs both a selected sale and a stored action. As the button is hidden without an action,
    // the warning only has to speak of the missing selection.
    connect(devolver_button, &QPushButton::clicked, this, [this] {
        const VentaResumen* vta = modelo->fila(fila_seleccionada(lista));
        if (!vta || !devolver_) {
            prompts_.warning(this, QStringLiteral("Atención"), QStringLiteral("Seleccione la venta a devolver."));
            return;
        }
        devolver_(vta->id);
    });
    // Wrapped in a lambda because the signal carries an index that abrir_detalle does not take;
    // the returned window is not needed here.
    connect(lista, &QTreeView::doubleClicked, this, [this] { abrir_detalle(); });
    load_data();
}

// Reads the customer's sales and derives the summary from the same rows the table shows, so both
// always describe one query. On failure the table is emptied and the labels keep their previous
// text.
void HistorialComprasWindow::load_data() {
    std::vector<VentaResumen> ventas;
    try {
        ventas = historial_cliente(db_, cliente_id_);
    } catch (const std::exception& e) {
        modelo->set_filas({});
        prompts_.error(this, QStringLiteral("Error"),
                       QStringLiteral("No se pudo cargar el historial: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // Credit notes are listed and net the amount, but they are not purchases.
    double acumulado = 0.0;
    // Example: sales of 1000 and 500 and a credit note with a total of -200 leave acumulado at
    // 1300 and compras at 2.
    int compras = 0;
    QString ultima;
    for (const VentaResumen& vta : ventas) {
        acumulado += vta.total;
        if (vta.tipo_comprobante == TIPO_NOTA_CREDITO) continue;
        ++compras;
        // Keeps the date of the first purchase met and ignores later ones. That is the latest
        // purchase only as long as historial_cliente returns the newest sales first.
        if (ultima.isEmpty()) ultima = vta.fecha;
    }
    total_compras_label->setText(QStringLiteral("Total compras: %1").arg(compras));
    monto_label->setText(QStringLiteral("Monto acumulado: $ ") + fmt_2dec(acumulado));
    // The test is on the number of purchases, not of rows: a history made only of credit notes
    // reads "Sin compras" although its amount may differ from zero.
    ultima_label->setText(QStringLiteral("Última compra: ") + (compras == 0 ? QStringLiteral("Sin compras") : ultima));
    // Comes last because the move empties the vector that the loop above still needed.
    modelo->set_filas(std::move(ventas));
}

// Stores the action and ties the button's visibility to it, so passing an empty function hides the
// button again.
void HistorialComprasWindow::permitir_reimprimir(std::function<void(int)> reimprimir) {
    reimprimir_ = std::move(reimprimir);
    reimprimir_button->setVisible(static_cast<bool>(reimprimir_));
}

void HistorialComprasWindow::permitir_devolver(std::function<void(int)> devolver) {
    devolver_ = std::move(devolver);
    devolver_button->setVisible(static_cast<bool>(devolver_));
}

// Returns true when the action was called, not when a ticket came out: the function returns
// nothing, and it reports the printing result itself.
bool HistorialComprasWindow::reimprimir_seleccionada() {
    const VentaResumen* vta = modelo->fila(fila_seleccionada(lista));
    if (!vta || !reimprimir_) {
        prompts_.warning(this, QStringLiteral("Atención"),
                         QStringLiteral("Seleccione una venta para reimprimir su ticket."));
        return false;
    }
    reimprimir_(vta->id);
    return true;
}

// Reads the lines of the selected sale and shows them in a detail window. Without a selection it
// returns nullptr silently, since no button leads here, only a double click on the list.
QWidget* HistorialComprasWindow::abrir_detalle() {
    const VentaResumen* seleccionada = modelo->fila(fila_seleccionada(lista));
    if (!seleccionada) return nullptr;
    // Copied because the pointer comes from the model and would stop being valid if the rows were
    // replaced, for example while the error prompt is open.
    const VentaResumen vta = *seleccionada;
    std::vector<LineaDetalle> lineas;
    try {
        lineas = detalle_venta(db_, vta.id);
    } catch (const std::exception& e) {
        prompts_.error(this, QStringLiteral("Error"),
                       QStringLiteral("No se pudieron cargar los detalles: %1").arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
    const QString comprobante = vta.tipo_comprobante + ' ' + vta.nro_comprobante;
    // The total passed on is the one stored in the sale's row; it is not added up again from the
    // lines here.
    return mostrar_detalle(this, colors_,
                           {QStringLiteral("Detalle - ") + comprobante,
                            QStringLiteral("Detalle de ") + comprobante + QStringLiteral(" - ") + vta.fecha,
                            {},
                            texto_detalle_venta(lineas, vta.total)});
}

}  // namespace pos

// ---------------------------------------------------------------- customer list and form

namespace pos {

ClientesManagerWindow::ClientesManagerWindow(QWidget* parent, const Contexto& ctx)
    : ListaConFormulario(
          parent, ctx,
          {QStringLiteral("Gestión de Clientes"), QStringLiteral("G E S T I Ó N   D E   C L I E N T E S"),
           QStringLiteral("Nuevo Cliente"), QStringLiteral("Editar Cliente"), QStringLiteral("Eliminar"),
           QStringLiteral("Buscar por Nombre, CUIT o Localidad:"), 1050, 550},
          {.seleccion = QStringLiteral("Selección requerida"),
           .editar = QStringLiteral("Seleccione el cliente que desea editar."),
           .eliminar = QStringLiteral("Seleccione el cliente que desea eliminar."),
           .confirmar = QStringLiteral("Confirmar Eliminación"),
           .eliminado = QStringLiteral("Eliminado"),
           .eliminado_texto = QStringLiteral("Cliente eliminado correctamente."),
           .error_carga = QStringLiteral("No se pudieron cargar los clientes")},
          {{QStringLiteral("Nombre / Razón Social"), [](const Cliente& c) { return c.nombre; }, Qt::AlignLeft, 200,
            true},
           {QStringLiteral("CUIT"), con_guion(&Cliente::cuit), Qt::AlignLeft, 120},
           {QStringLiteral("Domicilio"), con_guion(&Cliente::domicilio), Qt::AlignLeft, 180, true},
           {QStringLiteral("Localidad"), con_guion(&Cliente::localidad), Qt::AlignLeft, 120},
           {QStringLiteral("Teléfono"), con_guion(&Cliente::telefono), Qt::AlignLeft, 110},
           {QStringLiteral("Cond. IVA"), [](const Cliente& c) { return c.condicion_iva; }, Qt::AlignLeft, 130}}) {
    // The base constructor has already received the texts, the columns and the starting size. What
    // follows only adjusts its widgets and adds the two customer buttons.
    setMinimumSize(800, 450);
    lista->header()->setMinimumSectionSize(90);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The positions count on the stretch being the last item. With 5 items fin is 4: the spacing
    // goes to 4, the label to 5, the buttons to 6 and 7, and the stretch ends at 8. Another item
    // appended after the stretch would shift all of this.
    const int fin = botonera()->count() - 1;  // before the closing stretch
    botonera()->insertSpacing(fin, 30);
    botonera()->insertWidget(
        fin + 1, etiqueta(QStringLiteral("Historial de Compras"), fuente(10, true), ctx.color("primary").name()));
    ver_compras_button = boton(QStringLiteral("Ver Compras"));
    cuenta_corriente_button = boton(QStringLiteral("Cuenta Corriente"));
    botonera()->insertWidget(fin + 2, ver_compras_button);
    botonera()->insertWidget(fin + 3, cuenta_corriente_button);
    connect(ver_compras_button, &QPushButton::clicked, this, [this] { ver_compras(); });
    connect(cuenta_corriente_button, &QPushButton::clicked, this, [this] { cuenta_corriente(); });

    // Called here and not left to the base constructor, because while that one runs virtual calls
    // do not yet reach this class's leer_filas.
    load_data();
    busqueda->setFocus();
}

// Passes the text of the search filter to the query. An exception is not caught here but goes to
// the caller, for which the error_carga text was supplied.
std::vector<Cliente> ClientesManagerWindow::leer_filas() { return listar_clientes(ctx_.db, filtro()); }

// An empty id opens the form for a new customer and a set one for editing; guardar later hands
// that same id to the core.
FormWindow* ClientesManagerWindow::crear_form(std::optional<int> id) { return new ClienteFormWindow(this, ctx_, id); }

// Vetoes the deletion of the anonymous customer and explains why itself, so a caller that gets
// false has nothing more to tell the user.
bool ClientesManagerWindow::se_puede_eliminar(const Cliente& cliente) {
    if (cliente.es_anonimo()) {
        ctx_.prompts.error(this, QStringLiteral("Operación no permitida"),
                           QStringLiteral("No se puede eliminar el cliente 'Consumidor Final'."));
        return false;
    }
    return true;
}

QString ClientesManagerWindow::pregunta_eliminar(const Cliente& cliente) const {
    return QStringLiteral("¿Está seguro de eliminar a '%1'?\n\nEsta acción no se puede deshacer.").arg(cliente.nombre);
}

// Returns true only after the core deleted the row. Handlers are tried in order, so the one for a
// customer with sales stands before the general one; the other way round, its specific message
// could be lost.
bool ClientesManagerWindow::eliminar(const Cliente& cliente) {
    try {
        eliminar_cliente(ctx_.db, cliente.id);
    } catch (const DatoReferenciado&) {
        ctx_.prompts.error(this, QStringLiteral("Error"),
                           QStringLiteral("No se puede eliminar este cliente porque tiene ventas asociadas."));
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo eliminar el cliente"),
                       e);
        return false;
    }
    return true;
}

QWidget* ClientesManagerWindow::ver_compras() {
    const Cliente* c = seleccionado(QStringLiteral("Seleccione un cliente para ver su historial de compras."));
    if (!c) return nullptr;
    auto* w = new HistorialComprasWindow(this, ctx_.db, ctx_.colors, ctx_.prompts, c->id, c->nombre);
    // The lambda is kept by the history window and runs later, so it carries its own copy of the
    // context instead of reaching back into this manager. The raw w is valid there because the
    // function is a member of w and goes away with it.
    const Contexto ctx = ctx_;
    w->permitir_reimprimir([ctx, w](int venta_id) {
        const TicketEmitido r = reimprimir_ticket(ctx.db, ctx.config, venta_id, ctx.paths.tickets_dir, ctx.os);
        // A ticket that did not print is an ordinary result, not an exception: impreso is false
        // and motivo holds the text to show.
        if (r.impreso) {
            ctx.prompts.info(w, QStringLiteral("Reimprimir"), QStringLiteral("Ticket reimpreso."));
        } else {
            ctx.prompts.error(w, QStringLiteral("Ticket no impreso"), r.motivo);
        }
    });
    // No return action is set on this route, so the "Devolución…" button stays hidden.
    w->show();
    return w;
}

QWidget* ClientesManagerWindow::cuenta_corriente() {
    const Cliente* c = seleccionado(QStringLiteral("Seleccione un cliente para ver su cuenta corriente."));
    if (!c) return nullptr;
    // The anonymous customer stands for no particular person, so it is stopped before a statement
    // is opened.
    if (c->es_anonimo()) {
        ctx_.prompts.info(this, QStringLiteral("Cuenta corriente"),
                          QStringLiteral("Consumidor Final no maneja cuenta corriente."));
        return nullptr;
    }
    // The entity type goes along with the id because the account functions look up both. The
    // session lets a payment made from that window reach the till's register.
    auto* w = new CuentaCorrienteWindow(this, ctx_.db, ctx_.prompts, QLatin1String(TIPO_CLIENTE), c->id, c->nombre,
                                        ctx_.colors, ctx_.simbolo(), ctx_.sesion);
    w->show();
    return w;
}

ClienteFormWindow::ClienteFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id)
    : PersonaFormWindow(parent, ctx, item_id, QStringLiteral("Nuevo Cliente"), QStringLiteral("Editar Cliente"), 660,
                        340, QStringLiteral("El nombre o razón social es obligatorio.")) {
    // Created before anything below uses it. The 15 characters given to the CUIT hold its 11
    // digits and two dashes, 13 in all, with two to spare.
    localidad_entry = new QLineEdit;
    // A whole CUIT with its dashes and a town name of two words read without scrolling.
    cuit_entry->setMinimumWidth(ancho_caracteres(cuit_entry, 15));
    localidad_entry->setMinimumWidth(ancho_caracteres(localidad_entry, 20));
    iva_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Rows 0 to 2 are taken by the base form, so this class starts at row 3. It also places
    // iva_combo, which the base creates but does not add to the grid.
    QGridLayout* g = grilla();
    g->addWidget(rotulo(QStringLiteral("Localidad:")), 3, 0);
    g->addWidget(localidad_entry, 3, 1);
    g->addWidget(rotulo(QStringLiteral("Condición IVA:")), 3, 2);
    g->addWidget(iva_combo, 3, 3);
    // Has to follow the creation of localidad_entry, whose pointer is put into the tab order.
    ordenar_campos({localidad_entry});
    // The lambda fills only the field this class adds. It writes to localidad_entry, so loading
    // must come after that widget is created.
    cargar(&obtener_cliente, QStringLiteral("El cliente ya no existe."),
           QStringLiteral("No se pudieron recuperar los datos"),
           [this](const Cliente& c) { localidad_entry->setText(c.localidad); });
}

// Gathers the fields into a new Cliente and stores it. The id is not put into that object but
// travels apart in item_id_. A blank name is checked in validar, not here.
bool ClienteFormWindow::guardar() {
    Cliente c;
    c.nombre = nombre_entry->text();
    c.cuit = cuit_entry->text();
    c.telefono = telefono_entry->text();
    c.domicilio = domicilio_entry->text();
    c.localidad = localidad_entry->text();
    c.condicion_iva = iva_combo->currentText();
    // A CUIT typed wrong would quietly turn this customer's Facturas A into B: asked first.
    if (fiscal::cuit_dudoso(c.cuit) &&
        !ctx_.prompts.ask_yes_no(this, QStringLiteral("CUIT dudoso"),
                                 QStringLiteral("El CUIT %1 no es válido: su dígito verificador no corresponde. Con la "
                                                "facturación electrónica, las compras de este cliente saldrían como "
                                                "Factura B a consumidor final.\n\n¿Guardarlo igual?")
                                     .arg(c.cuit.trimmed()),
                                 Prompts::Defecto::no)) {
        // The user chose not to save, which is also the default answer. The whole CUIT is selected
        // so that typing replaces it; answering yes instead goes on with the number as typed.
        cuit_entry->setFocus();
        cuit_entry->selectAll();
        return false;
    }
    // A duplicate CUIT has its own handler, placed before the general one, because it brings its
    // own title and the user can correct it: the focus returns to that field.
    try {
        guardar_cliente(ctx_.db, item_id_, c);
    } catch (const CuitDuplicado& e) {
        ctx_.prompts.error(this, e.titulo(), QString::fromUtf8(e.what()));
        cuit_entry->setFocus();
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar el cliente"), e);
        return false;
    }
    // Reached only once the record is stored. On the paths that return false the fields keep what
    // was typed, so the user can correct it and try again.
    ctx_.prompts.info(this, QStringLiteral("Guardado"), QStringLiteral("Cliente guardado correctamente."));
    return true;
}

}  // namespace pos
