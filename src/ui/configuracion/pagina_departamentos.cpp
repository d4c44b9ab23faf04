/*
 * Shows the departments in a list and lets the user add, rename, delete and reorder them with
 * buttons or keys, both leading to the same methods. An action takes its department from
 * seleccionado, or a name from _pedir_texto, calls the catalogue function on the database, and
 * then has load_departamentos rebuild the list from there. The view is therefore never patched by
 * hand, and a failed action leaves it as it was. Row pointers from the model must not be kept
 * across such a reload.
 */
#include "ui/configuracion/pagina_departamentos.h"

#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <vector>

namespace pos {

namespace {

// Keys that run an action while a widget has the keyboard, before the widget sees them.
class TeclasDeLista : public QObject {
public:
    using Acciones = std::vector<std::pair<QKeyCombination, std::function<void()>>>;
    // The parent owns the filter, so it lives as long as the list it is installed on.
    TeclasDeLista(QObject* padre, Acciones acciones) : QObject(padre), acciones_(std::move(acciones)) {}
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() == QEvent::KeyPress) {
            const auto* tecla = static_cast<QKeyEvent*>(evento);
            // Keypad keys carry an extra modifier that would spoil the exact comparison below.
            // Keypad Enter arrives as Key_Enter with KeypadModifier; with that bit removed it
            // equals the plain Key_Enter entry.
            const Qt::KeyboardModifiers mods = tecla->modifiers() & ~Qt::KeypadModifier;
            for (const auto& [combinacion, accion] : acciones_) {
                // Modifiers must match exactly: Ctrl+Up moves a department, while plain Up matches
                // no entry and goes on to the list, which moves its selection.
                if (combinacion.key() == tecla->key() && combinacion.keyboardModifiers() == mods) {
                    accion();
                    // True ends the event here, so the list does not also react to the key. It
                    // also leaves the loop, so the first match wins.
                    return true;
                }
            }
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    Acciones acciones_;
};

}  // namespace

PaginaDepartamentos::PaginaDepartamentos(const Contexto& ctx) : PaginaConfiguracion(ctx) {
    columna()->addWidget(
        nota(QStringLiteral("Los primeros 8 departamentos (en este orden) se muestran en el\n"
                            "panel derecho del POS.")));
    auto* h = new QHBoxLayout;
    departamentos_modelo_ = new TablaModelo<FilaDepartamento>(
        {{QStringLiteral("Departamento"),
          [](const FilaDepartamento& f) {
              // The blank prefix stands in for the dot, so that names with and without a mark
              // start at about the same place.
              return (f.en_mostrador ? QStringLiteral("  ●  ") : QStringLiteral("     ")) + f.departamento.nombre;
          }}},
        this);
    departamentos_list_ = new QListView;
    departamentos_list_->setObjectName(QStringLiteral("departamentos_list"));
    departamentos_list_->setModel(departamentos_modelo_);
    departamentos_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    departamentos_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    departamentos_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    departamentos_list_->setFont(fuente(11));
    departamentos_list_->setUniformItemSizes(true);
    departamentos_list_->setStyleSheet(QStringLiteral("QListView { background: white; }"));
    // Room for twelve lines plus 8 pixels for the frame: a line spacing of 18 gives 18 * 12 + 8 =
    // 224. The font has to be set before this, since it is what gets measured.
    departamentos_list_->setMinimumHeight(QFontMetrics(departamentos_list_->font()).lineSpacing() * 12 + 8);
    h->addWidget(departamentos_list_, 1);

    auto* botones = new QVBoxLayout;
    const struct {
        const char* texto;
        const char* nombre;
        std::function<void()> accion;
    } acciones[] = {
        {"Agregar", "agregar_button", [this] { _agregar_departamento(); }},
        {"Renombrar", "renombrar_button", [this] { _renombrar_departamento(); }},
        {"Eliminar", "eliminar_button", [this] { _eliminar_departamento(); }},
        {"Subir", "subir_button", [this] { _mover_departamento(-1); }},
        {"Bajar", "bajar_button", [this] { _mover_departamento(+1); }},
    };
    for (const auto& a : acciones) {
        auto* b = boton_accion(QString::fromUtf8(a.texto));
        b->setObjectName(QLatin1String(a.nombre));
        b->setFixedWidth(ancho_caracteres(b, 12));
        // The connection stores its own copy of the function, so the local array may go away when
        // the constructor ends.
        connect(b, &QPushButton::clicked, this, a.accion);
        botones->addWidget(b);
    }
    botones->addStretch();
    h->addLayout(botones);
    columna()->addLayout(h, 1);

    // Keys on the list for a keyboard user: Insert adds, F2 or Return renames,
    // Delete deletes, Ctrl+Up and Ctrl+Down move.
    departamentos_list_->installEventFilter(
        new TeclasDeLista(departamentos_list_,
                          {{QKeyCombination(Qt::Key_Insert), [this] { _agregar_departamento(); }},
                           {QKeyCombination(Qt::Key_F2), [this] { _renombrar_departamento(); }},
                           {QKeyCombination(Qt::Key_Return), [this] { _renombrar_departamento(); }},
                           {QKeyCombination(Qt::Key_Enter), [this] { _renombrar_departamento(); }},
                           {QKeyCombination(Qt::Key_Delete), [this] { _eliminar_departamento(); }},
                           {QKeyCombination(Qt::ControlModifier, Qt::Key_Up), [this] { _mover_departamento(-1); }},
                           {QKeyCombination(Qt::ControlModifier, Qt::Key_Down), [this] { _mover_departamento(+1); }}}));
    // This page does not override cargar, so it reads its rows here, once the model and the view
    // exist.
    load_departamentos();
}

QString PaginaDepartamentos::titulo() const { return QStringLiteral("Departamentos"); }

QWidget* PaginaDepartamentos::campo_inicial() const { return departamentos_list_; }

void PaginaDepartamentos::load_departamentos(std::optional<int> seleccionar) {
    std::vector<FilaDepartamento> filas;
    const std::vector<Departamento> deps = listar_departamentos(ctx_.db);
    for (size_t i = 0; i < deps.size(); ++i) {
        // Marks go by position, not by any field of the department: with a limit of 8, positions 0
        // to 7 are marked and position 8 is not. Moving a department can thus change the mark of
        // its neighbour as well.
        filas.push_back({deps[i], static_cast<int>(i) < DEPARTAMENTOS_EN_MOSTRADOR});
    }
    departamentos_modelo_->set_filas(std::move(filas));
    // Without an id no row is selected here; an id that is no longer in the list ends the same
    // way, after the loop finds no match.
    if (!seleccionar) return;
    const auto& f = departamentos_modelo_->filas();
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i].departamento.id == *seleccionar) {
            const QModelIndex idx = departamentos_modelo_->index(static_cast<int>(i), 0);
            departamentos_list_->setCurrentIndex(idx);
            // The current row and the selection are separate things in Qt. seleccionado reads the
            // selection, so it is set explicitly.
            departamentos_list_->selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect);
            departamentos_list_->scrollTo(idx);
            break;
        }
    }
}

