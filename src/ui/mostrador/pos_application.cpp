/*
 * Puts together the cashier's main window and keeps the keyboard ready for the barcode scanner.
 * The constructor takes over the database connection, reads the settings, creates the helpers that
 * share both, then builds menus, widgets and shortcuts in that order and starts an empty sale.
 * Buttons, menu entries and keys lead to the same methods, some of this window and some of
 * ventanas_, which opens the management windows. Those windows report changes back through
 * callbacks that refresh the department buttons or the settings. A repeating timer and several
 * small focus rules return the keyboard to barcode_entry when nothing else is using it.
 */
#include "ui/mostrador/pos_application.h"
#include "ui/caja/autorizador_de_caja.h"
#include "ui/mostrador/copia_del_carrito.h"
#include "ui/mostrador/tickets_mostrador.h"
#include "ui/mostrador/ventanas_de_gestion.h"

#include "core/base/claves.h"
#include "core/fiscal/reintentos.h"

#include "core/base/app_paths.h"
#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/esquema.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "core/base/os_services.h"
#include "core/base/vigia_servidor.h"
#include "core/catalogo/departamentos.h"
#include "core/ventas/comprobantes.h"
#include "ui/caja/dialogo_caja.h"
#include "ui/comun/acciones.h"
#include "ui/comun/prompts.h"
#include "ui/comun/vista_tabla.h"
#include "ui/mostrador/paneles.h"
#include "ui/ventas/devolucion_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

namespace {

// Drops key presses made with Alt held (AltGr is another key and still types).
class SinTeclasAlt : public QObject {
public:
    using QObject::QObject;
    // Returning true ends the event here and the field never sees it. Qt offers a key to the
    // shortcuts and menu letters before it delivers the key press, so Alt+A still opens its menu
    // and only the combinations nobody took are dropped.
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(evento)->modifiers() & Qt::AltModifier))
            return true;
        // Everything else, including focus and mouse events, goes on to the field untouched.
        return QObject::eventFilter(objeto, evento);
    }
};

// A cell whose text has several lines (an article and the promotions under it) gets a row as
// tall as its lines; the shop's style gives every row one line's height.
class CeldaDeVariasLineas : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Starts from the height the style asks for and only ever raises it. A text with one line
    // break counts as 2 lines; with a line spacing of 16 pixels that asks for 4 + 2 * 16 = 36. It
    // works only in a view whose rows may differ in height, which the cart view allows explicitly.
    QSize sizeHint(const QStyleOptionViewItem& opcion, const QModelIndex& indice) const override {
        QSize tam = QStyledItemDelegate::sizeHint(opcion, indice);
        const int lineas = static_cast<int>(indice.data(Qt::DisplayRole).toString().count(QLatin1Char('\n'))) + 1;
        if (lineas > 1) tam.setHeight(std::max(tam.height(), 4 + lineas * opcion.fontMetrics.lineSpacing()));
        return tam;
    }
};

}  // namespace

namespace {

// These are the keys of the menus map: the titles with the ampersand taken out, accents included.
// A title changed in create_menu_bar has to be changed here too, because a name that is not found
// is passed over in silence and that menu stays enabled. Archivo and Reportes are not in the list,
// so the role does not touch them.
const QStringList CASCADAS_RESTRINGIDAS = {QStringLiteral("Artículos"), QStringLiteral("Ventas"),
                                           QStringLiteral("Compras"), QStringLiteral("Clientes"),
                                           QStringLiteral("Configuración")};

// Returned without a parent; the layout it is added to gives it one, and with it an owner.
QFrame* separador_vertical(const QColor& color) {
    auto* f = new QFrame;
    f->setFixedWidth(2);
    f->setStyleSheet(QStringLiteral("background: %1;").arg(color.name()));
    return f;
}

}  // namespace

// The order of the body matters, since each step uses what earlier ones made. The connection is
// moved into conn_, so from here on the parameter is empty and only *conn_ may be used; it must
// not arrive null.
POSApplication::POSApplication(std::unique_ptr<Db> conexion, const AppPaths& paths, Prompts& prompts, OsServices& os,
                               QWidget* parent)
    : QMainWindow(parent),
      terminal_(os.nombre_terminal()),
      paths_(paths),
      prompts_(prompts),
      os_(os),
      conn_(std::move(conexion)) {
    setWindowTitle(QStringLiteral("Ru Zovaz av Odivo POS - Sistema de Escritorio"));
    resize(1100, 700);
    setMinimumSize(1024, 700);

    colors_ = paleta_por_defecto();
    config_ = load_configurations();
    // Built before the context, which stores a raw pointer to it; the other way round the context
    // would keep a null one.
    autorizador_ = std::make_unique<AutorizadorDeCaja>(*conn_, prompts_, sesion_);
    ctx_ = std::make_unique<Contexto>(
        Contexto{*conn_, prompts_, os_, colors_, config_, paths_, &sesion_, autorizador_.get()});
    // Set before the tickets, the management windows and the cart copy are given the connection.
    conn_->actor().terminal = terminal_;
    tickets_ = std::make_unique<TicketsMostrador>(*conn_, config_, paths_, os_, prompts_, this);
    // Three callbacks, by how much has to be refreshed: only the department buttons, only the
    // settings in memory, or everything that recargar_configuracion() redraws.
    ventanas_ =
        std::make_unique<VentanasDeGestion>(*this, *ctx_,
                                            VentanasDeGestion::AlCambiar{[this] { refresh_department_buttons(); },
                                                                         [this] { config_ = load_configurations(); },
                                                                         [this] { recargar_configuracion(); }});
    // The price list is passed as a function because the combo does not exist yet at this point.
    // It is read when a copy is written, and create_widgets() has run by then. The object is a
    // child of the window, which deletes it.
    copia_carrito_ = new CopiaDelCarrito(
        *conn_, terminal_, venta_, [this] { return price_list_combo->currentText(); }, this);
    // The widgets come before the shortcuts because the Delete key is bound to cart_tree itself,
    // and before new_sale(), which needs a finished counter. The menus can come earlier, since
    // their actions reach for the widgets only when they run.
    configure_styles();
    create_menu_bar();
    create_widgets();
    bind_shortcuts();
    new_sale();
    // Each pass reads the switch from the database, so a shop that turns invoicing on at
    // another till is served here too.
    reintentos_fiscales_ = std::make_unique<fiscal::ReintentosFiscales>(paths_.db_path);
}

