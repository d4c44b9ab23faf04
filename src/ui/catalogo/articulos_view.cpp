/*
 * Builds the article screens: a searchable list with prices and stock, a form that creates or
 * edits one article, and a window that changes prices by a percentage. In the form, validar turns
 * the fields into leido_ and guardar completes that value from the combos and stores it, so
 * validar has to run first. Deleting, saving and the bulk change follow one path: autorizar, then
 * the database call under an Ocupado and a ConAprobacion, with a message box and a false result
 * when it fails. After a bulk change the actualizado signal makes the list reload.
 */
#include "ui/catalogo/articulos_view.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "core/catalogo/departamentos.h"
#include "core/fiscal/comprobante_fiscal.h"
#include "core/personas/proveedores.h"
#include "ui/comun/autorizacion.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pos {

namespace {

// The usual rate first: most of a grocery's articles carry 21 %.
std::vector<fiscal::Alicuota> opciones_iva() {
    std::vector<fiscal::Alicuota> lista = fiscal::alicuotas();
    // The comparison of two booleans puts the default rate ahead of the others, and the stable
    // sort keeps those in their given order. With 21 as the default, 10.5, 21, 27 becomes 21,
    // 10.5, 27. Only this local list is reordered.
    std::stable_sort(lista.begin(), lista.end(), [](const fiscal::Alicuota& a, const fiscal::Alicuota& b) {
        return (a.tasa == fiscal::IVA_POR_DEFECTO) > (b.tasa == fiscal::IVA_POR_DEFECTO);
    });
    return lista;
}

}  // namespace

namespace {

// Technical detail of a failure, for the log; the user sees a short Spanish box.
void log_articulos(const QString& donde, const std::exception& e) {
    // Both texts go through a single arg call, so a percent sign inside the exception's message is
    // not taken for a placeholder.
    log_line(QStringLiteral("[articulos] %1: %2").arg(donde, QString::fromUtf8(e.what())));
}

QLineEdit* campo_numerico(QWidget*) {
    auto* e = new QLineEdit;
    filtrar_decimal(e);
    return e;
}

}  // namespace

// ---------------------------------------------------------------- shared routines

void _refocus(QWidget* campo) {
    if (!campo) return;
    QPointer<QWidget> c(campo);
    // The focus moves from the event loop, 10 ms later, once the handler that asked for it has had
    // the chance to return. The field is also the timer's context object, so destroying it first
    // cancels the call and the lambda never touches a dead widget.
    QTimer::singleShot(10, campo, [c] {
        if (c) c->setFocus();
    });
}

void _set_busy(QWidget* ventana, QPushButton* boton, bool ocupado) {
    if (ventana) {
        if (ocupado) ventana->setCursor(Qt::WaitCursor);
        else ventana->unsetCursor();
    }
    if (boton) boton->setEnabled(!ocupado);
    // repaint draws at once. A plain update would wait for the event loop, which stays blocked
    // while the database call that follows is running, and the window would not show its new state
    // in time. Either pointer may be null, and that half is then skipped.
    if (ventana) ventana->repaint();
}

// ---------------------------------------------------------------- article list

