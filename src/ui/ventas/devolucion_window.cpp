/*
 * Takes a return from a voucher number to a recorded credit note. buscar turns the typed number
 * into an id, and cargar_venta fills venta_ and one table row per line of the sale; the quantities
 * chosen live in those rows alone. A changed quantity leads to mostrar_importes, which builds the
 * pedido from the rows, prices it and decides whether the confirm button is on. confirmar builds
 * and prices the pedido again, asks, gets authorisation, records the note, tells the caller and
 * closes. While venta_ is empty there is nothing to price or confirm.
 */
#include "ui/ventas/devolucion_window.h"

#include "core/base/auditoria.h"

#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "ui/comun/autorizacion.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace pos {

namespace {

// Title of the boxes this window words itself; a Rechazo brings its own through titulo().
const QString DEVOLUCION = QStringLiteral("Devolución");

}  // namespace

DevolucionWindow::DevolucionWindow(QWidget* parent, const Contexto& ctx, std::optional<int> caja_id, bool supervisor,
                                   AlRegistrar al_registrar)
    : ctx_(ctx), caja_id_(caja_id), al_registrar_(std::move(al_registrar)) {
    preparar_ventana_hija(this, parent, QStringLiteral("Devolución - Nota de crédito"), 760, 520);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("DEVOLUCIÓN"), fuente(12, true), ctx_.color("primary").name()));

    auto* busqueda = new QHBoxLayout;
    busqueda->addWidget(etiqueta(QStringLiteral("Comprobante (ej. TF-00000042):"), fuente(10, true)));
    numero_entry = new QLineEdit;
    busqueda->addWidget(numero_entry, 1);
    auto* buscar_b = boton(QStringLiteral("Buscar [Enter]"), QStringLiteral("control"));
    busqueda->addWidget(buscar_b);
    v->addLayout(busqueda);
    venta_label = etiqueta(QStringLiteral("Escribí el número del comprobante y presioná Enter."), fuente(10));
    venta_label->setWordWrap(true);
    v->addWidget(venta_label);

    // The cells are computed from the row each time they are drawn, so «A devolver» follows the
    // quantity kept in it. «Importe» belongs to the line of the sale and does not move with the
    // quantity chosen.
    modelo = new TablaModelo<FilaDevolucion>(
        {
            {QStringLiteral("Código"), [](const FilaDevolucion& f) { return f.linea.codigo; }, Qt::AlignLeft, 90},
            {QStringLiteral("Descripción"), [](const FilaDevolucion& f) { return f.linea.descripcion; }, Qt::AlignLeft,
             220, true},
            {QStringLiteral("Vendida"), [](const FilaDevolucion& f) { return fmt_cantidad(f.linea.vendida); },
             Qt::AlignRight, 70},
            {QStringLiteral("Ya devuelta"), [](const FilaDevolucion& f) { return fmt_cantidad(f.linea.devuelta); },
             Qt::AlignRight, 80},
            {QStringLiteral("A devolver"), [](const FilaDevolucion& f) { return fmt_cantidad(f.a_devolver); },
             Qt::AlignRight, 80},
            {QStringLiteral("Importe"), [](const FilaDevolucion& f) { return fmt_2dec(f.linea.importe); },
             Qt::AlignRight, 90},
        },
        this);
    // Lines with something to give back are written in red; the rest return a default QColor,
    // which is invalid and so names no colour.
    modelo->color_texto = [](const FilaDevolucion& f) {
        return f.a_devolver > 0 ? QColor(QStringLiteral("#C53030")) : QColor();
    };
    lista = nueva_vista_tabla();
    mostrar_modelo(lista, modelo);
    v->addWidget(lista, 1);

    auto* fila_cantidad = new QHBoxLayout;
    fila_cantidad->addWidget(etiqueta(QStringLiteral("Cantidad a devolver de la línea elegida:"), fuente(10, true)));
    cantidad_entry = new QLineEdit;
    filtrar_decimal(cantidad_entry);
    cantidad_entry->setFixedWidth(ancho_caracteres(cantidad_entry, 10));
    fila_cantidad->addWidget(cantidad_entry);
    auto* todo_b = boton(QStringLiteral("Devolver todo"), QStringLiteral("control"));
    fila_cantidad->addWidget(todo_b);
    fila_cantidad->addStretch();
    v->addLayout(fila_cantidad);

    total_label = etiqueta(QStringLiteral("Total a devolver: —"), fuente(13, true));
    reintegro_label = etiqueta({}, fuente(10));
    v->addWidget(total_label);
    v->addWidget(reintegro_label);
    cuenta_en_efectivo_check =
        new QCheckBox(QStringLiteral("Devolver en efectivo lo cobrado a cuenta corriente (el cliente ya la pagó)"));
    // Hidden unless a supervisor is at the till, and disabled until cargar_venta finds an amount
    // on account. pedido() reads both the enabled state and the tick.
    cuenta_en_efectivo_check->setVisible(supervisor);
    cuenta_en_efectivo_check->setEnabled(false);
    v->addWidget(cuenta_en_efectivo_check);

    auto* botones = new QHBoxLayout;
    auto* cancelar = boton(QStringLiteral("Cancelar [Esc]"), QStringLiteral("danger"));
    confirmar_button = boton(QStringLiteral("Confirmar devolución [F10]"));
    // Starts off because no sale is loaded; mostrar_importes is the one place that turns it on.
    confirmar_button->setEnabled(false);
    botones->addWidget(cancelar);
    botones->addStretch();
    botones->addWidget(confirmar_button);
    v->addLayout(botones);

    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(buscar_b, &QPushButton::clicked, this, [this] { buscar(); });
    al_presionar_enter(numero_entry, [this] { buscar(); });
    connect(todo_b, &QPushButton::clicked, this, &DevolucionWindow::devolver_todo);
    connect(confirmar_button, &QPushButton::clicked, this, [this] { confirmar(); });
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        // The shortcut calls confirmar directly instead of clicking the button, so the button's
        // state has to be checked here or F10 would get past it.
        if (confirmar_button->isEnabled()) confirmar();
    });
    // toggled also fires when code changes the tick, so the unticking in cargar_venta refreshes
    // the amounts too.
    connect(cuenta_en_efectivo_check, &QCheckBox::toggled, this, &DevolucionWindow::mostrar_importes);
    // A view gets its selection model along with its model, so this connection has to come after
    // mostrar_modelo.
    connect(lista->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DevolucionWindow::mostrar_cantidad_de_la_fila);
    // The quantity typed, Enter sets it and goes on to the next line.
    al_presionar_enter(cantidad_entry, [this] {
        const auto q = parse_decimal_tipeado(cantidad_entry->text().trimmed());
        if (!q) {
            ctx_.prompts.warning(this, DEVOLUCION, QStringLiteral("Escribí una cantidad, por ejemplo 1 o 0,5."));
            return;
        }
        fijar_cantidad(*q);
        // On the last line there is nowhere to go: with 3 rows and row 2 chosen, siguiente is 3
        // and the selection stays. A move changes the current row, which refills the quantity box
        // for the next line.
        const int siguiente = fila_seleccionada(lista) + 1;
        if (siguiente < modelo->rowCount()) lista->setCurrentIndex(modelo->index(siguiente, 0));
    });
    // What is typed counts at once, for the mouse user who clicks "Confirmar" next: the total
    // follows, and a quantity that cannot be given back keeps the button off.
    connect(cantidad_entry, &QLineEdit::textEdited, this, [this](const QString& texto) {
        const QString limpio = texto.trimmed();
        // An emptied box counts as 0, which takes the line out of the return, while unreadable
        // text gives no number at all.
        const auto q = limpio.isEmpty() ? std::optional<double>(0.0) : parse_decimal_tipeado(limpio);
        // A refused quantity leaves the row as it was, so the button has to be turned off by hand.
        // With 2 available, typing 1 sets the row to 1 and enables the button; going on to 15 is
        // refused, yet the row still holds 1.
        if (!q || !fijar_cantidad(*q, false)) confirmar_button->setEnabled(false);
    });
    al_presionar_enter(lista, [this] {
        cantidad_entry->setFocus();
        cantidad_entry->selectAll();
    });
    // As an event filter the window sees the list's key presses before the list does.
    lista->installEventFilter(this);
    numero_entry->setFocus();
}

