#pragma once
// Number fields (amounts, prices, quantities) as people type them.

#include <QValidator>

class QLineEdit;

namespace pos {

// What the field says when a typed or pasted character cannot go into a number.
inline constexpr const char* AVISO_SOLO_NUMEROS = "Sólo números: la coma o el punto separan los decimales.";

// Keystroke filter of a number field: digits with at most one decimal separator. A comma is
// the decimal point and is shown as one ("2500,50" becomes "2500.50" as it is typed), so the
// field reads what will be stored. Any other character is refused with a beep and a note under
// the field; nothing typed disappears without a word.
class FiltroDecimal : public QValidator {
public:
    explicit FiltroDecimal(QLineEdit* campo);
    State validate(QString& texto, int& pos) const override;

private:
    QLineEdit* campo_;
};

// Gives `campo` the filter above.
void filtrar_decimal(QLineEdit* campo);

}  // namespace pos