ArticulosManagerWindow::ArticulosManagerWindow(QWidget* parent, const Contexto& ctx,
                                               std::function<QWidget*(QWidget*)> abrir_etiquetas)
    : ListaConFormulario(
          parent, ctx,
          {QStringLiteral("Gestión de Artículos - Administración de Inventario"),
           QStringLiteral("G E S T I Ó N   D E   A R T Í C U L O S"), QStringLiteral("Nuevo Artículo"),
           QStringLiteral("Editar Artículo"), QStringLiteral("Eliminar"),
           QStringLiteral("Buscar por Cód. Barras, Código Interno o Descripción:"), 1000, 600},
          {.seleccion = QStringLiteral("Selección requerida"),
           .editar = QStringLiteral("Por favor, seleccione el artículo que desea editar."),
           .eliminar = QStringLiteral("Por favor, seleccione el artículo que desea eliminar."),
           .confirmar = QStringLiteral("Confirmar Eliminación"),
           .eliminado = QStringLiteral("Artículo Eliminado"),
           .eliminado_texto = QStringLiteral("El artículo se eliminó correctamente."),
           .error_carga = {}},  // error_al_cargar says it its own way
          {{QStringLiteral("Código Barras"), [](const ArticuloLista& a) { return a.codigo_barras; }, Qt::AlignLeft,
            120},
           {QStringLiteral("Cód. Interno"), [](const ArticuloLista& a) { return a.codigo; }, Qt::AlignLeft, 90},
           {QStringLiteral("Descripción"), [](const ArticuloLista& a) { return a.descripcion; }, Qt::AlignLeft, 220,
            true},
           {QStringLiteral("Departamento"),
            [](const ArticuloLista& a) {
                return a.departamento.isEmpty() ? QStringLiteral("Sin Departamento") : a.departamento;
            },
            Qt::AlignLeft, 110},
           {QStringLiteral("P. Unitario"),
            [simbolo = ctx.simbolo()](const ArticuloLista& a) { return fmt_moneda(a.precio_unitario, simbolo); },
            Qt::AlignRight, 100},
           {QStringLiteral("Stock Actual"), [](const ArticuloLista& a) { return _fmt_num(a.stock); }, Qt::AlignHCenter,
            90},
           {QStringLiteral("Stock Mín."), [](const ArticuloLista& a) { return _fmt_num(a.stock_minimo); },
            Qt::AlignHCenter, 90}}),
      abrir_etiquetas_(std::move(abrir_etiquetas)) {
    setMinimumSize(900, 500);
    const QColor fondo_bajo(QStringLiteral("#FEE2E2"));
    const QColor texto_bajo(QStringLiteral("#991B1B"));
    // Both lambdas ask stock_bajo, so background and text change together on a row that is low on
    // stock. Other rows get an invalid QColor, meaning no colour of their own. The colours are
    // captured by value because the model keeps the lambdas after this constructor has returned.
    modelo->color_fondo = [fondo_bajo](const ArticuloLista& a) { return a.stock_bajo() ? fondo_bajo : QColor(); };
    modelo->color_texto = [texto_bajo](const ArticuloLista& a) { return a.stock_bajo() ? texto_bajo : QColor(); };
    lista->header()->setMinimumSectionSize(70);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Under New / Edit / Delete, before the stretch that closes the column.
    eliminar_button = qobject_cast<QPushButton*>(botonera()->itemAt(2)->widget());
    precios_button = boton(QStringLiteral("Precios Masivos"), QStringLiteral("control"));
    etiquetas_button = boton(QStringLiteral("Imprimir Etiquetas"), QStringLiteral("control"));
    // Each insertion takes the next position: the spacing goes to 3, the heading to 4, the price
    // button to 5 and the label button to 6. The stretch that was at 3 is pushed down to 7, so the
    // new buttons stay next to the old ones.
    int i = 3;
    botonera()->insertSpacing(i++, 30);
    botonera()->insertWidget(
        i++, etiqueta(QStringLiteral("Operaciones Masivas"), fuente(10, true), ctx.color("primary").name()));
    botonera()->insertWidget(i++, precios_button);
    botonera()->insertWidget(i++, etiquetas_button);
    connect(precios_button, &QPushButton::clicked, this, &ArticulosManagerWindow::open_bulk_price_form);
    connect(etiquetas_button, &QPushButton::clicked, this, &ArticulosManagerWindow::open_etiquetas);

    // A cashier looks prices up here; what would write says beforehand who must approve it.
    if (pide_aprobacion(ctx_, Accion::editar_articulos)) {
        auto* aviso = etiqueta(QStringLiteral("Sólo consulta: guardar, borrar, cambiar precios, importar o imprimir "
                                              "etiquetas pide la autorización de un supervisor."),
                               fuente(9), ctx.color("danger").name());
        aviso->setObjectName(QStringLiteral("aviso_solo_consulta"));
        aviso->setWordWrap(true);
        // Added at the end instead of inserted, so it lands below the stretch, at the foot of the
        // column.
        botonera()->addWidget(aviso);
    }
    load_data();
    busqueda->setFocus();
}

