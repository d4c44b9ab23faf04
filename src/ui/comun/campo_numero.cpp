/*
 * Validates number fields on each edit, writing the comma as a point and refusing what cannot be
 * part of a decimal.
 */
#include "ui/comun/campo_numero.h"

#include "core/base/formato.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolTip>

namespace pos {

FiltroDecimal::FiltroDecimal(QLineEdit* campo) : QValidator(campo), campo_(campo) {}

QValidator::State FiltroDecimal::validate(QString& texto, int&) const {
    const QString con_punto = coma_a_punto(texto);
    if (_es_decimal_parcial(con_punto)) {
        texto = con_punto;
        return Acceptable;
    }
    // A field not on screen refuses in silence, since there is nowhere to show the note.
    if (campo_ && campo_->isVisible()) {
        QApplication::beep();
        QToolTip::showText(campo_->mapToGlobal(QPoint(0, campo_->height())), QString::fromUtf8(AVISO_SOLO_NUMEROS),
                           campo_);
    }
    return Invalid;
}

// The field is the validator's parent and so deletes it.
void filtrar_decimal(QLineEdit* campo) { campo->setValidator(new FiltroDecimal(campo)); }

}  // namespace pos
