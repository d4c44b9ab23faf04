#include "core/base/texto_fijo.h"

#include "core/base/formato.h"

#include <QRegularExpression>

#include <algorithm>

namespace pos {

QString cortar(const QString& s, int n) {
    const QList<uint> cp = s.toUcs4();
    if (cp.size() <= n) return s;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cp.constData()), std::max(0, n));
}

QString desde(const QString& s, int n) {
    const QList<uint> cp = s.toUcs4();
    if (cp.size() <= n) return {};
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cp.constData()) + n, cp.size() - n);
}

QString izq(const QString& s, int ancho) { return s + QString(std::max(0, ancho - largo(s)), ' '); }
QString der(const QString& s, int ancho) { return QString(std::max(0, ancho - largo(s)), ' ') + s; }

QStringList envolver(const QString& texto, int ancho) {
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    QStringList lineas;
    QString actual;
    for (const QString& palabra : texto.split(blancos, Qt::SkipEmptyParts)) {
        if (actual.isEmpty()) {
            actual = palabra;
        } else if (largo(actual) + 1 + largo(palabra) <= ancho) {
            actual += ' ' + palabra;
        } else {
            lineas << actual;
            actual = palabra;
        }
    }
    if (!actual.isEmpty()) lineas << actual;
    return lineas;
}

void Renglones::centrada(const QString& s) { linea(centrar(s, w_)); }

void Renglones::fila_monto(const QString& etiqueta, const QString& monto) {
    const int s = w_ - largo(monto);
    if (s <= largo(etiqueta)) return linea(cortar(etiqueta + ' ' + monto, w_));
    linea(izq(etiqueta, s) + monto);
}

void Renglones::fila_monto_entera(const QString& etiqueta, const QString& monto) {
    linea(etiqueta + QString(std::max(0, w_ - largo(monto) - largo(etiqueta)), ' ') + monto);
}

void Renglones::fila_monto_partida(const QString& etiqueta, const QString& monto) {
    if (largo(etiqueta) < w_ - largo(monto)) return fila_monto(etiqueta, monto);
    for (const QString& l : envolver(etiqueta, w_)) linea(l);
    linea(der(monto, w_));
}

void Renglones::texto_y_monto(const QString& texto, const QString& monto) {
    if (largo(texto) + largo(monto) <= w_) return linea(texto + monto);
    for (const QString& l : envolver(texto, w_)) linea(l);
    linea(der(monto, w_));
}

QString Renglones::texto() const { return (l_ + QStringList{QString(5, '\n')}).join('\n'); }

}  // namespace pos