std::vector<ArticuloLista> ArticulosManagerWindow::leer_filas() { return catalogo_.buscar(ctx_.db, filtro()); }

void ArticulosManagerWindow::error_al_cargar(const std::exception& e) {
    log_articulos(QStringLiteral("cargar la lista"), e);
    ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                       QStringLiteral("No se pudieron cargar los artículos. Intente nuevamente."));
}

FormWindow* ArticulosManagerWindow::crear_form(std::optional<int> id) { return new ArticuloFormWindow(this, ctx_, id); }

QString ArticulosManagerWindow::pregunta_eliminar(const ArticuloLista& articulo) const {
    return QStringLiteral(
               "¿Está seguro de que desea eliminar el artículo '%1'?\n\nEsta acción "
               "no se puede deshacer.")
        .arg(articulo.descripcion);
}

bool ArticulosManagerWindow::eliminar(const ArticuloLista& articulo) {
    // Requested before the busy state begins, so the window is not shown as busy while somebody
    // types an approval. An empty result means it was not given, and nothing has been touched yet.
    const auto autorizacion = autorizar(ctx_, this, Accion::editar_articulos);
    if (!autorizacion) return false;
    Ocupado ocupado(this, eliminar_button);
    try {
        // Declared inside the try block so that it lives for this one deletion and is destroyed on
        // leaving the block, also when eliminar_articulo throws.
        const ConAprobacion aprobacion(ctx_.db, autorizacion->aprobo_id, autorizacion->aprobo);
        eliminar_articulo(ctx_.db, articulo.id);
    } catch (const Rechazo& r) {
        // A Rechazo brings its own title and text for the user, so it is shown as it is and not
        // logged. It has to be caught ahead of the general handler, which would replace that
        // explanation with a database message.
        ctx_.prompts.error(this, r.titulo(), QString::fromUtf8(r.what()));
        return false;
    } catch (const std::exception& e) {
        log_articulos(QStringLiteral("eliminar"), e);
        ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                           QStringLiteral("No se pudo eliminar el artículo. Intente nuevamente."));
        return false;
    }
    return true;
}

QWidget* ArticulosManagerWindow::open_bulk_price_form() {
    auto* w = new ActualizarPrecioMasivoWindow(this, ctx_);
    // The signal comes only after prices were really changed, so closing the window without
    // applying anything costs no reload.
    connect(w, &ActualizarPrecioMasivoWindow::actualizado, this, &ArticulosManagerWindow::load_data);
    w->show();
    return w;
}

QWidget* ArticulosManagerWindow::open_etiquetas() {
    // The callback is tested first, so no approval is requested when there is nothing to open.
    // Here the approval only opens the window: its result is not kept or handed to the callback. A
    // null return covers both the missing callback and the refusal.
    if (!abrir_etiquetas_ || !autorizar(ctx_, this, Accion::editar_articulos)) return nullptr;
    return abrir_etiquetas_(this);
}

// ---------------------------------------------------------------- article form

