#pragma once
// The look the register's dialogs share: dark amount displays and large accent buttons.

#include "ui/comun/estilos.h"

class QLabel;
class QPushButton;

namespace pos {

// The palette's colour `clave` as a style-sheet name.
QString color(const Paleta& p, const char* clave);
// A large centred figure on the dark panel.
QLabel* display(const QString& texto, double puntos, const Paleta& colors);
// A wide accent button that Return presses while it has the keyboard.
QPushButton* boton_grande(const QString& texto, double puntos, const Paleta& colors);

}  // namespace pos
