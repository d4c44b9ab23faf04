/*
 * Builds the form that creates or edits a promotion, with a trial cart beside it that shows what
 * the promotion would take off before it is saved. The constructor fills the lists, loads a stored
 * promotion when it gets an id, and only then connects the signals. From there a change of type,
 * scope or payment method goes through mostrar_campos, which enables the fields that apply, and
 * then mostrar_prueba, which redraws the trial. The trial, validar and guardar all get the
 * promotion from leer, so they agree on what the fields say. Because leer uses the enabled state
 * of some fields, mostrar_campos has to run before it.
 */
#include "ui/catalogo/promocion_form_window.h"

#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/catalogo/articulos.h"
#include "core/catalogo/departamentos.h"
#include "core/personas/proveedores.h"
#include "core/ventas/medios_pago.h"
#include "core/ventas/promociones_datos.h"
#include "ui/comun/acciones.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Promociones");
// Dates are written into the fields and read back with this one format, so a loaded date that
// nobody touches is read as the same day.
const QString FORMATO_FECHA = QStringLiteral("dd/MM/yyyy");

// Pairs a type with its UTF-8 label. The combo stores the type's key as item data, and selection
// and reading go through that key, never through the position in the list.
struct OpcionTipo {
    TipoPromocion tipo;
    const char* texto;
};
// The order here is the order on screen, and the first entry is what a new promotion starts with.
// Entries can be moved without affecting stored promotions, since the key is what identifies them.
const OpcionTipo TIPOS[] = {
    {TipoPromocion::lleva_paga, "Lleva N, paga M (2x1, 3x2)"},
    {TipoPromocion::unidad_con_descuento, "La N.ª unidad con descuento"},
    {TipoPromocion::precio_por_cantidad, "Precio por unidad desde N unidades"},
    {TipoPromocion::porcentaje, "Porcentaje de descuento"},
};
struct OpcionAlcance {
    AlcancePromocion alcance;
    const char* texto;
};
// Same arrangement as TIPOS: the first entry is the starting scope, so a new promotion opens with
// the article list enabled.
const OpcionAlcance ALCANCES[] = {
    {AlcancePromocion::articulos, "Artículos elegidos"},
    {AlcancePromocion::departamento, "Un departamento"},
    {AlcancePromocion::proveedor, "Los artículos de un proveedor"},
    {AlcancePromocion::todos, "Todos los artículos"},
};
// The position is the bit number in the promotion's day mask: Lun is bit 0 and Dom is bit 6.
// Reordering these labels would change the meaning of masks already stored.
const char* const DIAS[] = {"Lun", "Mar", "Mié", "Jue", "Vie", "Sáb", "Dom"};

QString numero(double x) { return fmt_cantidad(x); }

// A date typed as dd/mm/aaaa; blank is none. False when it cannot be read.
bool leer_fecha(const QLineEdit* campo, std::optional<QDate>& fecha) {
    const QString texto = campo->text().trimmed();
    // Cleared before anything is read, so a date that fails to parse leaves the target empty
    // instead of keeping the earlier value.
    fecha.reset();
    if (texto.isEmpty()) return true;
    // The text must match the format and also be a real day: 31/02/2024 has the right shape but
    // gives an invalid date, so the function returns false.
    const QDate d = QDate::fromString(texto, FORMATO_FECHA);
    if (!d.isValid()) return false;
    fecha = d;
    return true;
}

}  // namespace