ArticuloFormWindow::ArticuloFormWindow(QWidget* parent, const Contexto& ctx, std::optional<int> item_id)
    : FormWindow(parent, ctx, item_id, QStringLiteral("Nuevo Artículo"), QStringLiteral("Editar Artículo"), 540, 560) {
    codigo_barras_entry = new QLineEdit;
    ean_button = boton(QStringLiteral("Auto EAN-13"), QStringLiteral("control"));
    auto* fila_barras = new QWidget;
    auto* h = new QHBoxLayout(fila_barras);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(codigo_barras_entry, 1);
    h->addWidget(ean_button);
    connect(ean_button, &QPushButton::clicked, this, &ArticuloFormWindow::generate_ean13);

    codigo_entry = new QLineEdit;
    descripcion_entry = new QLineEdit;
    departamento_combo = new QComboBox;
    costo_entry = campo_numerico(this);
    precio_entry = campo_numerico(this);
    lista2_entry = campo_numerico(this);
    lista3_entry = campo_numerico(this);
    proveedor_combo = new QComboBox;
    iva_combo = new QComboBox;
    iva_combo->setObjectName(QStringLiteral("iva_combo"));
    // The label is written with Argentine decimals, so 10.5 reads "10,5 %", while the item data
    // keeps the plain number. findData searches that number and guardar reads it back, so the
    // label can change without affecting what is stored.
    for (const fiscal::Alicuota& a : opciones_iva())
        iva_combo->addItem(QLocale(QLocale::Spanish, QLocale::Argentina).toString(a.tasa) + QStringLiteral(" %"),
                           a.tasa);
    iva_combo->setCurrentIndex(iva_combo->findData(fiscal::IVA_POR_DEFECTO));
    stock_entry = campo_numerico(this);
    stock_minimo_entry = campo_numerico(this);
    vencimiento_entry = new QLineEdit;

    agregar_campo(QStringLiteral("Código de Barras:"), fila_barras);
    agregar_campo(QStringLiteral("Código Interno:"), codigo_entry);
    agregar_campo(QStringLiteral("Descripción / Nombre:"), descripcion_entry);
    agregar_campo(QStringLiteral("Departamento:"), departamento_combo);
    agregar_campo(QStringLiteral("Precio de Costo:"), costo_entry);
    agregar_campo(QStringLiteral("Precio Venta:"), precio_entry);
    agregar_campo(QStringLiteral("IVA incluido:"), iva_combo);
    agregar_campo(QStringLiteral("P. Lista 2 (0=usa Venta):"), lista2_entry);
    agregar_campo(QStringLiteral("P. Lista 3 (0=usa Venta):"), lista3_entry);
    agregar_campo(QStringLiteral("Proveedor:"), proveedor_combo);
    agregar_campo(QStringLiteral("Stock Actual:"), stock_entry);
    agregar_campo(QStringLiteral("Stock Mín. (Alerta):"), stock_minimo_entry);
    agregar_campo(QStringLiteral("Vencimiento (AAAA-MM-DD):"), vencimiento_entry);
    grilla()->setVerticalSpacing(12);
    for (QLineEdit* e : {codigo_barras_entry, codigo_entry, descripcion_entry, costo_entry, precio_entry, lista2_entry,
                         lista3_entry, stock_entry, stock_minimo_entry, vencimiento_entry}) {
        e->setFont(fuente(11));
    }
    codigo_barras_entry->setFont(fuente(11, false, true));
    // The sale price is left out of this list on purpose of the loop's field set: a new article
    // opens with that field empty, while the cost, the other two price lists and the stock figures
    // start at zero.
    for (QLineEdit* e : {costo_entry, lista2_entry, lista3_entry, stock_entry, stock_minimo_entry})
        e->setText(QStringLiteral("0"));
    // The tab order follows the grid, with the code button right after its field.
    setTabOrder(codigo_barras_entry, ean_button);
    setTabOrder(ean_button, codigo_entry);

    // The combos must be filled before load_item_data, which selects the article's department and
    // supplier by searching for their ids among the entries. In an empty combo findData would find
    // neither.
    load_departments();
    load_proveedores();
    if (item_id_) load_item_data();
    codigo_barras_entry->setFocus();
}

void ArticuloFormWindow::load_departments() {
    departamento_combo->clear();
    // This entry has no item data, so currentData gives an invalid QVariant for it. That is how
    // guardar tells "no department" from a real id; "Sin Proveedor" works the same way. It is
    // added outside the try block, so it is there even if the query fails.
    departamento_combo->addItem(QStringLiteral("Sin Departamento"));
    try {
        for (const Departamento& d : listar_departamentos_por_nombre(ctx_.db))
            departamento_combo->addItem(d.nombre, d.id);
    } catch (const std::exception& e) {
        log_articulos(QStringLiteral("cargar departamentos"), e);
        ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                           QStringLiteral("No se pudieron cargar los departamentos."));
    }
}

