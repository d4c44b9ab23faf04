/*
 * Holds two windows: one enters a supplier's purchase, the other lists past purchases and opens
 * their detail. In the entry window lineas_ is the purchase itself, and redibujar must follow each
 * change to it so that the table and the total agree. The search results sit in encontrados_ and
 * in the visible list, filled and emptied together because a row number links them. Confirming
 * checks the data, asks about sale prices, and only then records. The history window turns its
 * filters into one query in load_data, and the selected row leads to the detail.
 */
#include "ui/compras/compras_view.h"

#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "core/personas/proveedores.h"
#include "ui/compras/proveedores_view.h"
#include "ui/comun/acciones.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/columnas.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"
#include "ui/comun/ventana_detalle.h"
#include "ui/comun/vista_tabla.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace pos {

namespace {

// Enter on a focused button presses it, as Space does.
void enter_pulsa(QPushButton* b) {
    // click() emits the same clicked signal as the mouse, so a button needs only one connection,
    // and it does nothing while the button is disabled.
    al_presionar_enter(b, [b] { b->click(); });
}

// Pads the code to 12 characters and the description to 35 so the prices line up from row to row.
// leftJustified does not cut here: a 40-character description stays whole and pushes its prices
// five places right. A cost of zero or less shows as a dash.
QString linea_resultado(const ArticuloCompra& a) {
    return a.codigo.leftJustified(12) + ' ' + a.descripcion.leftJustified(35) + QStringLiteral(" Costo: ") +
           (a.precio_costo > 0 ? QStringLiteral("$") + fmt_2dec(a.precio_costo) : QStringLiteral("-")) +
           QStringLiteral(" | Venta: $") + fmt_2dec(a.precio_unitario);
}

QString sin_proveedor(const QString& nombre) { return nombre.isEmpty() ? QStringLiteral("(Sin proveedor)") : nombre; }

}  // namespace

// ---------------------------------------------------------------- purchase entry

