/*
 * Builds the reports window, runs its queries and paints the sales chart. The constructor makes
 * one page per tab, and both the page's own controls and the first visit to a tab lead to cargar,
 * which gets a Reporte from consultar_reporte and passes it to mostrar. The widgets, rows and
 * export data of each tab hang from pestanas_, indexed by tab number, so that number has to mean
 * the same in the selector, the notebook and the array. A refused input or a failed query never
 * reaches mostrar, which leaves the earlier result in place. The CSV export writes that stored
 * result and runs no query of its own.
 */
#include "ui/reportes/reportes_view.h"
#include "ui/reportes/campo_fecha.h"

#include "core/base/db.h"
#include "core/base/log.h"
#include "core/reportes/vencimientos.h"
#include "ui/comun/columnas.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

namespace {

// Takes the range tabs as one unbroken run of constants. A tab number placed between these two
// gets Desde/Hasta fields and, unless consultar_reporte names it, the profitability query.
bool es_rango(int tab) { return tab >= TAB_VENTAS_PERIODO && tab <= TAB_RENTABILIDAD; }

// An empty initial text means the tab gets no footer label at all. TAB_VENCIMIENTOS is named apart
// so that it has one whatever its initial text is, ready for mostrar to fill.
bool tiene_pie(int tab) { return !pie_inicial(tab).isEmpty() || tab == TAB_VENCIMIENTOS; }

// Enter on a focused button presses it, so the window works from the keyboard alone.
QPushButton* boton_teclado(const QString& texto) {
    auto* b = boton(texto);
    b->setAutoDefault(true);
    return b;
}

// Gives the horizontal part only; anything that is neither right nor centre goes to the left.
Qt::Alignment alineacion_qt(Alineacion a) {
    switch (a) {
    case Alineacion::derecha:
        return Qt::AlignRight;
    case Alineacion::centro:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// Turns the report's column descriptions into table columns. A column finds its text by position,
// so the cells of a row must come in the same order as the columns.
std::vector<ColumnaTabla<FilaReporte>> columnas_tabla(const std::vector<ColumnaReporte>& columnas) {
    std::vector<ColumnaTabla<FilaReporte>> cols;
    for (int i = 0; i < static_cast<int>(columnas.size()); ++i) {
        const ColumnaReporte& c = columnas[i];
        cols.push_back({c.titulo,
                        [i](const FilaReporte& f) {
                            // The index is captured by value because the reader outlives the loop.
                            // A row may carry fewer cells than there are columns: with 2 cells
                            // under 5 columns, columns 2 to 4 show blank instead of reading past
                            // the end.
                            return i < static_cast<int>(f.celdas.size()) ? f.celdas[i].en_pantalla() : QString();
                        },
                        alineacion_qt(c.alineacion), c.ancho});
    }
    return cols;
}

}  // namespace

// ---------------------------------------------------------------- chart

GraficoVentas::GraficoVentas(QColor color_barras, QWidget* parent)
    : QWidget(parent), color_barras_(color_barras.isValid() ? color_barras : QColor(QStringLiteral("#2e6da4"))) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Keeps the days and asks for a repaint; the bars are placed while painting, so a resize needs no
// second call to this method.
void GraficoVentas::set_dias(std::vector<BarraDia> dias) {
    dias_ = std::move(dias);
    update();
}

// Used both to measure the scale labels in geometria and to draw them in paintEvent. With two
// different fonts the margin would no longer fit the text.
QFont GraficoVentas::fuente_escala() { return fuente(7); }

// Works in two passes: the label texts are known only after a first layout, and if they need more
// room everything is laid out again with a wider margin, so that bars and axis move together.
GraficoBarras GraficoVentas::geometria() const {
    const GraficoBarras g = geometria_grafico(width(), height(), dias_);
    // Peso amounts outgrow the usual margin ("640.110,46"): the axis moves right until the
    // widest label fits whole, with 5 pixels before the axis and 5 at the left edge.
    const QFontMetrics fm(fuente_escala());
    int ancho = 0;
    for (const auto& e : g.escalas) ancho = std::max(ancho, fm.horizontalAdvance(e.texto));
    // A widest label of 62 pixels needs a margin of 72. If the first layout has that much it
    // stands; otherwise the second uses 72, and the label, which ends 5 pixels before the axis,
    // runs from 5 to 67.
    if (ancho + 10 <= g.margen) return g;
    return geometria_grafico(width(), height(), dias_, ancho + 10);
}

void GraficoVentas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(QStringLiteral("#cccccc")));
    // The outline falls one pixel outside the rectangle on the right and at the bottom, so it is
    // shrunk by one to stay visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const int w = width(), h = height();
    const GraficoBarras g = geometria();
    // The background and the border are already painted, so this case leaves an empty frame,
    // without even the no-data text.
    if (g.en_blanco) return;
    if (g.sin_datos) {
        QFont f = fuente(10);
        p.setFont(f);
        p.setPen(QColor(QStringLiteral("#888888")));
        p.drawText(QRect(0, h / 2 - 20, w, 40), Qt::AlignCenter, QStringLiteral("Sin datos en el período"));
        return;
    }
    const QColor gris(QStringLiteral("#666666"));
    p.setPen(gris);
    const int x = g.margen;
    // The insets of 20 above, 40 below and 15 at the right are fixed here, while bars and scale
    // marks arrive already placed by the geometry. A change to one must be matched in the other,
    // or bars and axes drift apart.
    p.drawLine(x, 20, x, h - 40);
    p.drawLine(x, h - 40, w - 15, h - 40);