const Departamento* PaginaDepartamentos::seleccionado() {
    const QModelIndexList sel = departamentos_list_->selectionModel()->selectedIndexes();
    // Points at a row of the model, not at a copy. Callers copy what they need before a prompt or
    // a reload.
    const FilaDepartamento* f = sel.isEmpty() ? nullptr : departamentos_modelo_->fila(sel.front().row());
    if (!f) {
        ctx_.prompts.warning(this, QStringLiteral("Atención"),
                             QStringLiteral("Seleccione un departamento de la lista."));
        return nullptr;
    }
    return &f->departamento;
}

std::optional<QString> PaginaDepartamentos::_pedir_texto(const QString& titulo, const QString& etiqueta,
                                                         const QString& valor_inicial) {
    const auto texto = ctx_.prompts.ask_text(this, titulo, etiqueta, valor_inicial);
    // Cancelling and typing only blanks both count as no answer. Otherwise the name comes back
    // trimmed, so "  Bebidas " becomes "Bebidas".
    if (!texto || texto->trimmed().isEmpty()) return std::nullopt;
    return texto->trimmed();
}

bool PaginaDepartamentos::_agregar_departamento() {
    const auto nombre =
        _pedir_texto(QStringLiteral("Nuevo departamento"), QStringLiteral("Nombre del departamento:"), {});
    if (!nombre) return false;
    int id = 0;
    try {
        id = agregar_departamento(ctx_.db, *nombre);
    } catch (const std::exception& e) {
        ctx_.prompts.error(
            this, QStringLiteral("Error"),
            QStringLiteral("No se pudo agregar. ¿Nombre duplicado?\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // Selects the new department, wherever the catalogue's order puts it.
    load_departamentos(id);
    return true;
}

bool PaginaDepartamentos::_renombrar_departamento() {
    const Departamento* d = seleccionado();
    if (!d) return false;
    // A copy, because the name and id are still needed after the prompt, and load_departamentos
    // replaces the rows that d points into.
    const Departamento dep = *d;
    const auto nombre =
        _pedir_texto(QStringLiteral("Renombrar departamento"), QStringLiteral("Nuevo nombre:"), dep.nombre);
    // The same name again is no change: nothing is written and no box appears. The comparison is
    // case-sensitive, so "bebidas" to "Bebidas" does go through.
    if (!nombre || *nombre == dep.nombre) return false;
    try {
        renombrar_departamento(ctx_.db, dep.id, *nombre);
    } catch (const std::exception& e) {
        ctx_.prompts.error(
            this, QStringLiteral("Error"),
            QStringLiteral("No se pudo renombrar. ¿Nombre duplicado?\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    load_departamentos(dep.id);
    return true;
}

bool PaginaDepartamentos::_eliminar_departamento() {
    const Departamento* d = seleccionado();
    if (!d) return false;
    const Departamento dep = *d;
    if (!ctx_.prompts.ask_yes_no(this, QStringLiteral("Confirmar"),
                                 QStringLiteral("¿Eliminar el departamento «%1»?\n\nLos artículos asociados quedarán "
                                                "sin departamento (no se borran).")
                                     .arg(dep.nombre),
                                 Prompts::Defecto::no)) {
        return false;
    }
    try {
        eliminar_departamento(ctx_.db, dep.id);
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo eliminar: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // No id is passed, because the department just deleted can no longer be selected.
    load_departamentos();
    return true;
}

// paso is -1 for one place up and +1 for one place down, as the buttons and the Ctrl+arrow keys
// pass it.
bool PaginaDepartamentos::_mover_departamento(int paso) {
    const Departamento* d = seleccionado();
    if (!d) return false;
    const int id = d->id;
    try {
        // False means that nothing moved, so the list is left alone and no message is shown.
        if (!mover_departamento(ctx_.db, id, paso)) return false;
    } catch (const std::exception& e) {
        ctx_.prompts.error(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo reordenar: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // Selecting the same id keeps the selection on the moved department, so pressing Ctrl+Down
    // twice takes it two places down.
    load_departamentos(id);
    return true;
}

}  // namespace pos
