/*
 * Lays out the list window and turns its mouse, keyboard and button input into calls to the
 * subclass's virtual actions. Typing in the search box runs load_data, which is expected to read
 * the text back through filtro. Enter, double-click and the edit button all end in open_edit_form,
 * which can ask fila_actual for the row to act on. The constructor does not load anything: the
 * model and the first load come after it.
 */
#include "ui/comun/manager_window.h"

#include "ui/comun/estilos.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

ManagerWindow::ManagerWindow(QWidget* padre, const Contexto& ctx, const Textos& t) : ctx_(ctx) {
    preparar_ventana_hija(this, padre, t.titulo_ventana, t.ancho, t.alto);
    // The default 800 by 500 window can shrink to 640 by 400, while one created 500 wide keeps 500
    // as its minimum.
    setMinimumSize(std::min(t.ancho, 640), std::min(t.alto, 400));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(banda_titulo(t.banda, 50, 14, ctx.colors, Qt::AlignLeft));

    QHBoxLayout* fila_busqueda = nullptr;
    if (!t.etiqueta_busqueda.isEmpty()) {
        auto* fila = new QHBoxLayout;
        fila->setContentsMargins(10, 10, 10, 0);
        fila->addWidget(etiqueta(t.etiqueta_busqueda, fuente(10, true)));
        busqueda = new QLineEdit;
        busqueda->setObjectName(QStringLiteral("busqueda"));
        busqueda->setFont(fuente(11));
        fila->addWidget(busqueda, 1);
        v->addLayout(fila);
        fila_busqueda = fila;
        // Connected while the box is empty and nothing here writes to it, so the pure virtual
        // load_data is not reached during construction.
        connect(busqueda, &QLineEdit::textChanged, this, [this] { load_data(); });
        busqueda->installEventFilter(this);
    }

    auto* cuerpo = new QHBoxLayout;
    cuerpo->setContentsMargins(10, 10, 10, 10);
    lista = new QTreeView;
    lista->setObjectName(QStringLiteral("lista"));
    lista->setRootIsDecorated(false);
    lista->setUniformRowHeights(true);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lista->installEventFilter(this);
    cuerpo->addWidget(lista, 1);
    connect(lista, &QTreeView::doubleClicked, this, [this] { open_edit_form(); });

    botonera_ = new QVBoxLayout;
    auto* nuevo = boton(t.nuevo);
    auto* editar = boton(t.editar);
    auto* eliminar = boton(t.eliminar, QStringLiteral("danger"));
    for (auto* b : {nuevo, editar, eliminar}) botonera_->addWidget(b);
    // The stretch closes the column, so a button appended later through botonera() goes to the
    // bottom; to sit right under the three it has to be inserted before the stretch.
    botonera_->addStretch();
    cuerpo->addLayout(botonera_);
    v->addLayout(cuerpo, 1);
    connect(nuevo, &QPushButton::clicked, this, [this] { open_new_form(); });
    connect(editar, &QPushButton::clicked, this, [this] { open_edit_form(); });
    connect(eliminar, &QPushButton::clicked, this, [this] { delete_item(); });

    // Beside the search box, but after the buttons in the focus chain: Tab goes from the
    // box into the list.
    if (fila_busqueda) {
        limpiar_button = boton(QStringLiteral("Limpiar"), QStringLiteral("control"));
        fila_busqueda->addWidget(limpiar_button);
        connect(limpiar_button, &QPushButton::clicked, this, &ManagerWindow::clear_search);
    }
}

bool ManagerWindow::eventFilter(QObject* objeto, QEvent* evento) {
    // Tabbing into the list makes its current row the selected one, so Enter and "Editar" act
    // on the row that shows as current.
    if (objeto == lista && evento->type() == QEvent::FocusIn) {
        // Only Tab and Shift+Tab count, since a mouse click picks its own row.
        const auto razon = static_cast<QFocusEvent*>(evento)->reason();
        if (razon == Qt::TabFocusReason || razon == Qt::BacktabFocusReason) {
            const QModelIndex actual = lista->currentIndex();
            // A row already selected is kept. With no current index it falls back to row 0, which
            // seleccionar_fila ignores in an empty list.
            if (!fila_actual()) seleccionar_fila(actual.isValid() ? actual.row() : 0);
        }
    }
    if (evento->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(evento);
        const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
        if (objeto == lista && enter) {
            open_edit_form();
            // Consumes the key, so the tree does not handle the same Enter as well.
            return true;
        }
        // From the search box, Down moves into the list.
        if (objeto == busqueda && tecla->key() == Qt::Key_Down && lista->model() && lista->model()->rowCount() > 0) {
            // Needed here because setFocus without a reason does not count as tabbing, so the
            // FocusIn branch above leaves the selection alone.
            asegurar_seleccion();
            lista->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

QString ManagerWindow::filtro() const { return busqueda ? busqueda->text().trimmed() : QString(); }

void ManagerWindow::clear_search() {
    if (!busqueda) return;
    busqueda->clear();  // reloads through the box's change signal
    busqueda->setFocus();
}

// Reads the selection and not the current index, since a view can have a current row that is not
// selected. There is no selection model until a model is set.
std::optional<int> ManagerWindow::fila_actual() const {
    if (!lista->selectionModel()) return std::nullopt;
    const QModelIndexList sel = lista->selectionModel()->selectedRows();
    if (sel.isEmpty()) return std::nullopt;
    return sel.first().row();
}

void ManagerWindow::seleccionar_fila(int fila) {
    // With 3 rows only 0 to 2 pass; anything else leaves the selection as it was.
    if (!lista->model() || fila < 0 || fila >= lista->model()->rowCount()) return;
    const QModelIndex i = lista->model()->index(fila, 0);
    lista->setCurrentIndex(i);
    // Leaves exactly this row selected across its columns, which is what selectedRows needs to
    // report it to fila_actual.
    lista->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ManagerWindow::asegurar_seleccion() {
    if (!fila_actual()) seleccionar_fila(0);
}

}  // namespace pos
