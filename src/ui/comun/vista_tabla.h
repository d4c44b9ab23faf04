#pragma once
// The list view every window shows a TablaModelo in: one row per record, whole
// rows selected one at a time, columns sized as the model describes them.

#include "ui/comun/columnas.h"
#include "ui/comun/tabla_modelo.h"

#include <QHeaderView>
#include <QTreeView>

namespace pos {

enum class AnchoColumnas {
    segun_contenido,  // widened to their text at every load; the user may drag them
    fijo,             // the widths the model gives, always (the counter's cart)
};

QTreeView* nueva_vista_tabla();

// Shows `modelo` in `vista` with its columns' widths, stretch and alignment.
template <typename T>
void mostrar_modelo(QTreeView* vista, TablaModelo<T>* modelo, AnchoColumnas ancho = AnchoColumnas::segun_contenido) {
    vista->setModel(modelo);
    QHeaderView* h = vista->header();
    h->setStretchLastSection(false);
    const auto no_estira = ancho == AnchoColumnas::fijo ? QHeaderView::Fixed : QHeaderView::Interactive;
    for (int i = 0; i < static_cast<int>(modelo->columnas().size()); ++i) {
        const ColumnaTabla<T>& c = modelo->columnas()[i];
        vista->setColumnWidth(i, c.ancho);
        h->setSectionResizeMode(i, c.estira ? QHeaderView::Stretch : no_estira);
    }
    if (ancho == AnchoColumnas::segun_contenido) ajustar_columnas_al_cargar(vista);
}

// The selected row, or -1.
int fila_seleccionada(const QTreeView* vista);

}  // namespace pos