    p.setFont(fuente_escala());
    for (const auto& e : g.escalas) {
        // Not every scale mark has a grid line, but each has its label. The pen goes back to grey
        // after the line because the text is drawn with the same pen.
        if (e.linea) {
            p.setPen(QColor(QStringLiteral("#eeeeee")));
            p.drawLine(QPointF(x, e.y), QPointF(w - 15, e.y));
        }
        p.setPen(gris);
        p.drawText(QRectF(0, e.y - 10, x - 5, 20), Qt::AlignRight | Qt::AlignVCenter, e.texto);
    }
    p.setPen(QColor(QStringLiteral("#444444")));
    // The pen set above colours only the labels, since fillRect takes the bar colour directly. A
    // bar with an empty etiqueta has no text; the others get a box 80 pixels wide, centred on the
    // bar and starting 6 pixels below the axis.
    for (const auto& b : g.barras) {
        p.fillRect(QRectF(QPointF(b.x0, b.y0), QPointF(b.x1, b.y1)), color_barras_);
        if (!b.etiqueta.isEmpty())
            p.drawText(QRectF(b.centro - 40, h - 34, 80, 20), Qt::AlignHCenter | Qt::AlignTop, b.etiqueta);
    }
}

// ---------------------------------------------------------------- model

ModeloReporte::ModeloReporte(const std::vector<ColumnaReporte>& columnas, QObject* parent)
    : TablaModelo<FilaReporte>(columnas_tabla(columnas), parent) {
    // A row without a tag answers with an invalid QColor, meaning no colour of its own, and
    // color_de_tag is not asked about an empty tag.
    color_texto = [](const FilaReporte& f) { return f.tag.isEmpty() ? QColor() : QColor(color_de_tag(f.tag)); };
}