NuevaCompraWindow::NuevaCompraWindow(QWidget* parent, const Contexto& ctx, std::optional<QDate> fecha_inicial)
    : ctx_(ctx), hoy_(fecha_inicial) {
    // Builds the window from top to bottom, then connects the signals, sets the Tab order and
    // finally reads the suppliers, which needs proveedor_combo to exist. The caller may give a
    // starting date, kept in hoy_.
    preparar_ventana_hija(this, parent, QStringLiteral("Nueva Compra"), 950, 650);
    setMinimumSize(800, 550);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("NUEVA COMPRA"), fuente(14, true), ctx.color("primary").name()));

    auto* factura = new QGroupBox(QStringLiteral(" Datos de la Factura "));
    auto* fv = new QVBoxLayout(factura);
    auto* f1 = new QHBoxLayout;
    proveedor_combo = new QComboBox;
    proveedor_combo->setMinimumWidth(ancho_caracteres(proveedor_combo, 28));
    nuevo_proveedor_button = boton(QStringLiteral("+ Proveedor"), QStringLiteral("control"));
    tipo_combo = new QComboBox;
    tipo_combo->addItems(TIPOS_FACTURA);
    tipo_combo->setCurrentText(QStringLiteral("C"));
    nro_entry = new QLineEdit;
    fecha_entry = new QLineEdit(fecha_compra_texto(hoy()));
    fecha_entry->setMaximumWidth(ancho_caracteres(fecha_entry, 12));
    f1->addWidget(new QLabel(QStringLiteral("Proveedor:")));
    f1->addWidget(proveedor_combo, 1);
    f1->addWidget(nuevo_proveedor_button);
    f1->addSpacing(10);
    f1->addWidget(new QLabel(QStringLiteral("Tipo Factura:")));
    f1->addWidget(tipo_combo);
    f1->addWidget(new QLabel(QStringLiteral("Nro Factura:")));
    f1->addWidget(nro_entry);
    f1->addWidget(new QLabel(QStringLiteral("Fecha:")));
    f1->addWidget(fecha_entry);
    fv->addLayout(f1);
    credito_check = new QCheckBox(QStringLiteral("A crédito (cuenta corriente)"));
    fv->addWidget(credito_check);
    v->addWidget(factura);

    auto* agregar_box = new QGroupBox(QStringLiteral(" Agregar Artículo "));
    auto* f2 = new QHBoxLayout(agregar_box);
    buscar_entry = new QLineEdit;
    cantidad_entry = new QLineEdit(QStringLiteral("1"));
    cantidad_entry->setAlignment(Qt::AlignCenter);
    filtrar_decimal(cantidad_entry);
    cantidad_entry->setMaximumWidth(ancho_caracteres(cantidad_entry, 8));
    costo_entry = new QLineEdit;
    costo_entry->setAlignment(Qt::AlignCenter);
    filtrar_decimal(costo_entry);
    costo_entry->setMaximumWidth(ancho_caracteres(costo_entry, 10));
    agregar_button = boton(QStringLiteral("Agregar"));
    f2->addWidget(new QLabel(QStringLiteral("Código / Descripción:")));
    f2->addWidget(buscar_entry, 1);
    f2->addWidget(new QLabel(QStringLiteral("Cantidad:")));
    f2->addWidget(cantidad_entry);
    f2->addWidget(new QLabel(QStringLiteral("P. Costo:")));
    f2->addWidget(costo_entry);
    f2->addWidget(agregar_button);
    v->addWidget(agregar_box);

    resultados = new QListWidget;
    resultados->setFont(fuente(9, false, true));
    // Room for four lines of text plus 8 pixels: with a line spacing of 15 that is 68 pixels. The
    // height is fixed so that the lines table below does not jump as results come and go.
    resultados->setFixedHeight(QFontMetrics(resultados->font()).lineSpacing() * 4 + 8);
    v->addWidget(resultados);

    auto* lineas_box = new QGroupBox(QStringLiteral(" Artículos de la Compra "));
    auto* f3 = new QVBoxLayout(lineas_box);
    tabla = nueva_vista_tabla();
    tabla->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    modelo = new TablaModelo<LineaCompra>(
        {{QStringLiteral("Código"), [](const LineaCompra& l) { return l.codigo; }, Qt::AlignLeft, 100},
         {QStringLiteral("Descripción"), [](const LineaCompra& l) { return l.descripcion; }, Qt::AlignLeft, 280, true},
         {QStringLiteral("Cantidad"), [](const LineaCompra& l) { return fmt_cantidad(l.cantidad); }, Qt::AlignHCenter,
          80},
         {QStringLiteral("P. Costo"), [](const LineaCompra& l) { return fmt_moneda(l.precio_costo); }, Qt::AlignRight,
          100},
         {QStringLiteral("Subtotal"), [](const LineaCompra& l) { return fmt_moneda(l.subtotal()); }, Qt::AlignRight,
          100}},
        this);
    mostrar_modelo(tabla, modelo);
    f3->addWidget(tabla);
    v->addWidget(lineas_box, 1);

    auto* pie = new QHBoxLayout;
    quitar_button = boton(QStringLiteral("Quitar Item"), QStringLiteral("danger"));
    confirmar_button = boton(QStringLiteral("Confirmar Compra"), QStringLiteral("accent"));
    total_label = etiqueta(QStringLiteral("TOTAL: $ 0.00"), fuente(16, true, true), ctx.color("primary").name());
    pie->addWidget(quitar_button);
    pie->addStretch();
    pie->addWidget(confirmar_button);
    pie->addSpacing(15);
    pie->addWidget(total_label);
    v->addLayout(pie);

    // textEdited fires for typing only, not for setText. That matters in elegir_resultado, which
    // writes the chosen description into this same field: with textChanged it would start a new
    // search and bring the results back.
    connect(buscar_entry, &QLineEdit::textEdited, this, &NuevaCompraWindow::buscar);
    connect(resultados, &QListWidget::itemDoubleClicked, this, &NuevaCompraWindow::elegir_resultado);
    connect(agregar_button, &QPushButton::clicked, this, [this] { agregar(); });
    connect(quitar_button, &QPushButton::clicked, this, &NuevaCompraWindow::quitar_item);
    connect(confirmar_button, &QPushButton::clicked, this, [this] { confirmar(); });
    connect(nuevo_proveedor_button, &QPushButton::clicked, this, [this] { nuevo_proveedor(); });
    for (QPushButton* b : {nuevo_proveedor_button, agregar_button, quitar_button, confirmar_button}) enter_pulsa(b);
    al_presionar_enter(cantidad_entry, [this] { agregar(); });
    al_presionar_enter(costo_entry, [this] { agregar(); });
    al_presionar_enter(resultados, [this] { elegir_resultado(); });
    // The search field and the table go through eventFilter, since Down, Enter and Delete have to
    // do something there that the widgets do not do themselves.
    buscar_entry->installEventFilter(this);
    tabla->installEventFilter(this);

    // Tab goes from the invoice data to the article row, then to the lines and the buttons.
    setTabOrder(proveedor_combo, nuevo_proveedor_button);
    setTabOrder(nuevo_proveedor_button, tipo_combo);
    setTabOrder(tipo_combo, nro_entry);
    setTabOrder(nro_entry, fecha_entry);
    setTabOrder(fecha_entry, credito_check);
    setTabOrder(credito_check, buscar_entry);
    setTabOrder(buscar_entry, cantidad_entry);
    setTabOrder(cantidad_entry, costo_entry);
    setTabOrder(costo_entry, agregar_button);
    setTabOrder(agregar_button, resultados);
    setTabOrder(resultados, tabla);
    setTabOrder(tabla, quitar_button);
    setTabOrder(quitar_button, confirmar_button);

    load_proveedores();
    proveedor_combo->setFocus();
}