// Defined here, where the headers of the helper classes are included, because a unique_ptr needs
// the complete type to destroy what it holds.
POSApplication::~POSApplication() = default;

// Closing by the window's button and by the Salir entry both arrive here, as that entry calls
// close(). An empty cart closes without a question. The number of lines is worded for one or
// several, so a cart of 1 reads "1 línea" and one of 3 "3 líneas".
void POSApplication::closeEvent(QCloseEvent* event) {
    // A sale being typed is asked about first (No by default: a stray Enter keeps it); an
    // open register stays open.
    if (!venta_.carrito.vacio() &&
        !prompts_.ask_yes_no(this, QStringLiteral("Salir"),
                             QStringLiteral("Hay una venta en curso (%1, %2). Queda guardada y se ofrece "
                                            "al volver a abrir el programa en esta caja.\n\n¿Salir igual?")
                                 .arg(venta_.carrito.lineas().size() == 1
                                          ? QStringLiteral("1 línea")
                                          : QStringLiteral("%1 líneas").arg(venta_.carrito.lineas().size()),
                                      fmt_moneda(venta_.totales().total, simbolo())),
                             Prompts::Defecto::no)) {
        // An ignored close event leaves the window open with the sale as it was.
        event->ignore();
        return;
    }
    event->accept();
    // Accepting the event closes just this window. The explicit quit asks the event loop to end
    // even if some other window of the program is still open.
    QApplication::quit();
}

// Never lets a standard exception out, so an unreadable settings table does not stop the counter
// from being built. After a failure the map holds only the business name and the currency, so code
// that reads any other key has to cope with its absence.
ConfigMap POSApplication::load_configurations() {
    try {
        return cargar_config(*conn_);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("Error al cargar configuración: %1").arg(QString::fromUtf8(e.what())));
        return {{clave::NOMBRE_NEGOCIO, QStringLiteral("Supermercado El Quendral")},
                {clave::MONEDA, QStringLiteral("$")}};
    }
}

// ---------------------------------------------------------------- look

void POSApplication::configure_styles() {
    // Named before the sheet is applied, because a rule that selects by object name is matched at
    // that moment; a later name would need the window restyled.
    setObjectName(QStringLiteral("ventana_principal"));
    setStyleSheet(hoja_de_estilos(colors_));
    setFont(fuente(10));
}

// Two columns above and one band across the bottom. The minimum widths fit the narrowest window:
// 550 + 400, 10 between them and 10 on each side make 980, under the 1024 set in the constructor.
// Row 0 takes the spare height and the band keeps its own.
void POSApplication::create_widgets() {
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("fondo"));
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(15);
    grid->setColumnStretch(0, 6);
    grid->setColumnStretch(1, 4);
    grid->setColumnMinimumWidth(0, 550);
    grid->setColumnMinimumWidth(1, 400);
    grid->setRowStretch(0, 1);
    // Each crear_ function returns a widget without a parent and fills the member pointers of the
    // widgets it creates. The naming further down relies on them all having run.
    grid->addWidget(crear_columna_izquierda(), 0, 0);
    grid->addWidget(crear_columna_derecha(), 0, 1);
    grid->addWidget(crear_banda_inferior(), 1, 0, 1, 2);
    setCentralWidget(central);
    crear_barra_estado();
    // Tests and tools find the counter's widgets by these names (the panels name their own).
    const std::pair<QWidget*, const char*> nombres[] = {{barcode_entry, "barcode_entry"},
                                                        {qty_entry, "qty_entry"},
                                                        {price_list_combo, "price_list_combo"},
                                                        {cart_tree, "cart_tree"},
                                                        {pay_button, "pay_button"},
                                                        {department_group, "department_group"},
                                                        {date_label, "date_label"},
                                                        {voucher_type_combo, "voucher_type_combo"},
                                                        {voucher_number_label, "voucher_number_label"},
                                                        {status_caja_label, "status_caja_label"},
                                                        {status_cajero_label, "status_cajero_label"},
                                                        {status_db_label, "status_db_label"},
                                                        {status_version_label, "status_version_label"}};
    for (const auto& [w, nombre] : nombres) w->setObjectName(QLatin1String(nombre));
    // Comes last because it only reaches widgets that already exist under central. Department
    // buttons made later set their own focus policy.
    sin_foco_al_clic(central);
}

