#pragma once
// The on-screen keypad of the login and opening dialogs, and the text it edits.

#include "ui/comun/estilos.h"

#include <QObject>
#include <QWidget>

class QPushButton;

namespace pos {

// A text the keypad edits and its dialog watches.
class TextoObservable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& texto() const { return texto_; }
    void set(const QString& t) {
        if (t == texto_) return;
        texto_ = t;
        emit cambiado(texto_);
    }
signals:
    void cambiado(const QString& texto);

private:
    QString texto_;
};

class TecladoNumerico : public QWidget {
    Q_OBJECT
public:
    TecladoNumerico(QWidget* parent, TextoObservable* target, const Paleta& colors, bool solo_enteros);
    // What a key does: a digit, "." or "<".
    void pulsar(const QString& tecla);
    QPushButton* tecla(const QString& texto) const;

private:
    TextoObservable* target_;
};

}  // namespace pos