// Returning true consumes the key, so the widget never sees it; whatever is not handled here goes
// on to the base class. Down with an empty result list is one such case.
bool NuevaCompraWindow::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
        if (objeto == buscar_entry && tecla == Qt::Key_Down && resultados->count() > 0) {
            // The list may have no current row yet, and then the first one is chosen so that the
            // arrows and Enter have a place to start. A row chosen earlier is kept.
            if (resultados->currentRow() < 0) resultados->setCurrentRow(0);
            resultados->setFocus();
            return true;
        }
        if (objeto == buscar_entry && enter) {
            // With results on screen Enter takes the first; otherwise it adds what is typed.
            if (resultados->count() > 0) {
                elegir_resultado();
            } else {
                agregar();
            }
            return true;
        }
        if (objeto == tabla && tecla == Qt::Key_Delete) {
            quitar_item();
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

// Asks only while there are unrecorded lines, with No as the default answer. Ignoring the event
// keeps the window open with everything in it. After a successful confirmar the lines are gone, so
// closing asks nothing.
void NuevaCompraWindow::closeEvent(QCloseEvent* evento) {
    if (!lineas_.empty() &&
        !ctx_.prompts.ask_yes_no(this, QStringLiteral("Descartar compra"),
                                 QStringLiteral("La compra tiene artículos cargados que no se registraron.\n\n"
                                                "¿Desea cerrar y descartarlos?"),
                                 Prompts::Defecto::no)) {
        evento->ignore();
        return;
    }
    QWidget::closeEvent(evento);
}

// Fills the chooser again without losing the choice: the current id is taken before clear() drops
// it, and afterwards either `elegir` or that id is looked up. When neither is found the combo
// keeps the selection it made while filling. A failed read is only logged and leaves the chooser
// empty, in which case datos() gives no supplier.
void NuevaCompraWindow::load_proveedores(std::optional<int> elegir) {
    const QVariant actual = proveedor_combo->currentData();
    proveedor_combo->clear();
    try {
        // Each item carries the supplier's id as its data; findData here and datos() rely on that,
        // not on the name or the position.
        for (const Proveedor& p : listar_proveedores(ctx_.db)) proveedor_combo->addItem(p.nombre, p.id);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("[compras] No se pudieron leer los proveedores: %1").arg(QString::fromUtf8(e.what())));
    }
    const int i = proveedor_combo->findData(elegir ? QVariant(*elegir) : actual);
    if (i >= 0) proveedor_combo->setCurrentIndex(i);
}

// Runs on each edit of the search text. Both the visible list and encontrados_ are emptied first,
// so a blank text or a failed search leaves no old results that Enter could still take.
void NuevaCompraWindow::buscar() {
    resultados->clear();
    encontrados_.clear();
    if (buscar_entry->text().trimmed().isEmpty()) return;
    try {
        encontrados_ = buscar_articulos_compra(ctx_.db, buscar_entry->text());
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("Error en búsqueda"), e);
        return;
    }
    // Rows are added in the order of encontrados_, because elegir_resultado uses the row number as
    // its index.
    for (const ArticuloCompra& a : encontrados_) resultados->addItem(linea_resultado(a));
}

