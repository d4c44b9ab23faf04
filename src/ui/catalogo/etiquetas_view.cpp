/*
 * Lets the user mark articles in a filtered list, set the copies of each, and turn the marks into
 * an HTML sheet opened for printing. The hash `seleccion_`, article id to copies, holds the marks:
 * clicks, keys and buttons change it, and the cells, the summary and the sheet are worked out from
 * it. Searching replaces the model's rows and leaves the hash alone, so marks on hidden articles
 * are printed too. Mouse and keys come in through eventFilter, which relies on the order of Qt's
 * press, release and double-click events. After a change to the hash, the rows and the summary
 * must be refreshed.
 */
#include "ui/catalogo/etiquetas_view.h"

#include "core/base/log.h"
#include "core/catalogo/departamentos.h"
#include "core/catalogo/etiquetas.h"
#include "ui/catalogo/articulos_view.h"
#include "ui/comun/columnas.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace pos {

namespace {

// Both texts go into one arg call, which fills the two places in a single pass. With two chained
// calls, a `%2` inside `donde`, possible because imprimir puts a file path there, would be taken
// for the second place.
void log_etiquetas(const QString& donde, const std::exception& e) {
    log_line(QStringLiteral("[articulos] etiquetas, %1: %2").arg(donde, QString::fromUtf8(e.what())));
}

enum ColEtiquetas { C_MARCA, C_CANTIDAD, C_BARRAS, C_DESCRIPCION, C_PRECIO };

// How many articles without bars the closing box names before "y N más".
constexpr int SIN_BARRAS_NOMBRADOS = 5;

}  // namespace