void ArticuloFormWindow::load_proveedores() {
    proveedor_combo->clear();
    proveedor_combo->addItem(QStringLiteral("Sin Proveedor"));
    try {
        // Each entry keeps its own id, so two suppliers with one name stay apart.
        for (const Proveedor& p : listar_proveedores(ctx_.db)) proveedor_combo->addItem(p.nombre, p.id);
    } catch (const std::exception& e) {
        log_articulos(QStringLiteral("cargar proveedores"), e);
    }
}

void ArticuloFormWindow::load_item_data() {
    std::optional<Articulo> a;
    try {
        a = obtener_articulo(ctx_.db, *item_id_);
    } catch (const std::exception& e) {
        log_articulos(QStringLiteral("leer el artículo"), e);
        ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                           QStringLiteral("No se pudieron recuperar los datos del artículo."));
        // The read failed, so the fields still hold the defaults of a new article and not the
        // stored values. The flag records that for whoever opened the form.
        cargado_ok = false;
        return;
    }
    if (!a) return;
    codigo_barras_entry->setText(a->codigo_barras);
    codigo_entry->setText(a->codigo);
    descripcion_entry->setText(a->descripcion);
    // Stored values exactly as they are (12.345 from a supplier's list, 9.745 kg of cheese):
    // saving what is shown writes back the same numbers.
    costo_entry->setText(fmt_exacto(a->precio_costo, 2));
    precio_entry->setText(fmt_exacto(a->precio_unitario, 2));
    lista2_entry->setText(fmt_exacto(a->precio_lista2, 2));
    lista3_entry->setText(fmt_exacto(a->precio_lista3, 2));
    stock_entry->setText(fmt_exacto(a->stock, 0));
    stock_minimo_entry->setText(fmt_exacto(a->stock_minimo, 0));
    vencimiento_entry->setText(a->fecha_vencimiento);
    if (const int i = iva_combo->findData(a->iva); i >= 0) iva_combo->setCurrentIndex(i);
    if (a->departamento_id) {
        // The selection goes by id and not by name, which also works for entries that share a
        // name.
        const int i = departamento_combo->findData(*a->departamento_id);
        departamento_combo->setCurrentIndex(i >= 0 ? i : 0);
    }
    if (a->proveedor_id) {
        const int i = proveedor_combo->findData(*a->proveedor_id);
        proveedor_combo->setCurrentIndex(i >= 0 ? i : 0);
    }
}

void ArticuloFormWindow::generate_ean13() {
    try {
        const QString codigo = generar_ean13(ctx_.db, item_id_);
        // The new code replaces whatever was in the field and from then on is treated like typed
        // text: the user can still change it, and validar reads it with the rest.
        codigo_barras_entry->setText(codigo);
        _refocus(codigo_barras_entry);
    } catch (const std::exception& e) {
        log_articulos(QStringLiteral("generar código de barras"), e);
        ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                           QStringLiteral("No se pudo generar el código de barras."));
    }
}

QWidget* ArticuloFormWindow::campo(CampoArticulo c) const {
    // Turns the field named by a reading error into its widget, so leer_articulo needs to know
    // nothing about the form. The switch has no default; a new CampoArticulo value needs a case
    // here, or validar would report its error with a null widget.
    switch (c) {
    case CampoArticulo::codigo_barras:
        return codigo_barras_entry;
    case CampoArticulo::codigo:
        return codigo_entry;
    case CampoArticulo::descripcion:
        return descripcion_entry;
    case CampoArticulo::precio_costo:
        return costo_entry;
    case CampoArticulo::precio_unitario:
        return precio_entry;
    case CampoArticulo::precio_lista2:
        return lista2_entry;
    case CampoArticulo::precio_lista3:
        return lista3_entry;
    case CampoArticulo::stock:
        return stock_entry;
    case CampoArticulo::stock_minimo:
        return stock_minimo_entry;
    case CampoArticulo::fecha_vencimiento:
        return vencimiento_entry;
    }
    return nullptr;
}