void NuevaCompraWindow::elegir_resultado() {
    if (encontrados_.empty()) return;
    // No current row is -1, which becomes 0: Enter in the search field then takes the first
    // result. With row 2 current it takes the third.
    const int fila = std::max(0, resultados->currentRow());
    if (fila >= static_cast<int>(encontrados_.size())) return;
    const ArticuloCompra a = encontrados_[static_cast<size_t>(fila)];
    buscar_entry->setText(a.descripcion);
    // An article with no known cost leaves the field empty instead of proposing 0. The focus goes
    // there next, with any proposed cost selected so that typing replaces it.
    costo_entry->setText(a.precio_costo > 0 ? fmt_2dec(a.precio_costo) : QString());
    resultados->clear();
    encontrados_.clear();
    costo_entry->setFocus();
    costo_entry->selectAll();
}

// Looks the article up again from the text, whether it was typed or put there by elegir_resultado,
// so a known code can be added without choosing a result. A refusal changes neither the lines nor
// the typed values, and a bad value puts the focus on its own field.
bool NuevaCompraWindow::agregar() {
    const QString texto = buscar_entry->text().trimmed();
    const QString error = QStringLiteral("Error");
    if (texto.isEmpty()) {
        ctx_.prompts.warning(this, QStringLiteral("Atención"),
                             QStringLiteral("Busque y seleccione un artículo primero."));
        buscar_entry->setFocus();
        return false;
    }
    // The article first: a code that is no article is told as such, not as a missing cost.
    std::optional<ArticuloCompra> articulo;
    try {
        articulo = articulo_por_descripcion_o_codigo(ctx_.db, texto);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, error, QStringLiteral("Error al agregar"), e);
        return false;
    }
    if (!articulo) {
        ctx_.prompts.error(this, error, QStringLiteral("No se encontró el artículo '%1'.").arg(texto));
        buscar_entry->setFocus();
        buscar_entry->selectAll();
        return false;
    }
    const auto cantidad = parse_decimal_tipeado(cantidad_entry->text());
    // Zero is refused as a quantity, but the cost check further down accepts it: goods received
    // free can be entered with a cost of 0, while -1 is turned away.
    if (!cantidad || *cantidad <= 0) {
        ctx_.prompts.error(this, error, QStringLiteral("Cantidad inválida."));
        cantidad_entry->setFocus();
        return false;
    }
    const auto costo = parse_decimal_tipeado(costo_entry->text());
    if (!costo || *costo < 0) {
        ctx_.prompts.error(this, error, QStringLiteral("Precio de costo inválido."));
        costo_entry->setFocus();
        return false;
    }
    // Reached only once the article, the quantity and the cost are all valid. What follows empties
    // the row, puts the quantity back to 1 and returns to the search field, ready for the next
    // article.
    agregar_linea(lineas_, *articulo, *cantidad, *costo);
    buscar_entry->clear();
    cantidad_entry->setText(QStringLiteral("1"));
    costo_entry->clear();
    resultados->clear();
    encontrados_.clear();
    buscar_entry->setFocus();
    redibujar();
    return true;
}

// The table row is used directly as the index in lineas_, so the table has to show the lines in
// the order of the vector. With nothing selected, or a row outside the vector, it does nothing.
void NuevaCompraWindow::quitar_item() {
    const int fila = fila_seleccionada(tabla);
    if (fila < 0 || fila >= static_cast<int>(lineas_.size())) return;
    lineas_.erase(lineas_.begin() + fila);
    redibujar();
    if (!lineas_.empty()) {
        // Keeps a selection near the removed line so that Delete can be pressed again. With three
        // lines, removing row 2 leaves two and selects min(2, 1) = 1, the new last one; removing
        // row 0 selects row 0, where the next line has moved up.
        const QModelIndex i = modelo->index(std::min(fila, static_cast<int>(lineas_.size()) - 1), 0);
        tabla->setCurrentIndex(i);
    }
}

// Has to be called after each change to lineas_: the table and the total label are refreshed
// nowhere else.
void NuevaCompraWindow::redibujar() {
    modelo->set_filas(lineas_);
    total_label->setText(QStringLiteral("TOTAL: $ ") + fmt_2dec(total_compra(lineas_)));
}