// A header view puts the alignment its model gives before its own default, so the left alignment
// has to be answered here and not only set on the view. Other roles go to the base model.
QVariant ModeloReporte::headerData(int seccion, Qt::Orientation o, int rol) const {
    if (o == Qt::Horizontal && rol == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return TablaModelo<FilaReporte>::headerData(seccion, o, rol);
}

// ---------------------------------------------------------------- window

ReportesWindow::ReportesWindow(QWidget* parent, const Contexto& ctx, std::optional<int> tab_inicial,
                               std::optional<QDate> hoy)
    : ctx_(ctx), hoy_(hoy.value_or(QDate::currentDate())) {
    // ctx_ is a reference, so the Contexto must outlive this window. hoy_ is settled before any
    // page is built because the date fields take their first values from it.
    preparar_ventana_hija(this, parent, QStringLiteral("Reportes"), 1000, 640);
    setMinimumSize(900, 560);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(banda_titulo(QStringLiteral("R E P O R T E S"), 50, 14, ctx.colors));

    auto* herramientas = new QHBoxLayout;
    herramientas->setContentsMargins(10, 8, 10, 4);
    herramientas->addStretch(1);
    export_button = boton_teclado(QStringLiteral("Exportar a CSV"));
    connect(export_button, &QPushButton::clicked, this, &ReportesWindow::exportar_csv);
    herramientas->addWidget(export_button);
    v->addLayout(herramientas);

    // Nine reports do not fit a row of tabs: they are listed down the left side, every one
    // in sight, and the list chooses the page.
    notebook = new QTabWidget;
    selector = new QListWidget;
    selector->setObjectName(QStringLiteral("selector_reportes"));
    selector->setFont(fuente(10));
    int ancho_selector = 0;
    // Pages and selector rows are added in the same pass and order, which makes row number, page
    // index and position in pestanas_ the same value. The longest name sets the width of the list.
    for (int tab = 0; tab < CANTIDAD_TABS; ++tab) {
        notebook->addTab(crear_pestana(tab), nombre_tab(tab));
        selector->addItem(nombre_tab(tab));
        ancho_selector = std::max(ancho_selector, selector->fontMetrics().horizontalAdvance(nombre_tab(tab)));
    }
    notebook->tabBar()->hide();
    selector->setFixedWidth(ancho_selector + 30);
    selector->setCurrentRow(0);
    // The row is -1 when the list has no current item, and then the page in front stays.
    connect(selector, &QListWidget::currentRowChanged, notebook, [this](int fila) {
        if (fila >= 0) notebook->setCurrentIndex(fila);
    });
    // The two connections call each other, but setting a row or page that is already current emits
    // no signal, so the exchange stops after one round. This direction keeps the list right when
    // code changes the page, as the initial tab does below.
    connect(notebook, &QTabWidget::currentChanged, selector, [this](int tab) { selector->setCurrentRow(tab); });
    auto* marco = new QHBoxLayout;
    marco->setContentsMargins(10, 0, 10, 10);
    marco->addWidget(selector);
    marco->addWidget(notebook, 1);
    v->addLayout(marco, 1);

    // The first loads are part of building the window: a failure here reaches
    // whoever opens it.
    cargar(TAB_VENTAS_DIA);
    // Tab 0 is left out because it has just been loaded. A number outside the range is ignored and
    // the window opens on the first report.
    if (tab_inicial && *tab_inicial > 0 && *tab_inicial < CANTIDAD_TABS) {
        cargar(*tab_inicial);
        notebook->setCurrentIndex(*tab_inicial);
    }
    // Connected only now, so that bringing the initial tab to the front above does not run its
    // query a second time.
    connect(notebook, &QTabWidget::currentChanged, this, &ReportesWindow::al_cambiar_pestana);
    // From here on cargar catches and logs a failed query instead of letting it through.
    construyendo_ = false;
    notebook->currentWidget()->setFocus();
}

// Stacks the tab's filter, its table and, where there is one, its footer. The helpers also record
// their widgets in pestanas_, so this runs once per tab and before any cargar for it.
QWidget* ReportesWindow::crear_pestana(int tab) {
    auto* pagina = new QWidget;
    auto* v = new QVBoxLayout(pagina);
    v->setContentsMargins(6, 6, 6, 6);
    switch (tab) {
    case TAB_VENTAS_DIA:
        v->addWidget(crear_filtro_dia());
        break;
    case TAB_STOCK_VALORIZADO:
        v->addWidget(
            crear_fila_actualizar(tab, QStringLiteral("Valorización del inventario a costo y a precio de venta.")));
        break;
    case TAB_STOCK_BAJO_MINIMO:
        v->addWidget(
            crear_fila_actualizar(tab, QStringLiteral("Artículos con stock igual o por debajo del mínimo definido.")));
        break;
    case TAB_REPOSICION:
        v->addWidget(crear_filtro_proveedor());
        break;
    case TAB_VENCIMIENTOS:
        v->addWidget(crear_plazo_aviso());
        break;
    default:
        if (es_rango(tab)) v->addWidget(crear_rango(tab));
    }

    if (tab == TAB_VENTAS_PERIODO) {
        auto* h = new QHBoxLayout;
        auto* tabla_w = crear_tabla(tab);
        // The table stays 400 pixels wide and the chart takes the stretch, so a wider window
        // enlarges only the chart.
        tabla_w->setFixedWidth(360 + 20 + 20);
        h->addWidget(tabla_w);
        auto* marco = new QGroupBox(QStringLiteral(" Ventas por día "));
        auto* mv = new QVBoxLayout(marco);
        // If the palette has no valid "primary", the chart falls back to its own built-in bar
        // colour.
        grafico = new GraficoVentas(ctx_.colors.value(QStringLiteral("primary")));
        grafico->setMinimumSize(200, 150);
        mv->addWidget(grafico);
        h->addWidget(marco, 1);
        v->addLayout(h, 1);
    } else {
        v->addWidget(crear_tabla(tab), 1);
    }
    if (tiene_pie(tab)) v->addWidget(crear_pie(tab));
    return pagina;
}

// Creates the model and view that mostrar and exportar_csv later reach through pestanas_; neither
// checks the model for null, so every tab needs this call.
QWidget* ReportesWindow::crear_tabla(int tab) {
    auto* marco = new QWidget;
    auto* l = new QVBoxLayout(marco);
    l->setContentsMargins(10, 10, 10, 10);
    Pestana& p = pestanas_[tab];
    const auto columnas = columnas_reporte(tab);
    // A view does not own its model, so the model is given the window as its parent and is freed
    // with it.
    p.modelo = new ModeloReporte(columnas, this);
    p.vista = new QTreeView;
    p.vista->setModel(p.modelo);
    p.vista->setRootIsDecorated(false);
    p.vista->setItemsExpandable(false);
    // Lets the view measure one row and apply that height to the rest, which keeps long reports
    // quick; it holds only while all rows are equally high.
    p.vista->setUniformRowHeights(true);
    p.vista->setAllColumnsShowFocus(true);
    p.vista->setSelectionMode(QAbstractItemView::SingleSelection);
    p.vista->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.vista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.vista->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    p.vista->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView* enc = p.vista->header();
    // The last column keeps its given width instead of filling the view, and the horizontal scroll
    // bar serves columns that do not fit.
    enc->setStretchLastSection(false);
    enc->setMinimumSectionSize(50);
    enc->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    enc->setSectionsMovable(false);
    // The header has sections only once the model is set, so widths and resize modes come after
    // setModel.
    for (int i = 0; i < static_cast<int>(columnas.size()); ++i) {
        enc->setSectionResizeMode(i, QHeaderView::Interactive);
        enc->resizeSection(i, columnas[i].ancho);
    }
    ajustar_columnas_al_cargar(p.vista);
    l->addWidget(p.vista);
    return marco;
}

QLabel* ReportesWindow::crear_pie(int tab) {
    auto* l = etiqueta(pie_inicial(tab), fuente(12, true));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setContentsMargins(10, 4, 10, 6);
    // Lets the user select the total with the mouse and copy it.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pestanas_[tab].pie = l;
    return l;
}

QWidget* ReportesWindow::crear_filtro_dia() {
    auto* marco = new QGroupBox(QStringLiteral(" Filtro "));
    auto* h = new QHBoxLayout(marco);
    h->addWidget(new QLabel(QStringLiteral("Fecha (dd/mm/aaaa):")));
    fecha_dia = campo_fecha(hoy_);
    h->addWidget(fecha_dia);
    auto* b = boton_teclado(QStringLiteral("Consultar"));
    h->addWidget(b);
    h->addStretch(1);
    pestanas_[TAB_VENTAS_DIA].consultar = b;
    connect(b, &QPushButton::clicked, this, [this] { cargar(TAB_VENTAS_DIA); });
    // Enter in the field takes the same path as the button, including the warning for a bad date.
    al_presionar_enter(fecha_dia, [this] { cargar(TAB_VENTAS_DIA); });
    return marco;
}

QWidget* ReportesWindow::crear_rango(int tab) {
    auto* marco = new QGroupBox(QStringLiteral(" Rango "));
    auto* h = new QHBoxLayout(marco);
    Pestana& p = pestanas_[tab];
    // The range opens as the month to date: with hoy_ at 17 March it runs from 1 March to 17
    // March, and on the first of a month both fields show the same day.
    p.desde = campo_fecha(QDate(hoy_.year(), hoy_.month(), 1));
    p.hasta = campo_fecha(hoy_);
    p.consultar = boton_teclado(QStringLiteral("Consultar"));
    h->addWidget(new QLabel(QStringLiteral("Desde:")));
    h->addWidget(p.desde);
    h->addSpacing(10);
    h->addWidget(new QLabel(QStringLiteral("Hasta:")));
    h->addWidget(p.hasta);
    h->addSpacing(10);
    h->addWidget(p.consultar);
    h->addStretch(1);
    // tab is captured by value because the handlers outlive this call.
    connect(p.consultar, &QPushButton::clicked, this, [this, tab] { cargar(tab); });
    al_presionar_enter(p.desde, [this, tab] { cargar(tab); });
    al_presionar_enter(p.hasta, [this, tab] { cargar(tab); });
    return marco;
}

// These tabs have no input to read, so the button only repeats the query. It is stored as
// consultar like the others.
QWidget* ReportesWindow::crear_fila_actualizar(int tab, const QString& texto) {
    auto* fila = new QWidget;
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(4, 4, 4, 4);
    h->addWidget(etiqueta(texto, fuente(9)));
    h->addStretch(1);
    auto* b = boton_teclado(QStringLiteral("Actualizar"));
    h->addWidget(b);
    pestanas_[tab].consultar = b;
    connect(b, &QPushButton::clicked, this, [this, tab] { cargar(tab); });
    return fila;
}

QWidget* ReportesWindow::crear_filtro_proveedor() {
    auto* marco = new QGroupBox(QStringLiteral(" Proveedor "));
    auto* h = new QHBoxLayout(marco);
    h->addWidget(new QLabel(QStringLiteral("Proveedor:")));
    proveedor_combo = new QComboBox;
    proveedor_combo->setFixedWidth(ancho_caracteres(proveedor_combo, 40));
    proveedor_combo->addItem(QString::fromUtf8(TODOS_LOS_PROVEEDORES));
    // Read once, while the window is being built, so a database failure here reaches whoever opens
    // it. The order must not change afterwards: the first entry of the box means all suppliers,
    // and entry i stands for proveedores_[i - 1].
    proveedores_ = proveedores_reposicion(ctx_.db);
    for (const OpcionProveedor& p : proveedores_) proveedor_combo->addItem(p.nombre);
    h->addWidget(proveedor_combo);
    auto* b = boton_teclado(QStringLiteral("Consultar"));
    h->addWidget(b);
    pestanas_[TAB_REPOSICION].consultar = b;
    h->addWidget(etiqueta(QStringLiteral("Sugerencia: cantidad para reponer hasta el stock mínimo."), fuente(8)));
    h->addStretch(1);
    connect(b, &QPushButton::clicked, this, [this] { cargar(TAB_REPOSICION); });
    return marco;
}

QWidget* ReportesWindow::crear_plazo_aviso() {
    auto* marco = new QGroupBox(QStringLiteral(" Plazo de aviso "));
    auto* h = new QHBoxLayout(marco);
    h->addWidget(new QLabel(QStringLiteral("Avisar los que vencen dentro de:")));
    // Starts from the saved period, the same one the alert at login reads.
    dias_aviso_entry = new QLineEdit(QString::number(vencimientos::leer_config(ctx_.db).dias));
    dias_aviso_entry->setFixedWidth(ancho_caracteres(dias_aviso_entry, 6));
    h->addWidget(dias_aviso_entry);
    h->addWidget(new QLabel(QStringLiteral("días")));
    auto* b = boton_teclado(QStringLiteral("Consultar"));
    h->addWidget(b);
    pestanas_[TAB_VENCIMIENTOS].consultar = b;
    h->addSpacing(15);
    incluir_sin_stock = new QCheckBox(QStringLiteral("Incluir artículos sin stock"));
    h->addWidget(incluir_sin_stock);
    h->addStretch(1);
    connect(b, &QPushButton::clicked, this, [this] { cargar(TAB_VENCIMIENTOS); });
    al_presionar_enter(dias_aviso_entry, [this] { cargar(TAB_VENCIMIENTOS); });
    // Ticking the box reloads at once, which reads the days field too: an invalid period brings
    // its warning here as well.
    connect(incluir_sin_stock, &QCheckBox::toggled, this, [this] { cargar(TAB_VENCIMIENTOS); });
    return marco;
}

// A tab already loaded through cargar is skipped, so coming back to it shows the earlier rows
// without a query.
void ReportesWindow::al_cambiar_pestana(int tab) {
    if (tab < 0 || tab >= CANTIDAD_TABS || pestanas_[tab].cargada) return;
    // Runs once, whatever the outcome: afterwards only the tab's own controls reload it.
    pestanas_[tab].cargada = true;
    cargar(tab);
}

// Reads the tab's fields and runs its query. An empty result means the input was refused and the
// user has been told; a database failure leaves as an exception, which cargar handles.
std::optional<Reporte> ReportesWindow::consultar_reporte(int tab) {
    Db& db = ctx_.db;
    if (tab == TAB_VENTAS_DIA) {
        const auto dia = _parse_fecha(fecha_dia->text());
        if (!dia) {
            ctx_.prompts.warning(this, QStringLiteral("Fecha inválida"),
                                 QStringLiteral("Ingresá la fecha en formato dd/mm/aaaa."));
            return std::nullopt;
        }
        return reporte_ventas_dia(db, *dia);
    }
    if (es_rango(tab)) {
        const LecturaRango lectura = _leer_rango(pestanas_[tab].desde->text(), pestanas_[tab].hasta->text());
        if (!lectura.rango) {
            ctx_.prompts.warning(this, lectura.titulo_error, lectura.texto_error);
            return std::nullopt;
        }
        const RangoFechas& r = *lectura.rango;
        switch (tab) {
        case TAB_VENTAS_PERIODO: {
            ReportePeriodo periodo = reporte_ventas_periodo(db, r);
            // The chart's days are not part of what this method returns, so they are handed over
            // here, before the rest is moved out.
            grafico->set_dias(std::move(periodo.grafico));
            // Moves out only the Reporte part of the period report; the days have already gone to
            // the chart.
            return static_cast<Reporte&&>(std::move(periodo));
        }
        case TAB_ARTICULOS_TOP:
            return reporte_articulos_mas_vendidos(db, r);
        case TAB_VENTAS_DEPARTAMENTO:
            return reporte_ventas_departamento(db, r);
        default:
            return reporte_rentabilidad(db, r);
        }
    }
    switch (tab) {
    case TAB_STOCK_VALORIZADO:
        return reporte_stock_valorizado(db, hoy_);
    case TAB_STOCK_BAJO_MINIMO:
        return reporte_stock_bajo_minimo(db, hoy_);
    case TAB_REPOSICION: {
        const int i = proveedor_combo->currentIndex();
        std::optional<OpcionProveedor> elegido;
        // Index 0 is the entry for all suppliers and -1 means no selection; both leave elegido
        // empty, so there is no filter. Index 3 picks proveedores_[2].
        if (i > 0 && i <= static_cast<int>(proveedores_.size())) elegido = proveedores_[i - 1];
        return reporte_reposicion(db, elegido, hoy_);
    }
    default:
        break;
    }
    // Every other tab has returned by now, so what follows belongs to TAB_VENCIMIENTOS.
    const auto dias = vencimientos::parse_dias_aviso(dias_aviso_entry->text());
    // Tests for a missing value, not for zero: a period of 0 days is accepted.
    if (!dias) {
        ctx_.prompts.warning(this, QStringLiteral("Plazo inválido"),
                             QStringLiteral("Ingresá una cantidad de días válida (0 o más)."));
        return std::nullopt;
    }
    try {
        // The daily alert uses the period from now on.
        vencimientos::guardar_dias_aviso(db, *dias);
    } catch (const std::exception& e) {
        // Not remembering the period must not hide what is expiring.
        log_line(QStringLiteral("No se pudo guardar el plazo de aviso: %1").arg(QString::fromUtf8(e.what())));
    }
    // Uses the number just typed and not the saved one, so the report is right even when saving
    // failed.
    return reporte_vencimientos(db, *dias, incluir_sin_stock->isChecked(), hoy_);
}

// Single entry for running a tab's query. Tab numbers out of range are refused before they can
// index pestanas_.
bool ReportesWindow::cargar(int tab) {
    if (tab < 0 || tab >= CANTIDAD_TABS) return false;
    std::optional<Reporte> reporte;
    {
        // Limited to this inner block, so it ends before mostrar runs and also when the query
        // returns early or throws.
        CursorEspera espera;
        // While the window is being built the exception passes through, so that the opener learns
        // of it; later a failure is only logged and answered with false.
        if (construyendo_) {
            reporte = consultar_reporte(tab);
        } else {
            try {
                reporte = consultar_reporte(tab);
            } catch (const std::exception& e) {
                // The tab keeps its rows and its export data set.
                log_line(QStringLiteral("Reporte «%1»: %2").arg(nombre_tab(tab), QString::fromUtf8(e.what())));
                return false;
            }
        }
    }
    if (!reporte) return false;
    mostrar(tab, std::move(*reporte));
    return true;
}

// Replaces the result of a tab as a whole. Rows and export data come from the same Reporte, so the
// CSV matches what is on screen.
void ReportesWindow::mostrar(int tab, Reporte reporte) {
    Pestana& p = pestanas_[tab];
    p.cargada = true;
    p.modelo->set_filas(std::move(reporte.filas));
    // Tabs without a footer have a null pie.
    if (p.pie) p.pie->setText(reporte.pie);
    p.datos = std::move(reporte.exportacion);
}

void ReportesWindow::exportar_csv() {
    const int tab = notebook->currentIndex();
    const std::optional<DatosExportacion>& datos = pestanas_[tab].datos;
    const std::vector<FilaReporte>& filas = pestanas_[tab].modelo->filas();
    // Covers both a tab that has not loaded successfully yet and a query that found nothing.
    if (!datos || filas.empty()) {
        ctx_.prompts.info(this, QStringLiteral("Sin datos"),
                          QStringLiteral("No hay datos para exportar en esta pestaña.\nEjecutá primero una consulta."));
        return;
    }
    QString ruta =
        ctx_.prompts.save_file(this, QStringLiteral("Exportar a CSV"), datos->nombre_sugerido + ".csv",
                               {QStringLiteral("Archivo CSV (*.csv)"), QStringLiteral("Todos los archivos (*.*)")});
    if (ruta.isEmpty()) return;
    // Only a name without an extension is completed: "ventas" becomes "ventas.csv", while
    // "ventas.txt" stays as typed.
    if (QFileInfo(ruta).suffix().isEmpty()) ruta += QStringLiteral(".csv");
    try {
        CursorEspera espera;
        // The namespace is needed: inside the class the plain name finds the member without
        // parameters, and the call would not compile.
        pos::exportar_csv(ruta, *datos, filas);
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, QStringLiteral("Error al exportar"),
                           QStringLiteral("No se pudo guardar el archivo:\n") + QString::fromUtf8(e.what()));
        return;
    }
    ctx_.prompts.info(this, QStringLiteral("Exportación completa"), QStringLiteral("Reporte exportado a:\n") + ruta);
}

}  // namespace pos
