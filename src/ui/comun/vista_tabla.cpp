#include "ui/comun/vista_tabla.h"

#include <QItemSelectionModel>

namespace pos {

QTreeView* nueva_vista_tabla() {
    auto* t = new QTreeView;
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    return t;
}

int fila_seleccionada(const QTreeView* vista) {
    if (!vista->selectionModel()) return -1;
    const QModelIndexList sel = vista->selectionModel()->selectedRows();
    return sel.isEmpty() ? -1 : sel.first().row();
}

}  // namespace pos