std::optional<ErrorValidacion> ArticuloFormWindow::validar() {
    // The texts are passed by position and are all strings, so the compiler would not notice two
    // of them swapped. Their order must match the members of the structure that leer_articulo
    // takes.
    const LecturaArticulo r =
        leer_articulo({codigo_barras_entry->text(), codigo_entry->text(), descripcion_entry->text(),
                       costo_entry->text(), precio_entry->text(), lista2_entry->text(), lista3_entry->text(),
                       stock_entry->text(), stock_minimo_entry->text(), vencimiento_entry->text()});
    if (r.falta) return ErrorValidacion{QStringLiteral("Error de Validación"), r.falta->texto, campo(r.falta->campo)};
    // Set only when the reading found nothing wrong, so a failed check does not overwrite the
    // value from an earlier good one.
    leido_ = r.articulo;
    return std::nullopt;
}

bool ArticuloFormWindow::guardar() {
    Articulo a = leido_;
    // The id decides between the two uses of the form: it is empty for a new article and set for
    // one being edited. leido_ is built from the text fields alone, so the id, department,
    // supplier and VAT rate are filled in on this copy.
    a.id = item_id_;
    const QVariant dep = departamento_combo->currentData();
    if (dep.isValid()) a.departamento_id = dep.toInt();
    const QVariant prov = proveedor_combo->currentData();
    if (prov.isValid()) a.proveedor_id = prov.toInt();
    a.iva = iva_combo->currentData().toDouble();

    // Reached with the article fully assembled, but before anything is written. Without approval
    // the method returns false and the fields keep what was typed.
    const auto autorizacion = autorizar(ctx_, this, Accion::editar_articulos);
    if (!autorizacion) return false;
    Ocupado ocupado(this, guardar_button);
    try {
        const ConAprobacion aprobacion(ctx_.db, autorizacion->aprobo_id, autorizacion->aprobo);
        guardar_articulo(ctx_.db, a);
        return true;
    } catch (const DatoDuplicado& e) {
        log_articulos(QStringLiteral("guardar"), e);
        // campo tells which unique value clashed, so the message can name it and the focus can
        // return to the right field. Any other name gets the general text and no change of focus.
        // The duplicate handler stands before the one for DbError because the first handler that
        // matches is the one that runs.
        if (e.campo() == QLatin1String("codigo_barras")) {
            ctx_.prompts.error(this, QStringLiteral("Código de barras duplicado"),
                               QStringLiteral("El código de barras ya está registrado en otro artículo."));
            _refocus(codigo_barras_entry);
        } else if (e.campo() == QLatin1String("codigo")) {
            ctx_.prompts.error(this, QStringLiteral("Código interno duplicado"),
                               QStringLiteral("El código interno ya está registrado en otro artículo."));
            _refocus(codigo_entry);
        } else {
            ctx_.prompts.error(this, QStringLiteral("Dato duplicado"),
                               QStringLiteral("Ya existe un artículo con esos datos únicos."));
        }
        return false;
    } catch (const DbError& e) {
        log_articulos(QStringLiteral("guardar"), e);
        ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                           QStringLiteral("No se pudo guardar el artículo. Intente nuevamente."));
        return false;
    } catch (const Rechazo& r) {
        ctx_.prompts.error(this, r.titulo(), QString::fromUtf8(r.what()));
        return false;
    } catch (const std::exception& e) {
        log_articulos(QStringLiteral("guardar"), e);
        ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                           QStringLiteral("No se pudo guardar el artículo. Intente nuevamente."));
        return false;
    }
}

QString ArticuloFormWindow::mensaje_guardado() const { return QStringLiteral("El artículo se guardó correctamente."); }

// ---------------------------------------------------------------- bulk price change