EtiquetasWindow::EtiquetasWindow(QWidget* parent, const Contexto& ctx) : ctx_(ctx) {
    // The marks are the user's work: no key closes the window by accident.
    preparar_ventana_hija(this, parent, QStringLiteral("Imprimir etiquetas de góndola"), 820, 600, false);
    setMinimumSize(720, 520);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(banda_titulo(QStringLiteral("E T I Q U E T A S"), 50, 14, ctx.colors, Qt::AlignLeft));

    auto* filtros = new QHBoxLayout;
    filtros->setContentsMargins(10, 10, 10, 0);
    filtros->addWidget(etiqueta(QStringLiteral("Buscar:"), fuente(10, true)));
    buscar_entry = new QLineEdit;
    buscar_entry->setObjectName(QStringLiteral("busqueda"));
    buscar_entry->setFont(fuente(10));
    buscar_entry->setFixedWidth(ancho_caracteres(buscar_entry, 28));
    filtros->addWidget(buscar_entry);
    filtros->addSpacing(10);
    filtros->addWidget(etiqueta(QStringLiteral("Departamento:"), fuente(10, true)));
    departamento_combo = new QComboBox;
    departamento_combo->setEditable(false);
    departamento_combo->setFont(fuente(10));
    departamento_combo->setFixedWidth(ancho_caracteres(departamento_combo, 20));
    filtros->addWidget(departamento_combo);
    filtros->addStretch();
    marcar_todos_button = boton(QStringLiteral("Marcar todos"), QStringLiteral("control"));
    limpiar_button = boton(QStringLiteral("Limpiar"), QStringLiteral("control"));
    filtros->addWidget(marcar_todos_button);
    filtros->addWidget(limpiar_button);
    v->addLayout(filtros);

    // The first two columns read `seleccion_` when the view asks for a cell, so the model keeps no
    // marks of its own. With article 12 stored at 3 copies, its row shows X and 3, and an unmarked
    // row shows two empty cells.
    modelo = new TablaModelo<ArticuloLista>(
        {{QStringLiteral("✔"),
          [this](const ArticuloLista& a) { return seleccion_.contains(a.id) ? QStringLiteral("X") : QString(); },
          Qt::AlignHCenter, 35},
         {QStringLiteral("Cant."),
          [this](const ArticuloLista& a) {
              const auto i = seleccion_.constFind(a.id);
              return i == seleccion_.constEnd() ? QString() : QString::number(*i);
          },
          Qt::AlignHCenter, 50},
         {QStringLiteral("Código Barras"),
          [](const ArticuloLista& a) {
              return a.codigo_barras.trimmed().isEmpty() ? QStringLiteral("(sin código)") : a.codigo_barras;
          },
          Qt::AlignLeft, 130},
         {QStringLiteral("Descripción"), [](const ArticuloLista& a) { return a.descripcion; }, Qt::AlignLeft, 330,
          true},
         {QStringLiteral("Precio"),
          [](const ArticuloLista& a) { return QStringLiteral("$ ") + _fmt_precio(a.precio_unitario); }, Qt::AlignRight,
          90}},
        this);
    lista = new QTreeView;
    lista->setObjectName(QStringLiteral("lista"));
    lista->setRootIsDecorated(false);
    lista->setUniformRowHeights(true);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lista->setModel(modelo);
    QHeaderView* h = lista->header();
    h->setStretchLastSection(false);
    h->setSectionsMovable(false);
    for (int i = 0; i < static_cast<int>(modelo->columnas().size()); ++i) {
        lista->setColumnWidth(i, modelo->columnas()[i].ancho);
        h->setSectionResizeMode(i, modelo->columnas()[i].estira ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
    ajustar_columnas_al_cargar(lista);
    // Keys arrive at the view itself and mouse events at its viewport, so each needs its own
    // filter. Qt runs the last installed filter first, so this window sees an event before the
    // view acts on it.
    lista->installEventFilter(this);
    lista->viewport()->installEventFilter(this);
    buscar_entry->installEventFilter(this);
    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(10, 10, 10, 0);
    cuerpo->addWidget(lista, 1);
    cuerpo->addWidget(
        etiqueta(QStringLiteral("Clic para marcar/desmarcar · Doble clic para cambiar cuántas copias imprimir."),
                 fuente(8), QStringLiteral("#666666")));
    v->addLayout(cuerpo, 1);

    auto* grupo = new QGroupBox(QStringLiteral("Formato"));
    auto* g = new QHBoxLayout(grupo);
    g->addWidget(etiqueta(QStringLiteral("Tamaño:"), fuente(10)));
    formato_combo = new QComboBox;
    formato_combo->setEditable(false);
    formato_combo->setFont(fuente(10));
    // The box shows labels while the sheet needs keys, so `formatos_` is filled beside the items
    // and clave_formato looks the choice up there. Labels must differ: two equal ones would share
    // one entry, and the later key would win.
    for (const FormatoEtiqueta& f : FORMATOS) {
        const QString rotulo = QString::fromUtf8(f.etiqueta);
        formatos_.insert(rotulo, QString::fromLatin1(f.clave));
        formato_combo->addItem(rotulo);
    }
    formato_combo->setCurrentText(
        QString::fromUtf8(formato_etiqueta(QString::fromLatin1(FORMATO_POR_DEFECTO)).etiqueta));
    formato_combo->setFixedWidth(ancho_caracteres(formato_combo, 32));
    g->addWidget(formato_combo);
    g->addSpacing(20);
    codigo_interno_check = new QCheckBox(QStringLiteral("Mostrar código interno"));
    codigo_interno_check->setChecked(true);
    g->addWidget(codigo_interno_check);
    g->addStretch();
    auto* formato_fila = new QHBoxLayout;
    formato_fila->setContentsMargins(10, 6, 10, 0);
    formato_fila->addWidget(grupo);
    v->addLayout(formato_fila);

    auto* pie = new QHBoxLayout;
    pie->setContentsMargins(10, 8, 10, 10);
    resumen_label = etiqueta(QString(), fuente(10, true));
    pie->addWidget(resumen_label);
    pie->addStretch();
    imprimir_button = boton(QStringLiteral("Generar e imprimir…"), QStringLiteral("control"));
    cerrar_button = boton(QStringLiteral("Cerrar"));
    pie->addWidget(imprimir_button);
    pie->addWidget(cerrar_button);
    v->addLayout(pie);

    connect(buscar_entry, &QLineEdit::textChanged, this, [this] { load_data(); });
    connect(departamento_combo, &QComboBox::currentIndexChanged, this, [this] { load_data(); });
    connect(marcar_todos_button, &QPushButton::clicked, this, &EtiquetasWindow::marcar_todos);
    connect(limpiar_button, &QPushButton::clicked, this, &EtiquetasWindow::limpiar_seleccion);
    connect(imprimir_button, &QPushButton::clicked, this, [this] { imprimir(); });
    connect(cerrar_button, &QPushButton::clicked, this, &QWidget::close);

    // The departments go first. Filling their box sends no signal, so the list is read once, by
    // the load_data call that follows.
    load_departamentos();
    load_data();
    buscar_entry->setFocus();
}

void EtiquetasWindow::load_departamentos() {
    // Clearing and refilling the box changes its current index, and that signal is connected to
    // load_data. The blocker lasts until the method returns, so it covers setCurrentIndex too; a
    // caller that needs a matching list calls load_data afterwards.
    const QSignalBlocker sin_recarga(departamento_combo);
    departamento_combo->clear();
    departamentos_.clear();
    // Added without item data, which load_data takes as no department filter. It goes in before
    // the query, so the box offers this choice even when the query throws.
    departamento_combo->addItem(QString::fromUtf8(DEPARTAMENTO_TODOS));
    try {
        for (const Departamento& d : listar_departamentos_por_nombre(ctx_.db)) {
            departamentos_.insert(d.nombre, d.id);
            departamento_combo->addItem(d.nombre, d.id);
        }
    } catch (const std::exception& e) {
        log_etiquetas(QStringLiteral("leer los departamentos"), e);
    }
    departamento_combo->setCurrentIndex(0);
}

void EtiquetasWindow::load_data() {
    try {
        std::vector<ArticuloLista> filas = catalogo_.buscar(ctx_.db, buscar_entry->text().trimmed());
        const QVariant dep = departamento_combo->currentData();
        // The search has already been applied; the department is filtered here, on the rows it
        // returned. With department 4 chosen, rows whose `departamento_id` is not 4 are dropped.
        if (dep.isValid()) {
            const int id = dep.toInt();
            std::erase_if(filas, [id](const ArticuloLista& a) { return a.departamento_id != id; });
        }
        modelo->set_filas(std::move(filas));
    } catch (const std::exception& e) {
        modelo->set_filas({});
        log_etiquetas(QStringLiteral("leer la lista"), e);
        ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                           QStringLiteral("No se pudo leer la lista de artículos."));
    }
    // Row numbers belong to the old rows now. Forgetting the pressed row stops a release from
    // counting as a click on whatever article moved into that place, and forgetting the last click
    // stops a later double click from putting back an old mark.
    fila_presionada_ = -1;
    ultimo_clic_.reset();
    actualizar_resumen();
}

int EtiquetasWindow::fila_de(int articulo_id) const {
    const auto& filas = modelo->filas();
    for (size_t i = 0; i < filas.size(); ++i)
        if (filas[i].id == articulo_id) return static_cast<int>(i);
    return -1;
}

QStringList EtiquetasWindow::_valores_fila(int fila) const {
    QStringList valores;
    for (int c = 0; c < modelo->columnCount(); ++c)
        valores << modelo->data(modelo->index(fila, c), Qt::DisplayRole).toString();
    return valores;
}

void EtiquetasWindow::_refrescar_fila(int fila) { modelo->refrescar_filas(fila, fila); }

// No value, zero or a negative count unmarks; a count that is too large is cut to
// MAX_COPIAS_ETIQUETA. Stored counts are therefore 1 or more, and the presence of an id can stand
// for the mark. Nothing is redrawn here: the callers refresh the row and the summary.
void EtiquetasWindow::marcar(int articulo_id, std::optional<int> copias) {
    if (copias && *copias > 0) seleccion_.insert(articulo_id, std::min(*copias, MAX_COPIAS_ETIQUETA));
    else seleccion_.remove(articulo_id);
}

// The old count is not remembered: unmarking an article with 7 copies and marking it again gives
// 1.
void EtiquetasWindow::toggle(int fila) {
    const ArticuloLista* a = modelo->fila(fila);
    if (!a) return;
    marcar(a->id, seleccion_.contains(a->id) ? std::nullopt : std::optional<int>(1));
    _refrescar_fila(fila);
    actualizar_resumen();
}

void EtiquetasWindow::on_click(int fila) {
    const ArticuloLista* a = modelo->fila(fila);
    if (!a) return;
    const auto i = seleccion_.constFind(a->id);
    // Stored before toggle changes the mark, so that on_double_click can put it back. Clicking an
    // article with 7 copies stores 7 and unmarks it; clicking an unmarked one stores no value and
    // marks it with 1.
    ultimo_clic_ = UltimoClic{a->id, i == seleccion_.constEnd() ? std::nullopt : std::optional<int>(*i)};
    toggle(fila);
}

void EtiquetasWindow::on_double_click(int fila) {
    const ArticuloLista* a = modelo->fila(fila);
    if (!a) return;
    const int id = a->id;
    const QString descripcion = a->descripcion;
    // The first click of the double click toggled the row: undo it, so the box
    // proposes what the row had and Cancel leaves it so.
    if (ultimo_clic_ && ultimo_clic_->articulo_id == id) {
        // From 7 copies, the first click removed the mark, this puts 7 back and the box proposes
        // 7. From no mark, the click set 1, this removes it, the box proposes 1, and cancelling
        // leaves the article unmarked.
        marcar(id, ultimo_clic_->antes);
        _refrescar_fila(fila);
        actualizar_resumen();
    }
    ultimo_clic_.reset();
    const auto copias =
        ctx_.prompts.ask_integer(this, QStringLiteral("Cantidad de etiquetas"),
                                 QStringLiteral("¿Cuántas etiquetas de «%1» querés imprimir?").arg(descripcion),
                                 seleccion_.value(id, 1), 0, MAX_COPIAS_ETIQUETA);
    if (!copias) return;
    // The clamp works on the long long before the cast to int, so a huge answer cannot wrap round.
    // Zero passes through, and marcar takes it as unmarking.
    marcar(id, static_cast<int>(std::clamp<long long>(*copias, 0, MAX_COPIAS_ETIQUETA)));
    // The box may have let the list change underneath; find the row again.
    _refrescar_fila(fila_de(id));
    actualizar_resumen();
}

void EtiquetasWindow::marcar_todos() {
    // Goes through the listed rows, so the filters limit what gets marked. Articles already marked
    // keep their copies: with three listed and one of them at 7, the result is 1, 1 and 7.
    for (const ArticuloLista& a : modelo->filas())
        if (!seleccion_.contains(a.id)) seleccion_.insert(a.id, 1);
    modelo->refrescar_filas(0, modelo->rowCount() - 1);
    actualizar_resumen();
}

void EtiquetasWindow::limpiar_seleccion() {
    seleccion_.clear();
    modelo->refrescar_filas(0, modelo->rowCount() - 1);
    actualizar_resumen();
}

void EtiquetasWindow::actualizar_resumen() {
    if (seleccion_.isEmpty()) {
        resumen_label->setText(QStringLiteral("0 etiqueta(s)"));
        return;
    }
    // Hidden articles count too. Three articles with 1, 2 and 7 copies read "10 etiqueta(s) de 3
    // artículo(s)".
    long long total = 0;
    for (int copias : seleccion_) total += copias;
    resumen_label->setText(QStringLiteral("%1 etiqueta(s) de %2 artículo(s)").arg(total).arg(seleccion_.size()));
}

// Turns the label on show back into its key; a text that is not in `formatos_` gives the default
// format.
QString EtiquetasWindow::clave_formato() const {
    return formatos_.value(formato_combo->currentText(), QString::fromLatin1(FORMATO_POR_DEFECTO));
}

// Works in three steps: read the marked articles, write the sheet, open it. A failure in either of
// the first two shows an error and returns no value. A failure to open still returns the path,
// since the sheet has been written by then.
std::optional<QString> EtiquetasWindow::imprimir() {
    if (seleccion_.isEmpty()) {
        ctx_.prompts.warning(this, QStringLiteral("Sin selección"),
                             QStringLiteral("Marcá al menos un artículo para imprimir etiquetas."));
        return std::nullopt;
    }
    const QString formato = clave_formato();
    const QString ruta = QDir(ctx_.paths.etiquetas_dir).filePath(QString::fromLatin1(NOMBRE_HOJA_ETIQUETAS));
    std::vector<ArticuloEtiqueta> articulos;
    {
        // The enclosing block ends the busy state before the sheet is opened and the last box is
        // shown. The early returns end it as well, through the destructor.
        Ocupado ocupado(this, imprimir_button);
        try {
            std::vector<long long> ids;
            ids.reserve(static_cast<size_t>(seleccion_.size()));
            for (auto i = seleccion_.constBegin(); i != seleccion_.constEnd(); ++i) ids.push_back(i.key());
            articulos = obtener_articulos(ctx_.db, ids);
            // The copies live in the window and not in what the query returns, so they are joined
            // on here by id. The ids came from int keys, so narrowing them back loses nothing.
            for (ArticuloEtiqueta& a : articulos) a.cantidad = seleccion_.value(static_cast<int>(a.id), 1);
        } catch (const std::exception& e) {
            log_etiquetas(QStringLiteral("leer los artículos marcados"), e);
            ctx_.prompts.error(this, QStringLiteral("Error de base de datos"),
                               QStringLiteral("No se pudieron leer los artículos seleccionados."));
            return std::nullopt;
        }
        try {
            guardar_html(articulos, ruta, formato, QStringLiteral("$"), codigo_interno_check->isChecked());
        } catch (const std::exception& e) {
            log_etiquetas(QStringLiteral("guardar %1").arg(ruta), e);
            ctx_.prompts.error(
                this, QStringLiteral("No se pudo guardar"),
                QStringLiteral("No se pudo escribir el archivo de etiquetas:\n%1").arg(QString::fromUtf8(e.what())));
            return std::nullopt;
        }
    }

    // Judged as the sheet draws them: a code with blanks around it still gets its bars.
    QStringList sin_barras;
    for (const ArticuloEtiqueta& a : articulos)
        if (!es_ean13_valido(a.codigo_barras.trimmed())) sin_barras << a.descripcion;

    bool abierta = false;
    try {
        abierta = abrir_archivo(ruta, ctx_.os);
    } catch (const std::exception& e) {
        log_etiquetas(QStringLiteral("abrir la hoja"), e);
    }

    // Without a browser the owner needs to know where the sheet is to open it by hand.
    QString texto = abierta ? QStringLiteral("La hoja se abrió en el navegador. Apretá Ctrl+P para imprimir.")
                            : QStringLiteral(
                                  "No se pudo abrir el navegador. La hoja quedó guardada en:\n%1\n\n"
                                  "Abrila con el navegador y apretá Ctrl+P para imprimir.")
                                  .arg(QDir::toNativeSeparators(ruta));
    texto += QStringLiteral(
        "\n\nImportante: en la vista previa poné la "
        "escala en 100% (desactivá «ajustar a la página»), si no el lector no llega a leer el código de barras.");
    if (!sin_barras.isEmpty()) {
        texto += QStringLiteral(
                     "\n\n%1 artículo(s) no tienen un código de barras EAN-13 válido: la etiqueta sale con "
                     "el código en texto, sin barras.\n- %2")
                     .arg(sin_barras.size())
                     .arg(sin_barras.mid(0, SIN_BARRAS_NOMBRADOS).join(QStringLiteral("\n- ")));
        // With 8 such articles the text names 5 and adds "(y 3 más)"; with 5 or fewer, all are
        // named and this is left out.
        if (sin_barras.size() > SIN_BARRAS_NOMBRADOS)
            texto += QStringLiteral("\n- (y %1 más)").arg(sin_barras.size() - SIN_BARRAS_NOMBRADOS);
    }
    ctx_.prompts.info(this, QStringLiteral("Etiquetas generadas"), texto);
    return ruta;
}

// Returning true stops an event here; otherwise the view handles it as well, so a single click
// both toggles the mark and moves the current row. A double click comes as press, release, double
// click, release: the first release calls on_click, the double click calls on_double_click, and
// the last release is passed over.
bool EtiquetasWindow::eventFilter(QObject* objeto, QEvent* evento) {
    const QEvent::Type tipo = evento->type();
    if (objeto == lista->viewport()) {
        if (tipo == QEvent::MouseButtonPress || tipo == QEvent::MouseButtonRelease ||
            tipo == QEvent::MouseButtonDblClick) {
            auto* m = static_cast<QMouseEvent*>(evento);
            if (m->button() != Qt::LeftButton) return QWidget::eventFilter(objeto, evento);
            const QModelIndex i = lista->indexAt(m->position().toPoint());
            const int fila = i.isValid() ? i.row() : -1;
            if (tipo == QEvent::MouseButtonPress) {
                // A release after a double click may never come back here (the box took it).
                soltar_tras_doble_ = false;
                fila_presionada_ = fila;
            } else if (tipo == QEvent::MouseButtonRelease) {
                if (soltar_tras_doble_) {
                    soltar_tras_doble_ = false;
                } else if (fila >= 0 && fila == fila_presionada_) {
                    on_click(fila);
                } else {
                    ultimo_clic_.reset();  // pressed on one row, let go on another: no click
                }
                // Cleared after each release, so that a release counts as a click only with a
                // press of its own before it.
                fila_presionada_ = -1;
            } else {
                // Taken here whole: the second press of a double click neither toggles nor
                // lets the view act on it.
                soltar_tras_doble_ = true;
                if (fila >= 0) {
                    lista->setCurrentIndex(i);
                    on_double_click(fila);
                }
                return true;
            }
        }
    } else if (tipo == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(evento);
        const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
        if (objeto == lista && (tecla->key() == Qt::Key_Space || enter)) {
            const QModelIndex i = lista->currentIndex();
            if (i.isValid()) {
                // A key has no first click to take back. Without this, clicking an unmarked row
                // and then pressing Enter would remove the new mark before the box opened.
                ultimo_clic_.reset();
                if (enter) on_double_click(i.row());
                else toggle(i.row());
            }
            return true;
        }
        // From the search box, Down moves into the list.
        if (objeto == buscar_entry && tecla->key() == Qt::Key_Down && modelo->rowCount() > 0) {
            // A current row is kept; without one, the first row becomes current, so that Space and
            // Enter have something to act on.
            if (!lista->currentIndex().isValid()) lista->setCurrentIndex(modelo->index(0, 0));
            lista->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

}  // namespace pos
