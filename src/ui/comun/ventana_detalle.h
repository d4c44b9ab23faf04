#pragma once
// The read-only detail of a recorded voucher (a sale, a purchase): a heading, an
// optional second line, the voucher's lines as fixed-width text, and "Cerrar",
// which has the focus so that Enter or Esc closes it.

#include "ui/comun/estilos.h"

#include <QString>

class QWidget;

namespace pos {

struct DetalleComprobante {
    QString titulo_ventana;
    QString encabezado;
    QString segunda_linea;  // nothing when empty
    QString texto;          // the lines and the total, as texto_detalle_* writes them
    int ancho = 500;
    int alto = 350;
};

// Shows the detail as a child window of `padre` (deleted when closed) and returns it.
QWidget* mostrar_detalle(QWidget* padre, const Paleta& colores, const DetalleComprobante& detalle);

}  // namespace pos