// The counter's buttons and lists of choices answer the mouse without keeping the keyboard:
// after a click the next scan still lands in the barcode field. Tab still reaches them.
void POSApplication::sin_foco_al_clic(QWidget* raiz) {
    // The search goes through all levels, so the buttons inside the panels are covered as well.
    for (QPushButton* b : raiz->findChildren<QPushButton*>()) b->setFocusPolicy(Qt::TabFocus);
    for (QComboBox* c : raiz->findChildren<QComboBox*>()) c->setFocusPolicy(Qt::TabFocus);
}

// The left column from top to bottom: the entry row, the cart and the buttons that act on the
// cart. The barcode field, its Agregar button and the quantity field feed the sale; the cart view
// only displays modelo_carrito.
QWidget* POSApplication::crear_columna_izquierda() {
    auto* col = new QWidget;
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);

    auto* fila = new QHBoxLayout;
    // On two lines when the row is tight, so the field keeps room for a whole EAN-13.
    auto* rotulo_codigo = etiqueta(QStringLiteral("Cód. Barras / Código:"), fuente(10, true));
    rotulo_codigo->setWordWrap(true);
    // The minimum is the width of the first half of the text plus 4 pixels, so the label can wrap
    // after the slash but never inside a word.
    rotulo_codigo->setMinimumWidth(
        QFontMetrics(rotulo_codigo->font()).horizontalAdvance(QStringLiteral("Cód. Barras /")) + 4);
    fila->addWidget(rotulo_codigo);
    barcode_entry = new QLineEdit;
    barcode_entry->setFont(fuente(11, true));
    // 22 characters when there is room; never fewer than a whole EAN-13 and a margin.
    barcode_entry->setMinimumWidth(ancho_caracteres(barcode_entry, 14));
    // The minimum of 14 characters is the 13 digits of an EAN-13 plus one. Between that and 22 the
    // field takes the width the rest of the row leaves, as it is the only widget added with a
    // stretch.
    barcode_entry->setMaximumWidth(ancho_caracteres(barcode_entry, 22));
    fila->addWidget(barcode_entry, 1);
    fila->addWidget(etiqueta(QStringLiteral("Cant:"), fuente(10, true)));
    qty_entry = new QLineEdit(QStringLiteral("1"));
    qty_entry->setFont(fuente(11, true));
    qty_entry->setAlignment(Qt::AlignCenter);
    qty_entry->setFixedWidth(ancho_caracteres(qty_entry, 6));
    fila->addWidget(qty_entry);
    auto* agregar = boton(QStringLiteral("Agregar [Enter]"));
    auto* buscar = boton(QStringLiteral("Buscar artículo [F3]"));
    for (auto* b : {agregar, buscar}) {
        b->setMinimumWidth(0);
        b->setStyleSheet(QStringLiteral("padding: 5px 4px;"));
    }
    fila->addWidget(agregar);
    fila->addWidget(buscar);
    fila->addWidget(etiqueta(QStringLiteral("Lista:"), fuente(10, true)));
    price_list_combo = new QComboBox;
    price_list_combo->addItems({QStringLiteral("Lista 1"), QStringLiteral("Lista 2"), QStringLiteral("Lista 3")});
    price_list_combo->setFont(fuente(10, true));
    price_list_combo->setMinimumWidth(ancho_caracteres(price_list_combo, 8));
    fila->addWidget(price_list_combo);
    // Connected after the lists are added, because adding the first one changes the current text
    // and would ask for a save during construction. From then on a change of list is saved with
    // the cart, as the copy includes it.
    connect(price_list_combo, &QComboBox::currentTextChanged, this, [this] { programar_guardado_carrito(); });
    fila->setSpacing(4);
    // Texts keep their full width; only the barcode field gives way on a narrow screen.
    for (int i = 0; i < fila->count(); ++i) {
        // itemAt(i)->widget() is null for anything in the row that is not a widget, such as a
        // spacer, hence the check before it is used.
        QWidget* w = fila->itemAt(i)->widget();
        if (w && w != barcode_entry && w != rotulo_codigo) w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    v->addLayout(fila);

    // Alt with a letter belongs to the menus: one that opens none types nothing into the
    // counter's fields (a scan never carries Alt).
    for (QLineEdit* e : {barcode_entry, qty_entry}) e->installEventFilter(new SinTeclasAlt(e));
    // Enter in the field and a click on Agregar run the same search. A scanner that ends each code
    // with Enter therefore adds the article with no further key.
    connect(barcode_entry, &QLineEdit::returnPressed, this, &POSApplication::search_and_add_item);
    connect(agregar, &QPushButton::clicked, this, &POSApplication::search_and_add_item);
    // Enter in the quantity field has a method of its own instead of going straight to the search.
    connect(qty_entry, &QLineEdit::returnPressed, this, &POSApplication::enter_en_cantidad);
    connect(buscar, &QPushButton::clicked, this, &POSApplication::open_search_item_window);

    // Each column is a title, a function that turns a row into text, an alignment and a width. The
    // rows carry the currency symbol and the promotions text with them, so these functions need
    // nothing from the window.
    modelo_carrito = new TablaModelo<FilaCarrito>(
        {
            {QStringLiteral("#"), [](const FilaCarrito& f) { return QString::number(f.numero); }, Qt::AlignCenter, 40},
            {QStringLiteral("Código"), [](const FilaCarrito& f) { return f.linea.codigo; }, Qt::AlignLeft, 100},
            {QStringLiteral("Descripción"),
             [](const FilaCarrito& f) {
                 // The promotions go under the description in the same cell, separated by a line
                 // break. That line break is what the delegate below counts to find the row's
                 // height.
                 return f.promociones.isEmpty() ? f.linea.descripcion
                                                : f.linea.descripcion + QLatin1Char('\n') + f.promociones;
             },
             Qt::AlignLeft, 220, true},
            {QStringLiteral("Cant."), [](const FilaCarrito& f) { return fmt_cantidad(f.linea.cantidad); },
             Qt::AlignCenter, 60},
            {QStringLiteral("P. Unitario"),
             [](const FilaCarrito& f) { return fmt_moneda(f.linea.precio_unitario, f.simbolo); }, Qt::AlignRight, 90},
            {QStringLiteral("Importe"), [](const FilaCarrito& f) { return fmt_moneda(f.linea.importe, f.simbolo); },
             Qt::AlignRight, 100},
        },
        this);
    cart_tree = nueva_vista_tabla();
    cart_tree->setUniformRowHeights(false);  // a promoted line shows its saving under it
    // Column 2 is Descripción, counting from 0, and must follow it if the columns are reordered.
    // The view does not take ownership of a delegate, so it is made a child of the view.
    cart_tree->setItemDelegateForColumn(2, new CeldaDeVariasLineas(cart_tree));
    // Always visible, so the space left for the columns does not change when the cart grows past
    // the view.
    cart_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mostrar_modelo(cart_tree, modelo_carrito, AnchoColumnas::fijo);
    // Lets no column be dragged narrower than 40, the width given to the number column.
    cart_tree->header()->setMinimumSectionSize(40);
    v->addWidget(cart_tree, 1);

    auto* botones = new QHBoxLayout;
    auto* quitar = boton(QStringLiteral("Quitar Item [F9]"), QStringLiteral("danger"));
    auto* descuento = boton(QStringLiteral("Descuento [F7]"), QStringLiteral("control"));
    auto* recargo = boton(QStringLiteral("Recargo [F8]"), QStringLiteral("control"));
    auto* cant = boton(QStringLiteral("Cambiar Cant."), QStringLiteral("control"));
    auto* precio = boton(QStringLiteral("Cambiar Precio"), QStringLiteral("control"));
    for (auto* b : {quitar, descuento, recargo, cant, precio}) botones->addWidget(b);
    botones->addStretch();
    v->addLayout(botones);
    connect(quitar, &QPushButton::clicked, this, &POSApplication::remove_selected_item);
    connect(descuento, &QPushButton::clicked, this, &POSApplication::apply_discount);
    connect(recargo, &QPushButton::clicked, this, &POSApplication::apply_surcharge);
    connect(cant, &QPushButton::clicked, this, &POSApplication::change_quantity);
    connect(precio, &QPushButton::clicked, this, &POSApplication::change_price);
    return col;
}