// Gathers the invoice data as typed and checks nothing; the date stays text, and confirmar hands
// it all to comprobar_compra. An empty chooser leaves proveedor_id unset, so it is not mistaken
// for a supplier with id 0.
DatosCompra NuevaCompraWindow::datos() const {
    DatosCompra d;
    if (proveedor_combo->currentIndex() >= 0) d.proveedor_id = proveedor_combo->currentData().toInt();
    d.tipo_factura = tipo_combo->currentText();
    d.nro_factura = nro_entry->text().trimmed();
    d.fecha = fecha_entry->text().trimmed();
    d.a_credito = credito_check->isChecked();
    return d;
}

// The data is read once, so what was checked is what gets recorded, even though several questions
// may be asked in between. On any false return the lines and the invoice data stay as they were,
// ready to correct and try again.
bool NuevaCompraWindow::confirmar() {
    const DatosCompra d = datos();
    try {
        comprobar_compra(d, lineas_);
    } catch (const Rechazo& r) {
        // The rejection brings its own title and text. When there are lines and a supplier, the
        // focus goes to the date field; otherwise it is left where it was.
        ctx_.prompts.warning(this, r.titulo(), QString::fromUtf8(r.what()));
        if (!lineas_.empty() && d.proveedor_id) fecha_entry->setFocus();
        return false;
    }
    // Worked out before the lines are cleared, since the closing message still needs it.
    const double total = total_compra(lineas_);
    try {
        // Every question is answered before anything is written: the purchase is then
        // stored whole, or not at all.
        std::map<int, double> precios;
        for (const CambioCosto& c : cambios_de_costo(ctx_.db, lineas_)) {
            // All five values go into a single arg() call, which replaces the markers in one pass:
            // a description containing something like %2 is not filled in by a later value. In
            // (%4%) the second percent sign is literal, so a variation of 12.5 reads (12.5%).
            const QString pregunta = QStringLiteral(
                                         "El costo de '%1' cambió de $%2 a $%3 (%4%).\n\nPrecio de venta actual: $%5\n"
                                         "¿Desea actualizar el precio de venta?")
                                         .arg(c.descripcion, fmt_2dec(c.costo_anterior), fmt_2dec(c.costo_nuevo),
                                              QString::number(c.variacion, 'f', 1), fmt_2dec(c.precio_actual));
            // Answering No skips only this article's price. A price dialog that returns no value
            // has the same effect, so `precios` holds just the prices actually entered, by article
            // id, and neither answer stops the purchase.
            if (!ctx_.prompts.ask_yes_no(this, QStringLiteral("Actualizar precio de venta"), pregunta)) continue;
            const auto precio = ctx_.prompts.ask_decimal(
                this, QStringLiteral("Nuevo precio de venta"),
                QStringLiteral("Ingrese el nuevo precio de venta para '%1':").arg(c.descripcion), c.precio_actual, 0.0,
                std::nullopt);
            if (precio) precios[c.articulo_id] = *precio;
        }
        // Inside the same try as the questions: a failure while reading the costs or while
        // recording ends in the same message, with the lines kept.
        registrar_compra(ctx_.db, d, lineas_, precios);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo registrar la compra"),
                       e);
        return false;
    }
    ctx_.prompts.info(this, QStringLiteral("Compra registrada"),
                      QStringLiteral("Compra registrada correctamente.\nTotal: $") + fmt_2dec(total));
    // Clears what belongs to this invoice: lines, number and date. Supplier, type and the credit
    // box are kept for the next one. Emptying lineas_ also stops closeEvent from asking about a
    // purchase already recorded.
    lineas_.clear();
    redibujar();
    nro_entry->clear();
    fecha_entry->setText(fecha_compra_texto(hoy()));
    buscar_entry->setFocus();
    return true;
}

// Opens the supplier form without waiting for it and returns it. Saving there reloads the chooser
// here with the saved supplier selected, while the lines already entered are untouched.
QWidget* NuevaCompraWindow::nuevo_proveedor() {
    auto* f = new ProveedorFormWindow(this, ctx_, std::nullopt);
    // The QPointer turns null if the form is destroyed, so the lambda never reads id_guardado()
    // from a dead window. Giving `this` as context also drops the connection when the purchase
    // window goes first.
    QPointer<ProveedorFormWindow> form(f);
    connect(f, &FormWindow::guardado, this, [this, form] {
        if (form) load_proveedores(form->id_guardado());
    });
    f->show();
    return f;
}

// ---------------------------------------------------------------- purchase history