// Widgets are created first, then filled from the database, and connected last, so loading does
// not set off the handlers that redraw the trial. A read failure is reported and recorded in
// cargado_ok, and construction still goes on to the connections.
PromocionFormWindow::PromocionFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id)
    : FormWindow(parent, ctx, item_id, QStringLiteral("Nueva promoción"), QStringLiteral("Editar promoción"), 1040,
                 660) {
    nombre_entry = new QLineEdit;
    nombre_entry->setObjectName(QStringLiteral("nombre"));
    nombre_entry->setMaxLength(60);
    nombre_entry->setPlaceholderText(QStringLiteral("Como sale en el ticket: «2x1 Gaseosas»"));
    tipo_combo = new QComboBox;
    tipo_combo->setObjectName(QStringLiteral("tipo"));
    for (const OpcionTipo& t : TIPOS) tipo_combo->addItem(QString::fromUtf8(t.texto), clave_tipo_promocion(t.tipo));

    cantidad_spin = new QSpinBox;
    cantidad_spin->setObjectName(QStringLiteral("cantidad"));
    // The widest range that any type uses, so that a stored quantity up to 999 loads without being
    // clipped. mostrar_campos narrows it once the type is known.
    cantidad_spin->setRange(2, 999);
    paga_spin = new QSpinBox;
    paga_spin->setObjectName(QStringLiteral("paga"));
    // One less than the largest N, because M has to stay below N. The ceiling then follows N as it
    // changes.
    paga_spin->setRange(1, 998);
    porcentaje_entry = new QLineEdit;
    porcentaje_entry->setObjectName(QStringLiteral("porcentaje"));
    filtrar_decimal(porcentaje_entry);
    precio_entry = new QLineEdit;
    precio_entry->setObjectName(QStringLiteral("precio"));
    filtrar_decimal(precio_entry);
    auto* cifras = new QWidget;
    auto* hc = new QHBoxLayout(cifras);
    hc->setContentsMargins(0, 0, 0, 0);
    // Puts a label and its field on the shared row of figures. The buddy makes the label's Alt
    // shortcut move the focus to the field.
    const auto con_rotulo = [&](const QString& rotulo, QWidget* campo) {
        auto* r = new QLabel(rotulo);
        r->setBuddy(campo);
        hc->addWidget(r);
        hc->addWidget(campo);
    };
    con_rotulo(QStringLiteral("&N:"), cantidad_spin);
    con_rotulo(QStringLiteral("&Paga M:"), paga_spin);
    con_rotulo(QStringLiteral("% &desc.:"), porcentaje_entry);
    con_rotulo(QStringLiteral("P&recio c/u:"), precio_entry);

    alcance_combo = new QComboBox;
    alcance_combo->setObjectName(QStringLiteral("alcance"));
    for (const OpcionAlcance& a : ALCANCES)
        alcance_combo->addItem(QString::fromUtf8(a.texto), clave_alcance(a.alcance));
    departamento_combo = new QComboBox;
    departamento_combo->setObjectName(QStringLiteral("departamento"));
    proveedor_combo = new QComboBox;
    proveedor_combo->setObjectName(QStringLiteral("proveedor"));
    medio_combo = new QComboBox;
    medio_combo->setObjectName(QStringLiteral("medio"));
    // The invalid QVariant is what marks \"any method\": the rest of the form tests
    // currentData().isValid() to know whether the promotion is tied to a way of payment.
    medio_combo->addItem(QStringLiteral("Cualquiera"), QVariant());

    articulo_entry = new QLineEdit;
    articulo_entry->setObjectName(QStringLiteral("articulo"));
    articulo_entry->setPlaceholderText(QStringLiteral("Código y Enter"));
    articulos_lista = new QListWidget;
    articulos_lista->setObjectName(QStringLiteral("articulos"));
    articulos_lista->setMinimumHeight(90);
    auto* agregar = agregar_articulo_boton = boton(QStringLiteral("&Agregar"));
    auto* quitar = quitar_articulo_boton = boton(QStringLiteral("&Quitar"));
    // Supr takes the chosen article out of the list, and a line out of the trial cart.
    connect(new QShortcut(QKeySequence::Delete, articulos_lista, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { quitar_articulo(); });
    auto* caja_articulos = new QWidget;
    auto* va = new QVBoxLayout(caja_articulos);
    va->setContentsMargins(0, 0, 0, 0);
    auto* ha = new QHBoxLayout;
    ha->addWidget(articulo_entry, 1);
    ha->addWidget(agregar);
    ha->addWidget(quitar);
    va->addLayout(ha);
    va->addWidget(articulos_lista);

    auto* dias = new QWidget;
    auto* hd = new QHBoxLayout(dias);
    hd->setContentsMargins(0, 0, 0, 0);
    // The index ties each box to its bit in the day mask, both on loading and in leer. All start
    // checked, so a new promotion runs every day unless told otherwise.
    for (int i = 0; i < 7; ++i) {
        dias_check[i] = new QCheckBox(QString::fromUtf8(DIAS[i]));
        dias_check[i]->setObjectName(QStringLiteral("dia_%1").arg(i));
        dias_check[i]->setChecked(true);
        hd->addWidget(dias_check[i]);
    }
    hd->addStretch();
    desde_entry = new QLineEdit;
    desde_entry->setObjectName(QStringLiteral("desde"));
    hasta_entry = new QLineEdit;
    hasta_entry->setObjectName(QStringLiteral("hasta"));
    for (QLineEdit* f : {desde_entry, hasta_entry}) f->setPlaceholderText(QStringLiteral("dd/mm/aaaa o vacía"));
    auto* fechas = new QWidget;
    auto* hf = new QHBoxLayout(fechas);
    hf->setContentsMargins(0, 0, 0, 0);
    hf->addWidget(desde_entry);
    auto* a_hasta = new QLabel(QStringLiteral("&hasta"));
    a_hasta->setBuddy(hasta_entry);
    hf->addWidget(a_hasta);
    hf->addWidget(hasta_entry);
    combinable_check = new QCheckBox(QStringLiteral("Se suma a otras promociones (combinable)"));
    combinable_check->setObjectName(QStringLiteral("combinable"));
    activa_check = new QCheckBox(QStringLiteral("Activa"));
    activa_check->setObjectName(QStringLiteral("activa"));
    activa_check->setChecked(true);

    agregar_campo(QStringLiteral("Nombre:"), nombre_entry);
    agregar_campo(QStringLiteral("Tipo:"), tipo_combo);
    agregar_campo(QStringLiteral("Cifras:"), cifras);
    agregar_campo(QStringLiteral("Aplica a:"), alcance_combo);
    agregar_campo(QStringLiteral("Departamento:"), departamento_combo);
    agregar_campo(QStringLiteral("Proveedor:"), proveedor_combo);
    agregar_campo(QStringLiteral("Artículos:"), caja_articulos);
    agregar_campo(QStringLiteral("Solo pagando con:"), medio_combo);
    agregar_campo(QStringLiteral("Días:"), dias);
    agregar_campo(QStringLiteral("Desde:"), fechas);
    agregar_campo(QString(), combinable_check);
    agregar_campo(QString(), activa_check);
    grilla()->setColumnStretch(1, 1);

    // The trial cart, on the right.
    auto* prueba = new QGroupBox(QStringLiteral(" Probar la promoción "));
    prueba->setMinimumWidth(400);
    auto* vp = new QVBoxLayout(prueba);
    vp->addWidget(etiqueta(QStringLiteral("Cargá artículos para ver qué descuenta, antes de guardarla."), fuente(9)));
    prueba_codigo = new QLineEdit;
    prueba_codigo->setObjectName(QStringLiteral("prueba_codigo"));
    prueba_codigo->setPlaceholderText(QStringLiteral("Código y Enter"));
    prueba_cantidad = new QLineEdit(QStringLiteral("1"));
    prueba_cantidad->setObjectName(QStringLiteral("prueba_cantidad"));
    prueba_cantidad->setMaximumWidth(60);
    filtrar_decimal(prueba_cantidad);
    auto* probar_boton = boton(QStringLiteral("Pro&bar"));
    auto* vaciar_boton = boton(QStringLiteral("&Vaciar"), QStringLiteral("control"));
    auto* hp = new QHBoxLayout;
    auto* cant = new QLabel(QStringLiteral("Can&tidad:"));
    cant->setBuddy(prueba_cantidad);
    hp->addWidget(cant);
    hp->addWidget(prueba_cantidad);
    hp->addWidget(prueba_codigo, 1);
    hp->addWidget(probar_boton);
    hp->addWidget(vaciar_boton);
    vp->addLayout(hp);
    prueba_tabla = new QTableWidget(0, 4);
    prueba_tabla->setObjectName(QStringLiteral("prueba_tabla"));
    prueba_tabla->setHorizontalHeaderLabels(
        {QStringLiteral("Artículo"), QStringLiteral("Cant."), QStringLiteral("Importe"), QStringLiteral("Ahorro")});
    prueba_tabla->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    prueba_tabla->verticalHeader()->hide();
    prueba_tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    prueba_tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With Qt::WidgetShortcut the key acts only while the table itself has the focus, so Supr in
    // the article list and in the text fields keeps its own effect.
    connect(new QShortcut(QKeySequence::Delete, prueba_tabla, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { quitar_de_prueba(); });
    vp->addWidget(prueba_tabla, 1);
    prueba_total = etiqueta(QStringLiteral("Ahorro: $ 0.00"), fuente(11, true));
    prueba_total->setObjectName(QStringLiteral("prueba_total"));
    vp->addWidget(prueba_total);
    // The box spans the rows the grid has at this moment, so it must be added after the
    // agregar_campo calls; fields added later would fall below it.
    grilla()->addWidget(prueba, 0, 2, grilla()->rowCount(), 1);

    // The combos are filled before the stored promotion is applied, because findData can only
    // select an entry that is already there.
    try {
        for (const Departamento& d : listar_departamentos_por_nombre(ctx.db))
            departamento_combo->addItem(d.nombre, d.id);
        for (const Proveedor& p : listar_proveedores(ctx.db)) proveedor_combo->addItem(p.nombre, p.id);
        // Only active methods are offered for a new choice.
        for (const MedioPago& m : listar_medios_pago(ctx.db))
            if (m.activo) medio_combo->addItem(m.nombre, m.id);
        if (item_id) {
            const auto p = promocion(ctx.db, *item_id);
            if (!p) throw Rechazo(TITULO, QStringLiteral("La promoción ya no existe."));
            // Kept whole because leer starts from this copy: whatever the promotion holds that the
            // form has no field for goes back unchanged on saving.
            original_ = *p;
            nombre_entry->setText(p->nombre);
            tipo_combo->setCurrentIndex(tipo_combo->findData(clave_tipo_promocion(p->tipo)));
            // leer stores 0 for figures the type does not use, so a percentage promotion comes
            // back with quantity 0 and paid units 0. They are raised to the lowest values the spin
            // boxes take, 2 and 1.
            cantidad_spin->setValue(std::max(2, p->cantidad));
            paga_spin->setValue(std::max(1, p->paga));
            // A zero percentage or price means the type does not use it, so the field stays blank
            // rather than showing 0.
            if (p->porcentaje > 0) porcentaje_entry->setText(numero(p->porcentaje));
            if (p->precio > 0) precio_entry->setText(numero(p->precio));
            alcance_combo->setCurrentIndex(alcance_combo->findData(clave_alcance(p->alcance)));
            if (p->departamento_id)
                departamento_combo->setCurrentIndex(std::max(0, departamento_combo->findData(*p->departamento_id)));
            if (p->proveedor_id)
                proveedor_combo->setCurrentIndex(std::max(0, proveedor_combo->findData(*p->proveedor_id)));
            if (p->medio_id) {
                // A method turned off since still shows as what the promotion asks for.
                if (medio_combo->findData(*p->medio_id) < 0)
                    if (const auto m = medio_pago(ctx.db, *p->medio_id)) medio_combo->addItem(m->nombre, m->id);
                medio_combo->setCurrentIndex(std::max(0, medio_combo->findData(*p->medio_id)));
            }
            // The id travels in Qt::UserRole, and that is what leer collects; the text is only for
            // display. An article that no longer exists keeps its row and its id, so opening and
            // saving the promotion does not silently drop it.
            for (int id : p->articulos) {
                const auto a = obtener_articulo(ctx.db, id);
                auto* item = new QListWidgetItem(a ? QStringLiteral("%1 — %2").arg(a->codigo, a->descripcion)
                                                   : QStringLiteral("(artículo %1, ya no existe)").arg(id));
                item->setData(Qt::UserRole, id);
                articulos_lista->addItem(item);
            }
            // Bit i set means day i applies: a mask of 5 (1 + 4) checks Lun and Mié and unchecks
            // the rest.
            for (int i = 0; i < 7; ++i) dias_check[i]->setChecked(p->dias & (1u << i));
            if (p->desde) desde_entry->setText(p->desde->toString(FORMATO_FECHA));
            if (p->hasta) hasta_entry->setText(p->hasta->toString(FORMATO_FECHA));
            combinable_check->setChecked(p->combinable);
            activa_check->setChecked(p->activa);
        }
    } catch (const std::exception& e) {
        informar_error(ctx.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo leer la promoción"), e);
        cargado_ok = false;
    }

    // The order matters: leer decides by the enabled state whether to read the percentage and the
    // price. Redrawing the trial first would read the fields of the type just left.
    const auto al_cambiar = [this] {
        mostrar_campos();
        mostrar_prueba();
    };
    connect(tipo_combo, &QComboBox::currentIndexChanged, this, al_cambiar);
    connect(alcance_combo, &QComboBox::currentIndexChanged, this, al_cambiar);
    // A way of payment's promotion is a percentage off what it covers: the form says so itself.
    connect(medio_combo, &QComboBox::currentIndexChanged, this, [this, al_cambiar] {
        // Changing the type here already fires al_cambiar through tipo_combo, but not when the
        // type was a percentage before. The explicit call below covers that case and the return to
        // \"Cualquiera\".
        if (medio_combo->currentData().isValid())
            tipo_combo->setCurrentIndex(tipo_combo->findData(clave_tipo_promocion(TipoPromocion::porcentaje)));
        al_cambiar();
    });
    for (QComboBox* c : {departamento_combo, proveedor_combo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { mostrar_prueba(); });
    connect(cantidad_spin, &QSpinBox::valueChanged, this, [this] {
        // Keeps M below N while N is edited: lowering N from 3 to 2 cuts the ceiling from 2 to 1,
        // and the spin box pulls a larger M down with it.
        paga_spin->setMaximum(std::max(1, cantidad_spin->value() - 1));
        mostrar_prueba();
    });
    connect(paga_spin, &QSpinBox::valueChanged, this, [this] { mostrar_prueba(); });
    for (QLineEdit* f : {porcentaje_entry, precio_entry})
        connect(f, &QLineEdit::textChanged, this, [this] { mostrar_prueba(); });
    connect(articulo_entry, &QLineEdit::returnPressed, this, [this] { agregar_articulo(articulo_entry->text()); });
    connect(agregar, &QPushButton::clicked, this, [this] { agregar_articulo(articulo_entry->text()); });
    connect(quitar, &QPushButton::clicked, this, [this] { quitar_articulo(); });
    // A quantity that cannot be read counts as 1; one that reads as zero or less is passed on and
    // turned away by probar.
    const auto a_probar = [this] {
        const auto cantidad = parse_decimal_tipeado(prueba_cantidad->text());
        probar(prueba_codigo->text(), cantidad.value_or(1));
    };
    connect(prueba_codigo, &QLineEdit::returnPressed, this, a_probar);
    connect(probar_boton, &QPushButton::clicked, this, a_probar);
    connect(vaciar_boton, &QPushButton::clicked, this, [this] { vaciar_prueba(); });
    // Needed even though nothing has changed yet: the signals were not connected during loading,
    // so this first call sets the enabled fields and limits that leer depends on. The trial cart
    // is still empty and needs no redraw.
    mostrar_campos();
    nombre_entry->setFocus();
}

// Derives the enabled fields and the limits of the figures from the chosen type, scope and payment
// method. It may be called again at no cost, since it only looks at the current state. The enabled
// state is more than appearance: leer skips the percentage and the price when their fields are
// disabled.
void PromocionFormWindow::mostrar_campos() {
    const auto tipo = tipo_promocion_de_clave(tipo_combo->currentData().toString());
    const auto alcance = alcance_de_clave(alcance_combo->currentData().toString());
    // A way of payment's promotion is a percentage off what it covers.
    tipo_combo->setEnabled(!medio_combo->currentData().isValid());
    // The figures the shop's checks accept.
    cantidad_spin->setMaximum(tipo == TipoPromocion::precio_por_cantidad ? 999 : 99);
    // Recomputed here as well as in the handler of N, because that handler only runs when N's
    // value changes. It also covers the first call, after a load that no signal announced: a
    // loaded N of 3 leaves M at most 2.
    paga_spin->setMaximum(std::max(1, cantidad_spin->value() - 1));
    paga_spin->setEnabled(tipo == TipoPromocion::lleva_paga);
    cantidad_spin->setEnabled(tipo != TipoPromocion::porcentaje);
    porcentaje_entry->setEnabled(tipo == TipoPromocion::unidad_con_descuento || tipo == TipoPromocion::porcentaje);
    precio_entry->setEnabled(tipo == TipoPromocion::precio_por_cantidad);
    departamento_combo->setEnabled(alcance == AlcancePromocion::departamento);
    proveedor_combo->setEnabled(alcance == AlcancePromocion::proveedor);
    // The code field, the list and both buttons go on and off together; quitar_articulo checks the
    // list as the sign for all of them.
    const bool por_articulos = alcance == AlcancePromocion::articulos;
    for (QWidget* w : std::initializer_list<QWidget*>{articulo_entry, articulos_lista, agregar_articulo_boton,
                                                      quitar_articulo_boton})
        w->setEnabled(por_articulos);
}

// Looks up the code and adds the article to the promotion's list. True means the article is in the
// list afterwards, also when it already was; a blank code, an unknown one or a failed lookup gives
// false and leaves the list as it was.
bool PromocionFormWindow::agregar_articulo(const QString& codigo) {
    const QString limpio = codigo.trimmed();
    if (limpio.isEmpty()) return false;
    try {
        const auto a = buscar_articulo_por_codigo(ctx_.db, limpio);
        if (!a) {
            ctx_.prompts.warning(this, TITULO,
                                 QStringLiteral("No se encontró ningún artículo con el código: '%1'").arg(limpio));
            // The code stays selected, so the next one typed or scanned replaces it.
            articulo_entry->selectAll();
            return false;
        }
        // An article goes in once. A repeat only selects the existing row, and since the promotion
        // has not changed the trial is not redrawn.
        for (int i = 0; i < articulos_lista->count(); ++i)
            if (articulos_lista->item(i)->data(Qt::UserRole).toInt() == a->id) {
                articulos_lista->setCurrentRow(i);
                articulo_entry->clear();
                return true;
            }
        auto* item = new QListWidgetItem(QStringLiteral("%1 — %2").arg(a->codigo, a->descripcion));
        item->setData(Qt::UserRole, a->id);
        articulos_lista->addItem(item);
        articulos_lista->setCurrentItem(item);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo buscar el artículo"), e);
        return false;
    }
    articulo_entry->clear();
    articulo_entry->setFocus();
    mostrar_prueba();
    return true;
}

// Deleting a QListWidgetItem also takes it out of its list, and with no current item the delete
// acts on null and does nothing. The check on the list stops removals while the scope is not by
// articles.
void PromocionFormWindow::quitar_articulo() {
    if (!articulos_lista->isEnabled()) return;
    delete articulos_lista->currentItem();
    mostrar_prueba();
}

// Table rows and prueba_ share their index, because mostrar_prueba draws one row per entry in
// order. The line is therefore erased from prueba_ and the table rebuilt from it. The range check
// covers an empty table, where the current row is -1.
void PromocionFormWindow::quitar_de_prueba() {
    const int fila = prueba_tabla->currentRow();
    if (fila < 0 || fila >= static_cast<int>(prueba_.size())) return;
    prueba_.erase(prueba_.begin() + fila);
    mostrar_prueba();
    // Keeps a row selected so Supr can be pressed repeatedly: removing row 2 of three leaves two
    // rows, and min(2, 1) selects row 1, the new last one.
    if (!prueba_.empty()) prueba_tabla->setCurrentCell(std::min(fila, static_cast<int>(prueba_.size()) - 1), 0);
}

// Adds a quantity of an article to the trial cart, which lives only in prueba_ and is not saved. A
// blank code or a quantity of zero or less returns false without a message.
bool PromocionFormWindow::probar(const QString& codigo, double cantidad) {
    const QString limpio = codigo.trimmed();
    if (limpio.isEmpty() || cantidad <= 0) return false;
    try {
        const auto a = buscar_articulo_por_codigo(ctx_.db, limpio);
        if (!a) {
            ctx_.prompts.warning(this, TITULO,
                                 QStringLiteral("No se encontró ningún artículo con el código: '%1'").arg(limpio));
            prueba_codigo->selectAll();
            return false;
        }
        // Each article has a single line, so trying the same code twice adds to its quantity
        // instead of making a second row.
        auto igual = std::find_if(prueba_.begin(), prueba_.end(),
                                  [&](const LineaPrueba& l) { return l.linea.articulo_id == a->id; });
        if (igual == prueba_.end()) {
            // A new line starts with quantity and amount at 0, so the addition below serves new
            // and repeated articles alike. The iterator is taken again because push_back may move
            // the vector's storage.
            prueba_.push_back({a->descripcion, {a->id, a->departamento_id, a->proveedor_id, 0, a->precio_unitario, 0}});
            igual = prueba_.end() - 1;
        }
        igual->linea.cantidad += cantidad;
        // Worked from the whole quantity rather than by adding rounded parts: 0.25 units at 1.01
        // entered four times gives 1.01, while four amounts rounded to 0.25 would give 1.00. The
        // unit price is the one read when the line was created.
        igual->linea.importe = redondear2(igual->linea.cantidad * igual->linea.precio_unitario);
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, TITULO, QStringLiteral("No se pudo buscar el artículo"), e);
        return false;
    }
    prueba_codigo->clear();
    prueba_cantidad->setText(QStringLiteral("1"));
    prueba_codigo->setFocus();
    mostrar_prueba();
    return true;
}

void PromocionFormWindow::vaciar_prueba() {
    prueba_.clear();
    mostrar_prueba();
}

// The trial applies the promotion as the fields have it, as if it ran today: its days, dates
// and switch are for the counter.
void PromocionFormWindow::mostrar_prueba() {
    // The error is filled but not shown: while a figure is missing or half typed, the trial simply
    // lists the articles without savings.
    ErrorValidacion error;
    std::optional<Promocion> p = leer(error);
    std::vector<LineaPromocionable> lineas;
    for (const LineaPrueba& l : prueba_) lineas.push_back(l.linea);
    AhorrosCarrito ahorros;
    // One empty entry per line, so the table loop can index por_linea even when no promotion is
    // applied.
    ahorros.por_linea.resize(lineas.size());
    QString nota;
    // A percentage above 100 is not tried; the cart then shows no saving.
    const bool con_sentido = p && p->porcentaje <= 100;
    if (con_sentido && p->medio_id) {
        // What it takes off when all of it is paid that way.
        long long total = 0;
        for (const LineaPromocionable& l : lineas)
            if (cubre(*p, l)) total += en_centavos(l.importe);
        ahorros.total = recargo_de_parte({de_centavos(total), p->porcentaje});
        nota = QStringLiteral(" (pagando todo con %1)").arg(medio_combo->currentText());
    } else if (con_sentido) {
        // These changes touch only the local copy that leer returned, not the fields. A promotion
        // not saved yet has id 0, so the trial gives it one.
        p->id = 1;
        p->activa = true;
        // Bits 0 to 6 set, that is all seven days, so today's weekday does not matter.
        p->dias = 0x7F;
        p->desde.reset();
        p->hasta.reset();
        ahorros = aplicar_promociones(lineas, {*p}, QDate::currentDate());
    }
    prueba_tabla->setRowCount(static_cast<int>(prueba_.size()));
    for (size_t i = 0; i < prueba_.size(); ++i) {
        const LineaPromocionable& l = prueba_[i].linea;
        double ahorro = 0;
        // A line's saving may come in several parts; the column shows their sum, and stays blank
        // when it is zero.
        for (const AhorroPromocion& a : ahorros.por_linea[i]) ahorro += a.ahorro;
        const int fila = static_cast<int>(i);
        prueba_tabla->setItem(fila, 0, new QTableWidgetItem(prueba_[i].descripcion));
        prueba_tabla->setItem(fila, 1, new QTableWidgetItem(fmt_cantidad(l.cantidad)));
        prueba_tabla->setItem(fila, 2, new QTableWidgetItem(fmt_moneda(l.importe)));
        prueba_tabla->setItem(fila, 3,
                              new QTableWidgetItem(ahorro > 0 ? QStringLiteral("- ") + fmt_moneda(ahorro) : QString()));
        for (int c = 1; c < 4; ++c) prueba_tabla->item(fila, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    prueba_total->setText(QStringLiteral("Ahorro: %1%2").arg(fmt_moneda(ahorros.total), nota));
}

// Turns the fields into a promotion, or returns nothing and fills error with the title, the
// message and the field to go to. It stops only at figures and dates it cannot read; other rules,
// such as those on the name, come back from guardar_promocion as a DatoRechazado.
std::optional<Promocion> PromocionFormWindow::leer(ErrorValidacion& error) const {
    Promocion p = original_;
    // 0 stands for a promotion that has no id yet.
    p.id = item_id_.value_or(0);
    p.nombre = nombre_entry->text().trimmed();
    p.tipo = tipo_promocion_de_clave(tipo_combo->currentData().toString()).value_or(TipoPromocion::porcentaje);
    p.alcance = alcance_de_clave(alcance_combo->currentData().toString()).value_or(AlcancePromocion::articulos);
    // Figures the type does not use are stored as 0, whatever their disabled boxes still show.
    p.cantidad = p.tipo == TipoPromocion::porcentaje ? 0 : cantidad_spin->value();
    p.paga = p.tipo == TipoPromocion::lleva_paga ? paga_spin->value() : 0;
    p.porcentaje = 0;
    p.precio = 0;
    // Only an enabled field is required, so a blank percentage does not block a type that has no
    // use for it, and text left over from another type is ignored.
    if (porcentaje_entry->isEnabled()) {
        const auto pct = parse_decimal_tipeado(porcentaje_entry->text());
        if (!pct) {
            error = {TITULO, QStringLiteral("Escribí el porcentaje de descuento (por ejemplo 50)."), porcentaje_entry};
            return std::nullopt;
        }
        p.porcentaje = *pct;
    }
    if (precio_entry->isEnabled()) {
        const auto precio = parse_decimal_tipeado(precio_entry->text());
        if (!precio) {
            error = {TITULO, QStringLiteral("Escribí el precio por unidad."), precio_entry};
            return std::nullopt;
        }
        p.precio = *precio;
    }
    p.departamento_id.reset();
    p.proveedor_id.reset();
    // The index is -1 when the combo has no entries; the id then stays empty instead of becoming
    // 0.
    if (departamento_combo->currentIndex() >= 0) p.departamento_id = departamento_combo->currentData().toInt();
    if (proveedor_combo->currentIndex() >= 0) p.proveedor_id = proveedor_combo->currentData().toInt();
    p.articulos.clear();
    for (int i = 0; i < articulos_lista->count(); ++i)
        p.articulos.push_back(articulos_lista->item(i)->data(Qt::UserRole).toInt());
    p.medio_id.reset();
    if (medio_combo->currentData().isValid()) p.medio_id = medio_combo->currentData().toInt();
    // Built from nothing on each read: Lun, Mié and Vie checked give 1 + 4 + 16 = 21, and no day
    // checked gives 0.
    p.dias = 0;
    for (int i = 0; i < 7; ++i)
        if (dias_check[i]->isChecked()) p.dias |= 1u << i;
    if (!leer_fecha(desde_entry, p.desde)) {
        error = {TITULO,
                 QStringLiteral("La fecha «desde» no es una fecha válida: escribila como dd/mm/aaaa, o dejala vacía."),
                 desde_entry};
        return std::nullopt;
    }
    if (!leer_fecha(hasta_entry, p.hasta)) {
        error = {TITULO,
                 QStringLiteral("La fecha «hasta» no es una fecha válida: escribila como dd/mm/aaaa, o dejala vacía."),
                 hasta_entry};
        return std::nullopt;
    }
    p.combinable = combinable_check->isChecked();
    p.activa = activa_check->isChecked();
    // Only what the scope uses counts.
    if (p.alcance != AlcancePromocion::departamento) p.departamento_id.reset();
    // Only the result is trimmed. The combos and the list keep their contents, so going back to
    // the earlier scope in the same form brings the choice back.
    if (p.alcance != AlcancePromocion::proveedor) p.proveedor_id.reset();
    if (p.alcance != AlcancePromocion::articulos) p.articulos.clear();
    return p;
}

// Runs the same reading that guardar uses and passes on its error, so a form accepted here is also
// readable there. It does not touch the database.
std::optional<ErrorValidacion> PromocionFormWindow::validar() {
    ErrorValidacion error;
    if (!leer(error)) return error;
    return std::nullopt;
}

// Reads the fields again and saves. An unreadable form gives false with no message of its own,
// since validar returns that message. Any failure while saving is reported and gives false.
bool PromocionFormWindow::guardar() {
    ErrorValidacion error;
    const auto p = leer(error);
    if (!p) return false;
    try {
        guardar_promocion(ctx_.db, *p);
    } catch (const DatoRechazado& e) {
        ctx_.prompts.warning(this, e.titulo(), QString::fromUtf8(e.what()));
        // The rejection names the field at fault by key, and the chain below turns it into the
        // widget that gets the focus. \"articulos\" leads to the code field and \"dias\" to the
        // first day; a key not in the chain ends at the type combo, so a new key needs its own
        // branch to be led elsewhere.
        const QString& c = e.clave();
        QWidget* campo = c == QLatin1String("nombre")         ? static_cast<QWidget*>(nombre_entry)
                         : c == QLatin1String("cantidad")     ? static_cast<QWidget*>(cantidad_spin)
                         : c == QLatin1String("porcentaje")   ? static_cast<QWidget*>(porcentaje_entry)
                         : c == QLatin1String("precio")       ? static_cast<QWidget*>(precio_entry)
                         : c == QLatin1String("articulos")    ? static_cast<QWidget*>(articulo_entry)
                         : c == QLatin1String("departamento") ? static_cast<QWidget*>(departamento_combo)
                         : c == QLatin1String("proveedor")    ? static_cast<QWidget*>(proveedor_combo)
                         : c == QLatin1String("dias")         ? static_cast<QWidget*>(dias_check[0])
                         : c == QLatin1String("hasta")        ? static_cast<QWidget*>(hasta_entry)
                         : c == QLatin1String("alcance")      ? static_cast<QWidget*>(alcance_combo)
                                                              : static_cast<QWidget*>(tipo_combo);
        campo->setFocus();
        return false;
    } catch (const std::exception& e) {
        informar_error(ctx_.prompts, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar la promoción"),
                       e);
        return false;
    }
    return true;
}

QString PromocionFormWindow::mensaje_guardado() const { return QStringLiteral("Promoción guardada."); }

}  // namespace pos