// The right column: totals, the pay button, shortcuts to frequent tasks, sales on hold and the
// departments. The department group takes all the spare height, as it is the only one added with a
// stretch.
QWidget* POSApplication::crear_columna_derecha() {
    auto* col = new QWidget;
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);

    panel_totales = new PanelTotales(colors_);
    v->addWidget(panel_totales);

    pay_button = boton(QStringLiteral("[F2]  C O B R A R"), QStringLiteral("accent"));
    v->addWidget(pay_button);
    connect(pay_button, &QPushButton::clicked, this, &POSApplication::process_payment);

    auto* tres = new QHBoxLayout;
    auto* nueva = boton(QStringLiteral("[F4] Nueva Venta"));
    auto* precio = boton(QStringLiteral("[F5] Ver Precio"));
    auto* articulos = boton(QStringLiteral("[F6] Artículos"));
    for (auto* b : {nueva, precio, articulos}) {
        b->setMinimumWidth(0);
        tres->addWidget(b, 1);
    }
    v->addLayout(tres);
    auto* espera = new QHBoxLayout;
    auto* poner = boton(QStringLiteral("[F12] Poner en espera"));
    auto* en_espera = boton(QStringLiteral("[Mayús+F12] Ventas en espera"));
    for (auto* b : {poner, en_espera}) {
        b->setMinimumWidth(0);
        espera->addWidget(b, 1);
    }
    v->addLayout(espera);
    // The lambdas drop the checked flag that clicked carries, so it cannot end up as an argument
    // of the method.
    connect(poner, &QPushButton::clicked, this, [this] { poner_en_espera(); });
    connect(en_espera, &QPushButton::clicked, this, [this] { open_ventas_en_espera(); });
    connect(nueva, &QPushButton::clicked, this, &POSApplication::new_sale);
    connect(precio, &QPushButton::clicked, this, &POSApplication::quick_price_check);
    connect(articulos, &QPushButton::clicked, this, [this] { ventanas_->open_articulos_manager(); });

    department_group = new QGroupBox(QStringLiteral(" Departamentos de Artículos "));
    department_group->setFont(fuente(10, true));
    // The grid has to be in place before the buttons are created, because
    // create_department_buttons() takes it from the group's layout().
    auto* dg = new QGridLayout(department_group);
    dg->setSpacing(4);
    create_department_buttons(department_group);
    v->addWidget(department_group, 1);
    return col;
}

