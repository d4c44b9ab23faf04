#pragma once
// Column widths that show what a list holds.

class QTreeView;

namespace pos {

// Each column is as wide as its heading and its widest cell (rows on screen and up to a
// thousand more), at most `tope` pixels. Of the columns the window set to stretch, the one
// with the widest text takes what the others leave; the rest fit their text. Call it after the rows change;
// `ajustar_columnas_al_cargar` does it on every reset of the model from now on.
void ajustar_columnas(QTreeView* vista, int tope = 380);
void ajustar_columnas_al_cargar(QTreeView* vista, int tope = 380);

}  // namespace pos