ComprasHistorialWindow::ComprasHistorialWindow(QWidget* parent, const Contexto& ctx, std::optional<QDate> hoy)
    : ctx_(ctx), hoy_(hoy.value_or(QDate::currentDate())) {
    // hoy_ is settled once, when the window is created, from the given date or the system's. The
    // starting range and limpiar_filtros both count from it, so they agree even if the window
    // stays open past midnight.
    preparar_ventana_hija(this, parent, QStringLiteral("Historial de Compras"), 950, 600);
    setMinimumSize(800, 450);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(banda_titulo(QStringLiteral("HISTORIAL DE COMPRAS"), 45, 14, ctx.colors));

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(10, 10, 10, 10);
    auto* filtros = new QGroupBox(QStringLiteral(" Filtros "));
    auto* f = new QHBoxLayout(filtros);
    desde_entry = new QLineEdit;
    hasta_entry = new QLineEdit;
    for (QLineEdit* e : {desde_entry, hasta_entry}) e->setMaximumWidth(ancho_caracteres(e, 12));
    proveedor_combo = new QComboBox;
    proveedor_combo->setMinimumWidth(ancho_caracteres(proveedor_combo, 30));
    // Must stay first, at index 0: load_data reads that position as no supplier filter, and
    // limpiar_filtros goes back to it. If the suppliers cannot be read it is the only entry, and
    // the history still works by date.
    proveedor_combo->addItem(QStringLiteral("Todos"));
    try {
        for (const Proveedor& p : listar_proveedores(ctx.db)) proveedor_combo->addItem(p.nombre, p.id);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("[compras] No se pudieron leer los proveedores: %1").arg(QString::fromUtf8(e.what())));
    }
    filtrar_button = boton(QStringLiteral("Filtrar"));
    limpiar_button = boton(QStringLiteral("Limpiar Filtros"), QStringLiteral("control"));
    f->addWidget(new QLabel(QStringLiteral("Desde:")));
    f->addWidget(desde_entry);
    f->addWidget(new QLabel(QStringLiteral("Hasta:")));
    f->addWidget(hasta_entry);
    f->addWidget(new QLabel(QStringLiteral("Proveedor:")));
    f->addWidget(proveedor_combo);
    f->addWidget(filtrar_button);
    f->addWidget(limpiar_button);
    f->addStretch();
    cuerpo->addWidget(filtros);

    resumen_label = etiqueta(QStringLiteral("Compras: 0 | Total: $ 0.00"), fuente(10, true));
    cuerpo->addWidget(resumen_label);

    lista = nueva_vista_tabla();
    lista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lista->header()->setMinimumSectionSize(60);
    modelo = new TablaModelo<CompraResumen>(
        {{QStringLiteral("Fecha"), [](const CompraResumen& c) { return c.fecha; }, Qt::AlignLeft, 150},
         {QStringLiteral("Proveedor"), [](const CompraResumen& c) { return sin_proveedor(c.proveedor); }, Qt::AlignLeft,
          250, true},
         {QStringLiteral("Tipo"), [](const CompraResumen& c) { return c.tipo_factura; }, Qt::AlignLeft, 60},
         {QStringLiteral("Nro Factura"), [](const CompraResumen& c) { return o_guion(c.nro_factura); }, Qt::AlignLeft,
          130},
         {QStringLiteral("Total"), [](const CompraResumen& c) { return fmt_moneda(c.total); }, Qt::AlignRight, 120}},
        this);
    mostrar_modelo(lista, modelo);
    cuerpo->addWidget(lista, 1);
    cerrar_button = boton(QStringLiteral("Cerrar [Esc]"));
    cuerpo->addWidget(cerrar_button, 0, Qt::AlignRight);
    v->addLayout(cuerpo, 1);

    connect(filtrar_button, &QPushButton::clicked, this, &ComprasHistorialWindow::load_data);
    connect(limpiar_button, &QPushButton::clicked, this, &ComprasHistorialWindow::limpiar_filtros);
    connect(cerrar_button, &QPushButton::clicked, this, &QWidget::close);
    connect(lista, &QTreeView::doubleClicked, this, [this] { abrir_detalle(); });
    for (QPushButton* b : {filtrar_button, limpiar_button, cerrar_button}) enter_pulsa(b);
    for (QLineEdit* e : {desde_entry, hasta_entry}) al_presionar_enter(e, [this] { load_data(); });
    al_presionar_enter(lista, [this] { abrir_detalle(); });

    // The default range goes back 30 days from hoy_: for 31 March it starts on 1 March. The first
    // load comes after this because load_data reads both fields and writes to the list and the
    // summary.
    desde_entry->setText(fecha_compra_texto(hoy_.addDays(-30)));
    hasta_entry->setText(fecha_compra_texto(hoy_));
    load_data();
    desde_entry->setFocus();
}