// A sale just loaded leaves the focus on its lines: a figure typed there is the quantity of
// the chosen line (the list would take it as a search for a row and drop it).
bool DevolucionWindow::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == lista && evento->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        const QString texto = tecla->text();
        const bool cifra =
            texto.size() == 1 && (texto[0].isDigit() || texto[0] == QLatin1Char(',') || texto[0] == QLatin1Char('.'));
        // Ctrl and Alt combinations stay with the list, and so do digits when the table has no
        // rows, since there would be no line to receive the quantity.
        if (cifra && !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && modelo->rowCount() > 0) {
            // The row is chosen before the box is focused and selected, because a change of row
            // rewrites the text of the box.
            if (fila_seleccionada(lista) < 0) lista->setCurrentIndex(modelo->index(0, 0));
            cantidad_entry->setFocus();
            cantidad_entry->selectAll();
            // The key is replayed in the quantity box, where the whole text is selected, so it
            // replaces the old figure: with 3 showing, pressing 2 gives 2 and not 32. Returning
            // true afterwards keeps the list from handling the same key.
            QKeyEvent copia(QEvent::KeyPress, tecla->key(), tecla->modifiers(), texto);
            QCoreApplication::sendEvent(cantidad_entry, &copia);
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

// The sale is read into a local first, so a refusal, an error or an unknown id leaves the sale
// already on screen, with its quantities, untouched.
bool DevolucionWindow::cargar_venta(int venta_id) {
    std::optional<VentaDevolvible> venta;
    try {
        venta = venta_devolvible(ctx_.db, venta_id);
    } catch (const Rechazo& r) {
        ctx_.prompts.warning(this, r.titulo(), QString::fromUtf8(r.what()));
        return false;
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, DEVOLUCION,
                           QStringLiteral("No se pudo leer la venta: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    if (!venta) {
        ctx_.prompts.warning(this, DEVOLUCION, QStringLiteral("No se encontró esa venta."));
        return false;
    }
    venta_ = std::move(venta);
    numero_entry->setText(venta_->nro_comprobante);
    const QString cliente = venta_->cliente_nombre.isEmpty() ? QStringLiteral("-") : venta_->cliente_nombre;
    // The texts go in through a single arg call, which replaces all the markers in one pass; a
    // customer name containing something like %1 is therefore not taken for a marker.
    QString texto = QStringLiteral("%1 %2 del %3 · Cliente: %4 · Total: %5")
                        .arg(venta_->tipo_comprobante, venta_->nro_comprobante, venta_->fecha, cliente,
                             fmt_moneda(venta_->total, ctx_.simbolo()));
    if (venta_->total_devuelto > 0)
        texto += QStringLiteral(" · Ya devuelto: %1").arg(fmt_moneda(venta_->total_devuelto, ctx_.simbolo()));
    if (venta_->devuelta_entera()) texto += QStringLiteral("\nEsta venta ya fue devuelta entera.");
    venta_label->setText(texto);
    std::vector<FilaDevolucion> filas;
    // Every line starts with nothing to give back, so loading the same sale again also clears the
    // quantities chosen before.
    for (const LineaDevolvible& l : venta_->lineas) filas.push_back({l, 0.0});
    modelo->set_filas(std::move(filas));
    // The choice of cash makes sense only while queda() still holds an amount on account. The tick
    // is cleared on each load so that one sale's choice does not carry over to the next.
    cuenta_en_efectivo_check->setEnabled(venta_->queda().pago_cta_cte > 0);
    cuenta_en_efectivo_check->setChecked(false);
    if (modelo->rowCount() > 0) lista->setCurrentIndex(modelo->index(0, 0));
    // Comes after the rows are in place: with all quantities at zero it turns the button off and
    // shows the hint.
    mostrar_importes();
    lista->setFocus();
    return true;
}

// Two steps can fail here: finding the id, where an error and a number without a sale get
// different boxes, and loading the sale, where cargar_venta shows its own. True means that the
// sale is on screen.
bool DevolucionWindow::buscar() {
    std::optional<int> id;
    try {
        id = buscar_venta_para_devolver(ctx_.db, numero_entry->text());
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, DEVOLUCION,
                           QStringLiteral("No se pudo buscar la venta: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    if (!id) {
        ctx_.prompts.warning(this, DEVOLUCION,
                             QStringLiteral("No hay ninguna venta con el número «%1».").arg(numero_entry->text()));
        numero_entry->setFocus();
        return false;
    }
    return cargar_venta(*id);
}

void DevolucionWindow::devolver_todo() {
    if (!venta_) return;
    std::vector<FilaDevolucion> filas = modelo->filas();
    // The quantity comes from disponible(), the same limit fijar_cantidad applies, and not from
    // the quantity sold, which may include units already returned.
    for (FilaDevolucion& f : filas) f.a_devolver = f.linea.disponible();
    // Noted before set_filas swaps the rows, so that the same line can be chosen again afterwards.
    const int actual = fila_seleccionada(lista);
    modelo->set_filas(std::move(filas));
    if (actual >= 0) lista->setCurrentIndex(modelo->index(actual, 0));
    mostrar_importes();
}

// Works on the chosen line and leaves it unchanged when it returns false. Zero is accepted and
// takes the line out of the return.
bool DevolucionWindow::fijar_cantidad(double q, bool con_aviso) {
    const int r = fila_seleccionada(lista);
    const FilaDevolucion* f = modelo->fila(r);
    if (!f) return false;
    // The margin absorbs the rounding of doubles: 0.3 - 0.1 comes out slightly under 0.2, and a
    // typed 0.2 must still pass against such a limit.
    if (q < 0 || q > f->linea.disponible() + 1e-9) {
        const QString motivo = QStringLiteral("De «%1» se pueden devolver hasta %2.")
                                   .arg(f->linea.descripcion, fmt_cantidad(f->linea.disponible()));
        if (con_aviso) ctx_.prompts.warning(this, DEVOLUCION, motivo);
        else reintegro_label->setText(motivo);
        return false;
    }
    // The model hands out its row as const, so a copy is changed and given back through
    // cambiar_fila. The amounts are worked out after that, because pedido() reads the model.
    FilaDevolucion cambiada = *f;
    cambiada.a_devolver = q;
    modelo->cambiar_fila(r, cambiada);
    mostrar_importes();
    return true;
}

// Translates the screen into the request that is both priced and recorded. Lines at zero are left
// out, so an empty cantidades means that nothing has been chosen.
PedidoDevolucion DevolucionWindow::pedido() const {
    PedidoDevolucion p;
    if (!venta_) return p;
    p.venta_id = venta_->venta_id;
    p.caja_id = caja_id_;
    p.cuenta_en_efectivo = cuenta_en_efectivo_check->isEnabled() && cuenta_en_efectivo_check->isChecked();
    for (const FilaDevolucion& f : modelo->filas())
        if (f.a_devolver > 0) p.cantidades[f.linea.linea_id] = f.a_devolver;
    return p;
}

// The button goes off first and comes back only after the calculation succeeds, so no sale, no
// quantity and a refusal all end with it off.
void DevolucionWindow::mostrar_importes() {
    confirmar_button->setEnabled(false);
    if (!venta_) return;
    const PedidoDevolucion p = pedido();
    if (p.cantidades.empty()) {
        total_label->setText(QStringLiteral("Total a devolver: —"));
        reintegro_label->setText(QStringLiteral("Elegí una línea y escribí la cantidad, o «Devolver todo»."));
        return;
    }
    try {
        const ImportesDevolucion imp = calcular_devolucion(*venta_, p);
        const QString simbolo = ctx_.simbolo();
        total_label->setText(QStringLiteral("Total a devolver: ") + fmt_moneda(imp.total, simbolo));
        // Only the ways of payment with an amount are named: 1000 in cash and 500 on card give two
        // parts joined by a dot, and no word about the account.
        QStringList partes;
        if (imp.reintegro.pago_efectivo > 0)
            partes << QStringLiteral("Efectivo de la caja: ") + fmt_moneda(imp.reintegro.pago_efectivo, simbolo);
        if (imp.reintegro.pago_tarjeta > 0)
            partes << QStringLiteral("Anular en tarjeta: ") + fmt_moneda(imp.reintegro.pago_tarjeta, simbolo);
        if (imp.reintegro.pago_cta_cte > 0)
            partes << QStringLiteral("A favor en cuenta corriente: ") + fmt_moneda(imp.reintegro.pago_cta_cte, simbolo);
        reintegro_label->setText(partes.join(QStringLiteral(" · ")));
        confirmar_button->setEnabled(true);
    } catch (const Rechazo& r) {
        total_label->setText(QStringLiteral("Total a devolver: —"));
        reintegro_label->setText(QString::fromUtf8(r.what()));
    }
}

// Keeps the box in step with the current row; with no row chosen it is emptied.
void DevolucionWindow::mostrar_cantidad_de_la_fila() {
    const FilaDevolucion* f = modelo->fila(fila_seleccionada(lista));
    cantidad_entry->setText(f ? fmt_cantidad(f->a_devolver) : QString());
    cantidad_entry->selectAll();  // typing replaces it
}

// Returns the note only once it has been recorded; each way out before that gives nullopt and
// leaves the window open.
std::optional<NotaCreditoRegistrada> DevolucionWindow::confirmar() {
    if (!venta_) return std::nullopt;
    // Taken once, before any box opens, so what is priced, shown and recorded is the same request.
    const PedidoDevolucion p = pedido();
    ImportesDevolucion imp;
    try {
        imp = calcular_devolucion(*venta_, p);
    } catch (const Rechazo& r) {
        ctx_.prompts.warning(this, r.titulo(), QString::fromUtf8(r.what()));
        return std::nullopt;
    }
    // The default answer is no, so an Enter pressed out of habit does not record a credit note.
    if (!ctx_.prompts.ask_yes_no(this, DEVOLUCION,
                                 QStringLiteral("¿Registrar la nota de crédito de %1 por %2?")
                                     .arg(venta_->nro_comprobante, fmt_moneda(imp.total, ctx_.simbolo())),
                                 Prompts::Defecto::no)) {
        return std::nullopt;
    }
    // Asked only after the cashier has said yes; without an authorisation nothing is recorded and
    // the quantities stay as chosen.
    const auto autorizacion = autorizar(ctx_, this, Accion::nota_de_credito);
    if (!autorizacion) return std::nullopt;
    NotaCreditoRegistrada nota;
    try {
        // Has to be alive while registrar_devolucion runs, hence its place just before it in the
        // same block. It is destroyed when the block ends, also when an exception leaves it.
        const ConAprobacion aprobacion(ctx_.db, autorizacion->aprobo_id, autorizacion->aprobo);
        nota = registrar_devolucion(ctx_.db, ctx_.config, p);
    } catch (const Rechazo& r) {
        ctx_.prompts.warning(this, r.titulo(), QString::fromUtf8(r.what()));
        cargar_venta(venta_->venta_id);  // another till may have given part of it back
        return std::nullopt;
    } catch (const std::exception& e) {
        log_line(QStringLiteral("Devolución no registrada: %1").arg(QString::fromUtf8(e.what())));
        ctx_.prompts.error(this, DEVOLUCION,
                           QStringLiteral("No se pudo registrar la devolución. No se guardó nada.\n%1")
                               .arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    // Another till may have given part of the sale back since the amounts were shown.
    if (en_centavos(nota.importes.total) != en_centavos(imp.total)) {
        ctx_.prompts.warning(this, DEVOLUCION,
                             QStringLiteral("Otra terminal devolvió parte de esta venta mientras tanto: la nota de "
                                            "crédito quedó por %1.")
                                 .arg(fmt_moneda(nota.importes.total, ctx_.simbolo())));
    }
    log_line(QStringLiteral("Nota de crédito %1 de %2 por %3 (cajero: %4%5)")
                 .arg(nota.nro_comprobante, nota.nro_origen, fmt_2dec(nota.importes.total),
                      ctx_.db.actor().cajero.isEmpty() ? QStringLiteral("-") : ctx_.db.actor().cajero,
                      autorizacion->aprobo.isEmpty() ? QString()
                                                     : QStringLiteral(", autorizó %1").arg(autorizacion->aprobo)));
    // The callback is optional, and calling an empty std::function would throw.
    if (al_registrar_) al_registrar_(nota);
    close();
    return nota;
}

}  // namespace pos
