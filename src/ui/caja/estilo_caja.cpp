/*
 * Turns palette colours into style-sheet text and builds from them the figure panels and large
 * buttons that dialogs place in their layouts.
 */
#include "ui/caja/estilo_caja.h"

#include <QLabel>
#include <QPushButton>

namespace pos {

QString color(const Paleta& p, const char* clave) { return p.value(QLatin1String(clave)).name(); }

QLabel* display(const QString& texto, double puntos, const Paleta& colors) {
    auto* l = etiqueta(texto, fuente(puntos, true, true));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: %1; background: #0F2042; border: 1px solid #2D3748; padding: 6px;")
                         .arg(color(colors, "total_fg")));
    // Room for 14 zeros in the panel's own font plus 16 pixels, of which padding and border take 2
    // × (6 + 1) = 14.
    l->setMinimumWidth(QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('0')) * 14 + 16);
    return l;
}

QPushButton* boton_grande(const QString& texto, double puntos, const Paleta& colors) {
    auto* b = new QPushButton(texto);
    b->setFont(fuente(puntos, true));
    b->setCursor(Qt::PointingHandCursor);
    // With focus, the 2 pixel border and 8 of padding add up to the usual 10, so the button does
    // not change size.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; padding: 10px; }"
                                    "QPushButton:hover, QPushButton:pressed { background: #4299E1; }"
                                    "QPushButton:focus { border: 2px solid %2; padding: 8px; }")
                         .arg(color(colors, "accent"), QString::fromLatin1(COLOR_FOCO)));
    // Qt leaves this off for a button outside a QDialog, and Return would then not click it.
    b->setAutoDefault(true);
    return b;
}

}  // namespace pos