// Restores the opening filters, not empty ones, so the dates go back to the last 30 days. Changing
// the fields does not query by itself; the single load_data at the end does.
void ComprasHistorialWindow::limpiar_filtros() {
    desde_entry->setText(fecha_compra_texto(hoy_.addDays(-30)));
    hasta_entry->setText(fecha_compra_texto(hoy_));
    proveedor_combo->setCurrentIndex(0);
    load_data();
}

// Turns the filters into one query and shows its result. The list and the summary change only once
// the query has succeeded: after a bad date or a failed read, the previous ones stay on screen.
void ComprasHistorialWindow::load_data() {
    std::optional<QDate> limites[2];
    QLineEdit* campos[2] = {desde_entry, hasta_entry};
    const QString nombres[2] = {QStringLiteral("Desde"), QStringLiteral("Hasta")};
    for (int i = 0; i < 2; ++i) {
        const QString t = campos[i]->text().trimmed();
        // An empty date is allowed and leaves that end of the range without a limit. Text that is
        // no date stops the load, with a warning naming the field and the focus placed on it.
        if (t.isEmpty()) continue;
        limites[i] = leer_fecha_compra(t);
        if (!limites[i]) {
            ctx_.prompts.warning(
                this, QStringLiteral("Atención"),
                QStringLiteral("La fecha «%1» no es válida. Ingresala como dd/mm/aaaa.").arg(nombres[i]));
            campos[i]->setFocus();
            return;
        }
    }
    std::optional<int> proveedor;
    // Above 0 leaves out both the first entry, which stands for every supplier and has no id, and
    // -1, when nothing is chosen.
    if (proveedor_combo->currentIndex() > 0) proveedor = proveedor_combo->currentData().toInt();
    std::vector<CompraResumen> compras;
    try {
        compras = listar_compras(ctx_.db, limites[0], limites[1], proveedor);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo cargar el historial"),
                       e);
        return;
    }
    // The count and the total come from the same rows the list is about to show. They have to be
    // taken before set_filas, because `compras` is moved into it and must not be read afterwards.
    double total = 0.0;
    for (const CompraResumen& c : compras) total += c.total;
    resumen_label->setText(QStringLiteral("Compras: %1 | Total: $ %2").arg(compras.size()).arg(fmt_2dec(total)));
    modelo->set_filas(std::move(compras));
    // Selecting the first row lets Enter on the list open a detail straight away.
    if (modelo->rowCount() > 0) lista->setCurrentIndex(modelo->index(0, 0));
}

// Serves both double click and Enter on the list. Returns the detail window, or nullptr when no
// row is selected or the lines could not be read; in the second case the error has already been
// shown.
QWidget* ComprasHistorialWindow::abrir_detalle() {
    const CompraResumen* c = modelo->fila(fila_seleccionada(lista));
    if (!c) return nullptr;
    // A copy, because the pointer leads into the model's rows, which the next load replaces.
    const CompraResumen compra = *c;
    std::vector<LineaCompraGuardada> lineas;
    try {
        lineas = detalle_compra(ctx_.db, compra.id);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"),
                       QStringLiteral("No se pudieron cargar los detalles"), e);
        return nullptr;
    }
    // Used for both the window title and the heading. Type C with number 123 gives "C 123"; an
    // empty number goes through o_guion, as in the list's own column.
    const QString comprobante = compra.tipo_factura + ' ' + o_guion(compra.nro_factura);
    return mostrar_detalle(this, ctx_.colors,
                           {QStringLiteral("Detalle Compra - ") + comprobante,
                            QStringLiteral("Compra: ") + comprobante + QStringLiteral(" - ") + compra.fecha,
                            QStringLiteral("Proveedor: ") + sin_proveedor(compra.proveedor),
                            texto_detalle_compra(lineas, compra.total), 550, 380});
}

}  // namespace pos
