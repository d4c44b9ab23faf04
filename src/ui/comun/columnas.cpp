/*
 * Sizes the columns of a tree view from their contents, now and after each model reset. It
 * measures the visible columns first, choosing the widest stretchable one, and then applies the
 * widths.
 */
#include "ui/comun/columnas.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace pos {

namespace {
// The columns the window set to stretch, remembered the first time: of them only the one with
// the widest text stretches, the others fit their text like the rest.
const char* const ESTIRABLES = "pos_columnas_estirables";
}  // namespace

void ajustar_columnas(QTreeView* vista, int tope) {
    QAbstractItemModel* m = vista->model();
    if (!m) return;
    QHeaderView* h = vista->header();
    auto* base = static_cast<QAbstractItemView*>(vista);  // sizeHintForColumn is public here
    QList<int> estirables;
    // The list is kept on the view because this function changes the modes itself: after one run
    // only the chosen column still stretches, and reading the modes again would lose the other
    // candidates.
    if (const QVariant v = vista->property(ESTIRABLES); v.isValid()) {
        estirables = v.value<QList<int>>();
    } else {
        for (int c = 0; c < h->count(); ++c)
            if (h->sectionResizeMode(c) == QHeaderView::Stretch) estirables << c;
        vista->setProperty(ESTIRABLES, QVariant::fromValue(estirables));
    }
    int elegida = -1, mas_ancha = -1;
    std::vector<int> anchos(static_cast<size_t>(m->columnCount()), 0);
    for (int c = 0; c < m->columnCount(); ++c) {
        if (vista->isColumnHidden(c)) continue;
        anchos[c] = std::max(h->sectionSizeHint(c), base->sizeHintForColumn(c) + 6);
        // The strict comparison leaves a tie with the column of lower index.
        if (estirables.contains(c) && anchos[c] > mas_ancha) {
            mas_ancha = anchos[c];
            elegida = c;
        }
    }
    for (int c = 0; c < m->columnCount(); ++c) {
        if (vista->isColumnHidden(c)) continue;
        if (c == elegida) {
            h->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        // A stretched section ignores resizeSection(), so its mode has to change first.
        if (h->sectionResizeMode(c) == QHeaderView::Stretch) h->setSectionResizeMode(c, QHeaderView::Interactive);
        // `tope` never cuts a heading. With 380, a 500-pixel text under a 90-pixel heading gets
        // 380; under a 420-pixel heading it gets 420.
        h->resizeSection(c, std::min(anchos[c], std::max(tope, h->sectionSizeHint(c))));
    }
}

void ajustar_columnas_al_cargar(QTreeView* vista, int tope) {
    ajustar_columnas(vista, tope);
    // The connection belongs to the model set at this moment, so set the model before calling. It
    // ends when the view is destroyed.
    if (QAbstractItemModel* m = vista->model())
        QObject::connect(m, &QAbstractItemModel::modelReset, vista, [vista, tope] { ajustar_columnas(vista, tope); });
}

}  // namespace pos