// The voucher's data and the customer's share the width equally. The labels here start with
// placeholders that the sale's own methods replace.
QWidget* POSApplication::crear_banda_inferior() {
    auto* banda = new QWidget;
    auto* h = new QHBoxLayout(banda);
    h->setContentsMargins(0, 0, 0, 0);

    auto* comp = new QGroupBox(QStringLiteral(" Datos del Comprobante "));
    comp->setFont(fuente(10, true));
    comp->setMinimumWidth(480);
    auto* cg = new QGridLayout(comp);
    cg->addWidget(etiqueta(QStringLiteral("Fecha emisión:"), fuente(9, true)), 0, 0);
    date_label = etiqueta(QStringLiteral("-"), fuente(10));
    cg->addWidget(date_label, 0, 1);
    cg->addWidget(etiqueta(QStringLiteral("Tipo Comprobante:"), fuente(9, true)), 1, 0);
    voucher_type_combo = new QComboBox;
    voucher_type_combo->addItems(TIPOS_COMPROBANTE);
    voucher_type_combo->setFont(fuente(10));
    voucher_type_combo->setMinimumWidth(ancho_caracteres(voucher_type_combo, 14));
    cg->addWidget(voucher_type_combo, 1, 1, Qt::AlignLeft);
    cg->addWidget(etiqueta(QStringLiteral("Nro Comprobante:"), fuente(9, true)), 2, 0);
    voucher_number_label = etiqueta(QStringLiteral("TK-00000000"), fuente(11, true, true),
                                    colors_[QStringLiteral("primary_light")].name());
    cg->addWidget(voucher_number_label, 2, 1);
    cg->setColumnStretch(1, 1);
    // activated is sent only when the user picks an entry. A type set by code does not come
    // through here, unlike with currentTextChanged, which the price list uses.
    connect(voucher_type_combo, &QComboBox::activated, this, [this] { on_voucher_type_change(); });
    h->addWidget(comp, 1);

    panel_cliente = new PanelCliente;
    // The panel's buttons are public for this purpose: the panel draws them and the counter
    // decides what they do.
    connect(panel_cliente->cambiar_button, &QPushButton::clicked, this, &POSApplication::open_buscar_cliente);
    connect(panel_cliente->ocasional_button, &QPushButton::clicked, this, &POSApplication::reset_cliente_ocasional);
    connect(panel_cliente->historial_button, &QPushButton::clicked, this, &POSApplication::open_historial_cliente);
    h->addWidget(panel_cliente, 1);
    return banda;
}

// Builds a coloured strip inside the window's QStatusBar. It is added with a stretch and the size
// grip is off, so the strip fills the whole width.
void POSApplication::crear_barra_estado() {
    auto* barra = new QFrame;
    barra->setObjectName(QStringLiteral("barra_estado"));
    barra->setFixedHeight(25);
    barra->setFrameShape(QFrame::Panel);
    barra->setFrameShadow(QFrame::Sunken);
    barra->setStyleSheet(
        QStringLiteral("QFrame#barra_estado { background: %1; } QLabel { color: white; background: transparent; }")
            .arg(colors_[QStringLiteral("primary")].name()));
    auto* h = new QHBoxLayout(barra);
    h->setContentsMargins(4, 0, 4, 0);
    const QColor sep = colors_[QStringLiteral("primary_light")];
    status_caja_label = etiqueta(QStringLiteral(" CAJA: -- "), fuente(9, true));
    status_cajero_label = etiqueta(QStringLiteral(" Cajero: -- "), fuente(9));
    // The engine the till works on: a shop with several tills sees its server named.
    status_db_label = etiqueta(conn_->en_servidor() ? QStringLiteral(" Base de Datos: Conectada (PostgreSQL) ")
                                                    : QStringLiteral(" Base de Datos: Conectada (SQLite) "),
                               fuente(9));
    status_version_label =
        etiqueta(QStringLiteral("Tolvane POS v1.0.0 (WinXP Compatible)"), fuente(9, false, false, true));
    // A sheet on the label itself wins over the strip's rule, which would paint this text white
    // like the others.
    status_version_label->setStyleSheet(QStringLiteral("color: #A0AEC0; background: transparent;"));
    h->addWidget(status_caja_label);
    h->addWidget(separador_vertical(sep));
    h->addWidget(status_cajero_label);
    h->addWidget(separador_vertical(sep));
    h->addWidget(status_db_label);
    // Only a shared server is watched. With SQLite no watcher is created, so the text set above
    // stays for the whole run.
    if (conn_->en_servidor()) {
        // The cashier sees a server gone out of reach before the next customer does.
        vigia_servidor_ = new VigiaServidor(*conn_, VigiaServidor::CADA_MS, this);
        connect(vigia_servidor_, &VigiaServidor::cambio, this, &POSApplication::mostrar_estado_servidor);
    }
    h->addStretch();
    h->addWidget(status_version_label);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setStyleSheet(QStringLiteral("QStatusBar { background: %1; } QStatusBar::item { border: none; }")
                                   .arg(colors_[QStringLiteral("primary")].name()));
    statusBar()->addWidget(barra, 1);
}