ActualizarPrecioMasivoWindow::ActualizarPrecioMasivoWindow(QWidget* parent, const Contexto& ctx) : ctx_(ctx) {
    preparar_ventana_hija(this, parent, QStringLiteral("Actualizar Precios Masivamente"), 460, 280);
    setFixedSize(460, 280);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 15, 20, 15);
    v->addWidget(etiqueta(QStringLiteral("ACTUALIZAR PRECIOS EN LOTE"), fuente(12, true), ctx.color("primary").name()));
    auto* g = new QGridLayout;
    g->setVerticalSpacing(12);
    departamento_combo = new QComboBox;
    operacion_combo = new QComboBox;
    // The order matters: apply_update takes index 1 as a reduction and does not look at the text.
    operacion_combo->addItems({QStringLiteral("Aumentar"), QStringLiteral("Reducir")});
    porcentaje_entry = new QLineEdit;
    porcentaje_entry->setFont(fuente(11, true));
    filtrar_decimal(porcentaje_entry);
    porcentaje_entry->setFixedWidth(ancho_caracteres(porcentaje_entry, 15));
    const std::pair<const char*, QWidget*> filas[] = {
        {"Departamento:", departamento_combo}, {"Operación:", operacion_combo}, {"Porcentaje (%):", porcentaje_entry}};
    int fila = 0;
    for (const auto& [rotulo, w] : filas) {
        g->addWidget(etiqueta(QString::fromUtf8(rotulo), fuente(10, true)), fila, 0);
        // The row number advances only in this second call, so the label added just before and its
        // field share a row.
        g->addWidget(w, fila++, 1, Qt::AlignLeft);
    }
    departamento_combo->setMinimumWidth(240);
    operacion_combo->setMinimumWidth(140);
    v->addLayout(g);
    v->addStretch();
    auto* botones = new QHBoxLayout;
    volver_button = boton(QStringLiteral("Volver [Esc]"), QStringLiteral("danger"));
    aplicar_button = boton(QStringLiteral("Aplicar Cambio"));
    botones->addWidget(volver_button);
    botones->addStretch();
    botones->addWidget(aplicar_button);
    v->addLayout(botones);
    connect(volver_button, &QPushButton::clicked, this, &QWidget::close);
    connect(aplicar_button, &QPushButton::clicked, this, &ActualizarPrecioMasivoWindow::apply_update);
    al_presionar_enter(porcentaje_entry, [this] { apply_update(); });

    load_departments();
    porcentaje_entry->setFocus();
}

void ActualizarPrecioMasivoWindow::load_departments() {
    departamento_combo->clear();
    departamento_combo->addItem(QString::fromUtf8(TODOS_LOS_DEPARTAMENTOS));
    try {
        // Only names are kept here, without ids. apply_update looks the id up when the change is
        // applied, which is how it notices a department that disappeared while the window was
        // open.
        for (const Departamento& d : listar_departamentos_por_nombre(ctx_.db)) departamento_combo->addItem(d.nombre);
    } catch (const std::exception& e) {
        log_articulos(QStringLiteral("cargar departamentos"), e);
        ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                           QStringLiteral("No se pudieron cargar los departamentos."));
    }
}

