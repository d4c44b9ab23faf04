#pragma once
// Fixed-width text for rolls and plain-text files: widths count characters
// (code points), never UTF-16 units or bytes.

#include <QString>
#include <QStringList>

#include "core/base/formato.h"

namespace pos {

// The first `n` characters.
QString cortar(const QString& s, int n);
// What follows the first `n` characters.
QString desde(const QString& s, int n);
// Padded with blanks to `ancho` on the right (izq) or the left (der); longer text stays whole.
QString izq(const QString& s, int ancho);
QString der(const QString& s, int ancho);
// Words laid out in lines of at most `ancho` characters; a longer word stands alone.
QStringList envolver(const QString& texto, int ancho);

// Lines of a roll `ancho` characters wide.
class Renglones {
public:
    explicit Renglones(int ancho) : w_(ancho) {}
    int ancho() const { return w_; }
    // Control characters never reach the file or the printer.
    void linea(const QString& s) { l_ << sin_controles(s); }
    void centrada(const QString& s);
    // Label on the left, amount flush right; cut to the width when both do not fit.
    void fila_monto(const QString& etiqueta, const QString& monto);
    // Label on the left, amount flush right, never cut (the amount pushes past the width).
    void fila_monto_entera(const QString& etiqueta, const QString& monto);
    // Label on the left, amount flush right; when both do not fit, the label (wrapped) and the
    // amount flush right on a line of its own, so neither is cut.
    void fila_monto_partida(const QString& etiqueta, const QString& monto);
    // The text with the amount right after it; when both do not fit, the text (wrapped) and
    // the amount flush right on a line of its own.
    void texto_y_monto(const QString& texto, const QString& monto);
    void doble() { linea(QString(w_, '=')); }
    // Lines so far: the index the next line will have.
    int cantidad() const { return static_cast<int>(l_.size()); }
    void simple() { linea(QString(w_, '-')); }
    // The lines joined, with the five blank lines that feed the paper past the cutter.
    QString texto() const;

private:
    int w_;
    QStringList l_;
};

}  // namespace pos