// Called only by the server watcher, which is why the good state can name PostgreSQL without
// asking the connection. Going back to an empty sheet removes the warning colours and lets the
// strip's white on transparent apply again.
void POSApplication::mostrar_estado_servidor(bool responde) {
    status_db_label->setText(responde ? QStringLiteral(" Base de Datos: Conectada (PostgreSQL) ")
                                      : QStringLiteral(" Base de Datos: SIN CONEXIÓN con el servidor "));
    status_db_label->setStyleSheet(
        responde ? QString()
                 : QStringLiteral("color: white; background: %1;").arg(colors_[QStringLiteral("danger")].name()));
}

// ---------------------------------------------------------------- departments

void POSApplication::create_department_buttons(QGroupBox* parent) {
    struct Entrada {
        std::optional<int> id;
        QString nombre;
    };
    QList<Entrada> entradas;
    try {
        for (const Departamento& d : listar_departamentos(*conn_, 8)) entradas.append({d.id, d.nombre});
    } catch (const std::exception& e) {
        log_line(QStringLiteral("Error al cargar departamentos para botones: %1").arg(QString::fromUtf8(e.what())));
        // After a failure the list starts from nothing, so the counter shows eight empty places
        // and the sale can go on without departments.
        entradas.clear();
    }
    while (entradas.size() < 8) {
        // The number is the position on the grid: with 5 departments loaded, the first filler
        // reads "Dep. 6 (Vacío)" and the last "Dep. 8 (Vacío)".
        entradas.append({std::nullopt, QStringLiteral("Dep. %1 (Vacío)").arg(entradas.size() + 1)});
    }
    auto* grid = static_cast<QGridLayout*>(parent->layout());
    for (int i = 0; i < entradas.size(); ++i) {
        auto* b = boton(entradas[i].nombre, QStringLiteral("departamento"));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setMinimumWidth(0);
        if (entradas[i].id) {
            // The id and the name are copied into the click handler because entradas is gone when
            // this function returns.
            const int id = *entradas[i].id;
            const QString nombre = entradas[i].nombre;
            connect(b, &QPushButton::clicked, this, [this, id, nombre] { open_department_articles(id, nombre); });
        } else {
            b->setEnabled(false);
        }
        // Set here as well as in sin_foco_al_clic(), because a refresh creates new buttons long
        // after that function ran.
        b->setFocusPolicy(Qt::TabFocus);
        // Fills row by row, left then right: position 5 lands on row 2, column 1.
        grid->addWidget(b, i / 2, i % 2);
        department_buttons.append(b);
    }
    for (int r = 0; r < 4; ++r) grid->setRowStretch(r, 1);
    for (int c = 0; c < 2; ++c) grid->setColumnStretch(c, 1);
}

// Rebuilds the buttons in the same group after departments change. Deleting a button also takes it
// out of the grid and drops its connections, which leaves the cells free for the new ones. The
// list is emptied before the rebuild so it never keeps a deleted pointer.
void POSApplication::refresh_department_buttons() {
    if (!department_group) return;
    for (QPushButton* b : department_buttons) delete b;
    department_buttons.clear();
    create_department_buttons(department_group);
}

// ---------------------------------------------------------------- menus and keys

