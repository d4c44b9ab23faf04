/*
 * Lays out a grid of buttons for digits, a point and a backspace, and turns each click into an
 * edit of a text owned by the dialog. The keypad keeps no text itself: pulsar reads the target,
 * edits a copy and hands it back through set, whose signal tells whoever watches.
 */
#include "ui/caja/teclado_numerico.h"

#include <QGridLayout>
#include <QPushButton>

namespace pos {

TecladoNumerico::TecladoNumerico(QWidget* parent, TextoObservable* target, const Paleta&, bool solo_enteros)
    : QWidget(parent), target_(target) {
    auto* g = new QGridLayout(this);
    g->setSpacing(3);
    g->setContentsMargins(0, 0, 0, 0);
    const char* const teclas[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {"0", ".", "<"}};
    for (int fila = 0; fila < 4; ++fila) {
        for (int col = 0; col < 3; ++col) {
            const QString texto = QString::fromLatin1(teclas[fila][col]);
            // The cell stays empty, so tecla(".") returns null on an integer keypad.
            if (solo_enteros && texto == QLatin1String(".")) continue;
            auto* b = new QPushButton(texto, this);
            b->setObjectName(QStringLiteral("tecla_") + texto);
            b->setFont(fuente(18, true));
            b->setCursor(Qt::PointingHandCursor);
            // A tap leaves the keyboard focus where it was.
            b->setFocusPolicy(Qt::NoFocus);
            b->setMinimumHeight(QFontMetrics(b->font()).height() + 8 + 16);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            b->setStyleSheet(
                QStringLiteral("QPushButton { background: #2D3748; color: white; border: none; }"
                               "QPushButton:pressed { background: #4A5568; }"));
            connect(b, &QPushButton::clicked, this, [this, texto] { pulsar(texto); });
            g->addWidget(b, fila, col);
        }
    }
    for (int i = 0; i < 3; ++i) g->setColumnStretch(i, 1);
    for (int i = 0; i < 4; ++i) g->setRowStretch(i, 1);
}

QPushButton* TecladoNumerico::tecla(const QString& texto) const {
    return findChild<QPushButton*>(QStringLiteral("tecla_") + texto);
}

void TecladoNumerico::pulsar(const QString& tecla) {
    QString t = target_->texto();
    if (tecla == QLatin1String("<")) {
        // On an empty text this does nothing, and set then emits no signal.
        t.chop(1);
    } else if (tecla == QLatin1String(".")) {
        if (t.contains('.')) return;
        // Pressing "." and "5" on an empty text gives "0.5".
        t = t.isEmpty() ? QStringLiteral("0.") : t + '.';
    } else {
        t += tecla;
    }
    target_->set(t);
}

}  // namespace pos
