/*
 * Builds the line edit without a parent, so it belongs to the caller until a layout adopts it.
 */
#include "ui/reportes/campo_fecha.h"

#include "core/reportes/reportes.h"
#include "ui/comun/estilos.h"

#include <QLineEdit>

namespace pos {

QLineEdit* campo_fecha(const QDate& fecha, const QString& nombre) {
    auto* e = new QLineEdit(fmt_fecha(fecha));
    if (!nombre.isEmpty()) e->setObjectName(nombre);
    e->setFixedWidth(ancho_caracteres(e, 12));
    return e;
}

}  // namespace pos