void POSApplication::create_menu_bar() {
    _menubar = menuBar();
    struct Entrada {
        QString texto;  // empty: separator; "&" marks the letter that picks it
        std::function<void()> accion;
    };
    // Alt and the underlined letter open a menu (Alt+A: Archivo); the letters are unique across
    // the bar and the counter binds no Alt key, so none of them takes a key from the sale.
    auto cascada = [this](const QString& titulo, const QList<Entrada>& entradas) {
        // Adds one menu with its entries and files it under its plain title. An entry with an
        // empty text becomes a separator and its action is never looked at.
        QMenu* menu = _menubar->addMenu(titulo);
        menu->setTearOffEnabled(false);
        for (const Entrada& e : entradas) {
            if (e.texto.isEmpty()) {
                menu->addSeparator();
            } else {
                // Copied so that the handler owns its function; the list of entries is a temporary
                // that ends with the call.
                auto accion = e.accion;
                menu->addAction(e.texto, this, [accion] { accion(); });
            }
        }
        // A menu closed without choosing (Escape) leaves the keyboard where a scan lands.
        connect(menu, &QMenu::aboutToHide, this, [this] {
            // aboutToHide comes before the menu is really gone, so the check waits one turn of the
            // event loop for the focus to settle.
            QTimer::singleShot(0, this, [this] {
                // Another popup is open, for instance the next menu when moving along the bar with
                // the arrows, and taking the focus now would disturb it.
                if (QApplication::activePopupWidget()) return;
                // This is the window's own focus child, not the application's. A quantity half
                // typed keeps the keyboard, and the barcode field gets it only if the window has
                // no focused widget or the bar holds it.
                QWidget* foco = focusWidget();
                if (!foco || foco == _menubar) barcode_entry->setFocus();
            });
        });
        // "Ar&tículos" is filed as "Artículos" and its object is named "menu_Artículos".
        // apply_role_permissions() looks the menus up by this same plain title.
        const QString nombre = QString(titulo).remove('&');
        menu->setObjectName(QStringLiteral("menu_") + nombre);
        menus.insert(nombre, menu);
    };
    // The letters in use on the bar are A, T, V, C, L, R and O, so a new menu needs another one.
    // The keys in brackets in the entries are only text: bind_shortcuts() does the binding, and
    // giving the action the same shortcut would make the key ambiguous and stop both from firing
    // normally.
    cascada(QStringLiteral("&Archivo"),
            {{QStringLiteral("&Nueva venta (F4)"), [this] { new_sale(); }},
             {QStringLiteral("&Abrir caja"), [this] { open_apertura_caja(); }},
             {QStringLiteral("&Cerrar caja (Resumen Z)"), [this] { open_cierre_caja(); }},
             {QStringLiteral("Informe &X (lectura parcial)"), [this] { open_informe_x(); }},
             {QStringLiteral("&Movimiento de caja…"), [this] { open_movimiento_caja(); }},
             {{}, {}},
             {QStringLiteral("&Poner en espera (F12)"), [this] { poner_en_espera(); }},
             {QStringLiteral("&Ventas en espera (Mayús+F12)"), [this] { open_ventas_en_espera(); }},
             {{}, {}},
             {QStringLiteral("&Reimprimir último ticket (Ctrl+R)"), [this] { reimprimir_ultimo_ticket(); }},
             {QStringLiteral("&Devolución…"), [this] { open_devolucion(); }},
             {QStringLiteral("Abrir ca&jón"), [this] { abrir_cajon_supervisor(); }},
             {{}, {}},
             {QStringLiteral("&Salir"), [this] { close(); }}});
    cascada(QStringLiteral("Ar&tículos"),
            {{QStringLiteral("&Lista de artículos (F6)"), [this] { ventanas_->open_articulos_manager(); }},
             {QStringLiteral("&Nuevo artículo"), [this] { ventanas_->open_articulos_manager(); }},
             {{}, {}},
             {QStringLiteral("&Importar CSV…"), [this] { ventanas_->open_importar_csv(); }},
             {QStringLiteral("Imprimir &etiquetas…"), [this] { ventanas_->open_etiquetas(); }},
             {QStringLiteral("&Ajuste de stock…"), [this] { ventanas_->open_ajuste_stock(); }},
             {QStringLiteral("&Recuento de inventario…"), [this] { ventanas_->open_recuento(); }},
             {{}, {}},
             {QStringLiteral("&Promociones"), [this] { ventanas_->open_promociones(); }}});
    cascada(QStringLiteral("&Ventas"),
            {{QStringLiteral("&Historial de ventas"), [this] { ventanas_->open_reportes(); }},
             {QStringLiteral("&Anular última venta"), [this] { anular_ultima_venta(); }},
             {QStringLiteral("&Devolución…"), [this] { open_devolucion(); }},
             {{}, {}},
             {QStringLiteral("&Comprobantes electrónicos pendientes"),
              [this] { ventanas_->open_comprobantes_pendientes(); }}});
    cascada(QStringLiteral("&Compras"),
            {{QStringLiteral("&Nueva compra"), [this] { ventanas_->open_nueva_compra(); }},
             {QStringLiteral("&Historial de compras"), [this] { ventanas_->open_compras_historial(); }},
             {{}, {}},
             {QStringLiteral("&Proveedores"), [this] { ventanas_->open_proveedores_manager(); }}});
    cascada(QStringLiteral("C&lientes"),
            {{QStringLiteral("&Lista de clientes"), [this] { ventanas_->open_clientes_manager(); }},
             {QStringLiteral("&Nuevo cliente"), [this] { ventanas_->open_clientes_manager(); }}});
    cascada(QStringLiteral("&Reportes"),
            {{QStringLiteral("&Panel de reportes"), [this] { ventanas_->open_reportes(); }},
             {QStringLiteral("&Vencimientos"), [this] { ventanas_->open_vencimientos(); }},
             {QStringLiteral("Ventas por m&edio de pago"), [this] { ventanas_->open_ventas_por_medio(); }},
             {QStringLiteral("Ventas por pr&omoción"), [this] { ventanas_->open_ventas_por_promocion(); }},
             {QStringLiteral("&Movimientos de stock"), [this] { ventanas_->open_movimientos_stock(); }},
             {QStringLiteral("&Diferencias de inventario"), [this] { ventanas_->open_diferencias_inventario(); }},
             {QStringLiteral("&Auditoría"), [this] { ventanas_->open_auditoria(); }}});
    cascada(QStringLiteral("C&onfiguración"),
            {{QStringLiteral("&General"), [this] { ventanas_->open_configuracion(TAB_NEGOCIO); }},
             {QStringLiteral("&Cajeros"), [this] { ventanas_->open_cajeros_manager(); }},
             {QStringLiteral("&Departamentos"), [this] { ventanas_->open_configuracion(TAB_DEPARTAMENTOS); }},
             {QStringLiteral("&Facturación electrónica"), [this] { ventanas_->open_configuracion(TAB_FISCAL); }},
             {QStringLiteral("&Medios de pago"), [this] { ventanas_->open_medios_pago(); }}});
}

// Opens the first menu that can be used, reading from the left, and skips those disabled for the
// cashier's role. If none qualifies the key does nothing.
void POSApplication::abrir_menu_principal() {
    for (QAction* a : _menubar->actions()) {
        if (a->isEnabled() && a->isVisible()) {
            _menubar->setActiveAction(a);
            return;
        }
    }
}