bool ActualizarPrecioMasivoWindow::apply_update() {
    const QString texto = porcentaje_entry->text().trimmed();
    if (texto.isEmpty()) {
        ctx_.prompts.error(this, QStringLiteral("Falta porcentaje"),
                           QStringLiteral("Por favor, ingrese el porcentaje a aplicar."));
        _refocus(porcentaje_entry);
        return false;
    }
    const bool reducir = operacion_combo->currentIndex() == 1;
    const auto porcentaje = parse_decimal_tipeado(texto);
    // Written as a negated comparison so that a NaN is refused too: every comparison with NaN is
    // false, while a test for "zero or less" would let it through.
    if (!porcentaje || !(*porcentaje > 0)) {
        ctx_.prompts.error(this, QStringLiteral("Error de Porcentaje"),
                           QStringLiteral("El porcentaje debe ser un número mayor a cero."));
        _refocus(porcentaje_entry);
        return false;
    }
    // A 100 % reduction would leave every price at zero, which nothing can sell.
    if (reducir && *porcentaje >= 100) {
        ctx_.prompts.error(
            this, QStringLiteral("Error de Porcentaje"),
            QStringLiteral("No puede reducir un porcentaje de 100% o más: los precios quedarían en cero."));
        _refocus(porcentaje_entry);
        return false;
    }

    const QString departamento = departamento_combo->currentText();
    // Empty stands for the whole shop, so it may stay empty only when that entry was chosen. A
    // named department must either yield an id or end the method.
    std::optional<int> departamento_id;
    if (!departamento.isEmpty() && departamento != QString::fromUtf8(TODOS_LOS_DEPARTAMENTOS)) {
        try {
            departamento_id = id_departamento_por_nombre(ctx_.db, departamento);
        } catch (const std::exception& e) {
            log_articulos(QStringLiteral("buscar departamento"), e);
            ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                               QStringLiteral("No se pudo recuperar el departamento."));
            return false;
        }
        // Renamed or deleted since the list was read: never widen the change to the whole shop.
        if (!departamento_id) {
            ctx_.prompts.error(
                this, QStringLiteral("Departamento inexistente"),
                QStringLiteral("El departamento '%1' ya no existe. No se modificó ningún precio.").arg(departamento));
            // Rebuilding the list removes the outdated name and moves the selection back to the
            // first entry, which is the whole shop. That is why this attempt ends here and does
            // not go on with the new selection.
            load_departments();
            return false;
        }
    }

    const QString alcance = departamento_id ? QStringLiteral("los artículos del departamento '%1'").arg(departamento)
                                            : QStringLiteral("todos los artículos registrados");
    // The question spells out direction, percentage and scope, the last chance to notice a wrong
    // department. The default answer is no, so pressing Enter out of habit changes nothing.
    if (!ctx_.prompts.ask_yes_no(
            this, QStringLiteral("Confirmar Cambio Masivo de Precios"),
            QStringLiteral("¿Está seguro de que desea %1 un %2% los precios de %3?\n\nEsta "
                           "operación modifica la base de datos de forma irreversible.")
                .arg(reducir ? QStringLiteral("reducir") : QStringLiteral("aumentar"), _fmt_num(*porcentaje), alcance),
            Prompts::Defecto::no)) {
        return false;
    }

    // 15 % gives 1.15 when raising and 0.85 when reducing. The two do not cancel out: raising by
    // 10 % and then reducing by 10 % gives 1.1 * 0.9 = 0.99, not 1.
    const double factor = reducir ? 1.0 - *porcentaje / 100.0 : 1.0 + *porcentaje / 100.0;
    const auto autorizacion = autorizar(ctx_, this, Accion::editar_articulos);
    if (!autorizacion) return false;
    int cambiados = 0;
    {
        // The inner braces end this object's life before the success box opens, so the window is
        // no longer marked busy while the user reads the result.
        Ocupado ocupado(this, aplicar_button);
        try {
            const ConAprobacion aprobacion(ctx_.db, autorizacion->aprobo_id, autorizacion->aprobo);
            cambiados = actualizar_precios_masivo(ctx_.db, factor, departamento_id);
        } catch (const Rechazo& r) {
            ctx_.prompts.error(this, r.titulo(), QString::fromUtf8(r.what()));
            return false;
        } catch (const std::exception& e) {
            log_articulos(QStringLiteral("actualizar precios"), e);
            ctx_.prompts.error(this, QStringLiteral("Error de actualización"),
                               QStringLiteral("No se pudieron actualizar los precios. Intente nuevamente."));
            return false;
        }
    }
    ctx_.prompts.info(this, QStringLiteral("Éxito"),
                      QStringLiteral("Se actualizaron correctamente los precios de %1 artículos.").arg(cambiados));
    // Reached only when the update went through, since every refusal and error above has already
    // returned. The count shown before it is the one reported by actualizar_precios_masivo.
    emit actualizado();
    close();
    return true;
}

}  // namespace pos