// Runs after create_widgets(), because the Delete shortcut needs cart_tree. The same actions are
// offered by buttons and menu entries that write the key in their text, so a key changed here has
// to be changed there too.
void POSApplication::bind_shortcuts() {
    const std::pair<QKeySequence, std::function<void()>> teclas[] = {
        {QKeySequence(Qt::Key_F2), [this] { process_payment(); }},
        {QKeySequence(Qt::Key_F3), [this] { open_search_item_window(); }},
        {QKeySequence(Qt::Key_F4), [this] { new_sale(); }},
        {QKeySequence(Qt::Key_F5), [this] { quick_price_check(); }},
        {QKeySequence(Qt::Key_F6), [this] { ventanas_->open_articulos_manager(); }},
        {QKeySequence(Qt::Key_F7), [this] { apply_discount(); }},
        {QKeySequence(Qt::Key_F8), [this] { apply_surcharge(); }},
        {QKeySequence(Qt::Key_F9), [this] { remove_selected_item(); }},
        {QKeySequence(Qt::Key_F10), [this] { abrir_menu_principal(); }},
        {QKeySequence(Qt::Key_F11), [this] { toggle_fullscreen(); }},
        {QKeySequence(Qt::Key_F12), [this] { poner_en_espera(); }},
        {QKeySequence(Qt::SHIFT | Qt::Key_F12), [this] { open_ventas_en_espera(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_R), [this] { reimprimir_ultimo_ticket(); }},
        {QKeySequence(Qt::Key_Escape), [this] { _on_escape(); }},
    };
    for (const auto& [tecla, accion] : teclas) {
        auto* atajo = new QShortcut(tecla, this);
        // The key acts only while the counter is the active window, so F2 or Escape pressed in a
        // dialog does not reach the sale behind it.
        atajo->setContext(Qt::WindowShortcut);
        // The connection keeps its own copy of the function, so the local table can disappear when
        // this method ends.
        connect(atajo, &QShortcut::activated, this, accion);
    }
    auto* suprimir = new QShortcut(QKeySequence(Qt::Key_Delete), cart_tree);
    // Limited to the cart having the focus itself. With a wider reach, Delete in the barcode or
    // quantity field would remove an article instead of a character.
    suprimir->setContext(Qt::WidgetShortcut);
    connect(suprimir, &QShortcut::activated, this, &POSApplication::remove_selected_item);
}

// Applies the role of the session as it is at this moment and remembers nothing, so it has to run
// again whenever the cashier changes. It enables as well as disables, which lets a supervisor who
// logs in after a cashier get the menus back.
void POSApplication::apply_role_permissions() {
    const bool supervisor = sesion_.es_supervisor();
    for (const QString& titulo : CASCADAS_RESTRINGIDAS) {
        // Disabling the menu's action greys out its title on the bar, so the entries inside need
        // not be touched one by one.
        if (QMenu* m = menus.value(titulo)) m->menuAction()->setEnabled(supervisor);
    }
}

void POSApplication::toggle_fullscreen() {
    // The flag is turned first and then decides which way to go, so it always tells the state
    // being entered.
    _fullscreen = !_fullscreen;
    if (_fullscreen) {
        showFullScreen();
    } else {
        showNormal();
        // Leaving full screen goes to the starting size, not to whatever size the window had
        // before.
        resize(1100, 700);
    }
    _reset_barcode_focus();
}

// Escape leaves full screen first if it is on. Both ways end in _reset_barcode_focus(), so a half
// typed code is cleared in either case.
void POSApplication::_on_escape() {
    if (_fullscreen) {
        toggle_fullscreen();
    } else {
        _reset_barcode_focus();
    }
}

// Empties the field as well as focusing it, so the next scan is not appended to leftover
// characters. The periodic check uses setFocus() alone, because clearing there would wipe a code
// being typed.
void POSApplication::_reset_barcode_focus() {
    barcode_entry->clear();
    barcode_entry->setFocus();
}

// Called once the window is shown. The first check is made at once and then every 400 ms. A second
// call reuses the existing timer and just restarts its interval, so there are never two running.
void POSApplication::iniciar_autofoco() {
    _autofoco_activo = true;
    _auto_focus_barcode();
    if (!focus_timer_) {
        focus_timer_ = new QTimer(this);
        focus_timer_->setInterval(400);
        connect(focus_timer_, &QTimer::timeout, this, [this] {
            // Turning the flag off pauses the checks while the timer goes on ticking, and turning
            // it on again resumes them at the next tick.
            if (_autofoco_activo) _auto_focus_barcode();
        });
    }
    focus_timer_->start();
}

// Moves the focus only when nobody has it or the bare window does. A cashier typing in the
// quantity field or moving through the cart is not interrupted.
void POSApplication::_auto_focus_barcode() {
    // With a modal dialog open the keyboard belongs to it, the login included if it is shown that
    // way.
    if (QApplication::activeModalWidget()) return;
    QWidget* foco = QApplication::focusWidget();
    if (foco == nullptr || foco == this) barcode_entry->setFocus();
}

// The full refresh after a settings change, also passed to the management windows as their third
// callback. The settings are read first so that the steps after them work with the new values: the
// buttons are rebuilt, then the voucher number and the cart on screen are brought up to date.
void POSApplication::recargar_configuracion() {
    config_ = load_configurations();
    refresh_department_buttons();
    generate_voucher_number();
    update_cart_view();
}

}  // namespace pos
