/*
 * Builds and fills the two boxes of the counter that only display: the sale's amounts and the
 * customer's data. Each constructor creates its labels once, lays them out in a grid with
 * placeholder texts, keeps pointers to them in public members and gives most of them object names.
 * After that the counter calls mostrar() with fresh values, which rewrites the texts of those same
 * labels and builds nothing new. The panels keep no copy of the sale or the customer, so they show
 * the last values passed until the next call.
 */
#include "ui/mostrador/paneles.h"

#include "core/base/formato.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <initializer_list>
#include <utility>

namespace pos {

namespace {

// Only a change of colour touches the style sheet: setting one, even the same, makes Qt
// restyle the label, and the totals are shown again at every scan.
void colorear(QLabel* l, const QString& color) {
    // The same text is built for the same colour each time, which is what lets the comparison
    // below work. A sheet set on one of these labels by other code would differ and be replaced.
    const QString hoja = QStringLiteral("color: %1; background: transparent;").arg(color);
    if (l->styleSheet() != hoja) l->setStyleSheet(hoja);
}

// Tests and tools find the counter's widgets by these names.
void nombrar(std::initializer_list<std::pair<QWidget*, const char*>> nombres) {
    // The names go through QLatin1String, so they have to stay plain ASCII or Latin-1 text.
    for (const auto& [w, nombre] : nombres) w->setObjectName(QLatin1String(nombre));
}

}  // namespace

// The grid has a caption column and a value column, and its rows are fixed: 0 subtotal, 1
// promotions, 2 discount or surcharge, 3 the rule, 4 the total. Both columns stretch equally.
PanelTotales::PanelTotales(const Paleta& colores, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("panel_totales"));
    // The selector names this frame by its id because QLabel is itself a QFrame: a plain QFrame
    // rule would draw the border and background around every label inside. The id has to match the
    // object name set just above.
    setStyleSheet(QStringLiteral("QFrame#panel_totales { background: %1; border: 2px ridge #2D3748; }")
                      .arg(colores[QStringLiteral("total_bg")].name()));
    auto* g = new QGridLayout(this);
    g->setContentsMargins(15, 15, 15, 15);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    g->addWidget(etiqueta(QStringLiteral("SUBTOTAL:"), fuente(12, true), QStringLiteral("#A0AEC0")), 0, 0);
    subtotal_value = etiqueta(QStringLiteral("$ 0.00"), fuente(14, true), QStringLiteral("#E2E8F0"));
    g->addWidget(subtotal_value, 0, 1, Qt::AlignRight);
    // Shown only while the cart's promotions save something.
    promociones_caption = etiqueta(QStringLiteral("PROMOCIONES:"), fuente(10, true), QStringLiteral("#68D391"));
    g->addWidget(promociones_caption, 1, 0);
    promociones_value = etiqueta(QStringLiteral("- $ 0.00"), fuente(10, true), QStringLiteral("#9AE6B4"));
    g->addWidget(promociones_value, 1, 1, Qt::AlignRight);
    // Both labels keep their cells in row 1 while hidden, so showing them later needs no change to
    // the layout.
    promociones_caption->hide();
    promociones_value->hide();
    adjust_caption = etiqueta(QStringLiteral("DESCUENTO/RECARGO:"), fuente(10), QStringLiteral("#A0AEC0"));
    g->addWidget(adjust_caption, 2, 0);
    adjust_value = etiqueta(QStringLiteral("$ 0.00 (0%)"), fuente(10), QStringLiteral("#E2E8F0"));
    g->addWidget(adjust_value, 2, 1, Qt::AlignRight);
    auto* linea = new QFrame;
    linea->setFixedHeight(2);
    linea->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(colores[QStringLiteral("primary_light")].name()));
    // The rule covers both columns, to divide the parts of the sale from the amount to pay.
    g->addWidget(linea, 3, 0, 1, 2);
    g->addWidget(etiqueta(QStringLiteral("TOTAL A PAGAR:"), fuente(16, true), QStringLiteral("white")), 4, 0);
    total_value =
        new MontoGrande(QStringLiteral("$ 0.00"), fuente(36, true, true), colores[QStringLiteral("total_fg")].name());
    total_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(total_value, 4, 1);
    nombrar({{subtotal_value, "subtotal_value"},
             {promociones_value, "promociones_value"},
             {adjust_caption, "adjust_caption"},
             {adjust_value, "adjust_value"},
             {total_value, "total_value"}});
}

// Expects totals already worked out and only chooses captions, signs and colours. A discount is
// looked at first, so if both percentages were above zero only the discount would be shown. Each
// branch sets all four things (two texts, two colours), so nothing of the previous state remains
// when the sale goes from one to another.
void PanelTotales::mostrar(const TotalesVenta& t, double descuento_pct, double recargo_pct, const QString& simbolo) {
    if (descuento_pct > 0) {
        // One decimal is always printed: 10 gives "DESCUENTO (10.0%):". The last percent sign is
        // literal, since only %1 is replaced.
        adjust_caption->setText(QStringLiteral("DESCUENTO (%1%):").arg(descuento_pct, 0, 'f', 1));
        colorear(adjust_caption, QStringLiteral("#E53E3E"));
        // For a discount the adjustment is expected below zero. It is negated here and the minus
        // is written by hand in front of the symbol, so an adjustment of -150 is formatted as 150
        // after "- ". The surcharge branch below uses the amount as it comes.
        adjust_value->setText(QStringLiteral("- ") + fmt_moneda(-t.ajuste, simbolo));
        colorear(adjust_value, QStringLiteral("#FC8181"));
    } else if (recargo_pct > 0) {
        adjust_caption->setText(QStringLiteral("RECARGO (%1%):").arg(recargo_pct, 0, 'f', 1));
        colorear(adjust_caption, QStringLiteral("#D69E2E"));
        adjust_value->setText(QStringLiteral("+ ") + fmt_moneda(t.ajuste, simbolo));
        colorear(adjust_value, QStringLiteral("#F6AD55"));
    } else {
        adjust_caption->setText(QStringLiteral("DESCUENTO/RECARGO:"));
        colorear(adjust_caption, QStringLiteral("#A0AEC0"));
        adjust_value->setText(simbolo + QStringLiteral(" 0.00 (0%)"));
        colorear(adjust_value, QStringLiteral("#E2E8F0"));
    }
    subtotal_value->setText(fmt_moneda(t.subtotal, simbolo));
    // The row's visibility follows the saving in cents: when en_centavos gives 0 both labels are
    // hidden, though the text is still refreshed underneath.
    const bool con_promociones = en_centavos(t.promociones) > 0;
    promociones_caption->setVisible(con_promociones);
    promociones_value->setVisible(con_promociones);
    promociones_value->setText(QStringLiteral("- ") + fmt_moneda(t.promociones, simbolo));
    total_value->setText(fmt_moneda(t.total, simbolo));
}

// Lays out captions and values in up to four columns. The buttons are only created here; the
// counter connects them, so the panel needs to know nothing about searching or changing customers.
PanelCliente::PanelCliente(QWidget* parent) : QGroupBox(QStringLiteral(" Datos del Cliente "), parent) {
    setFont(fuente(10, true));
    setMinimumWidth(480);
    auto* kg = new QGridLayout(this);
    // Adds one caption at (fila, col) and its value in the next column, and stores the value label
    // in the member passed by reference. Phone and town share row 3 this way: the phone takes
    // columns 0 and 1, the town 2 and 3.
    auto campo = [&](const QString& texto, int fila, int col, QLabel*& valor, const QFont& f,
                     const QString& color = {}) {
        kg->addWidget(etiqueta(texto, fuente(9, true)), fila, col);
        valor = etiqueta(QStringLiteral("-"), f, color);
        kg->addWidget(valor, fila, col + 1);
    };
    campo(QStringLiteral("Cliente:"), 0, 0, client_name_label, fuente(10, true));
    // Has to come after campo(), which creates the label with a dash in it; before that the
    // pointer is still null.
    client_name_label->setText(QStringLiteral("Consumidor Final"));
    campo(QStringLiteral("CUIT:"), 1, 0, client_cuit_label, fuente(10));
    campo(QStringLiteral("Domicilio:"), 2, 0, client_address_label, fuente(10));
    campo(QStringLiteral("Teléfono:"), 3, 0, client_phone_label, fuente(10));
    campo(QStringLiteral("Localidad:"), 3, 2, client_town_label, fuente(10));
    campo(QStringLiteral("Cond. IVA:"), 4, 0, client_iva_label, fuente(9, true), QStringLiteral("#718096"));
    client_iva_label->setText(QStringLiteral("Consumidor Final"));
    auto* botones = new QHBoxLayout;
    cambiar_button = boton(QStringLiteral("Cambiar Cliente"), QStringLiteral("control"));
    ocasional_button = boton(QStringLiteral("Cliente Ocasional"), QStringLiteral("control"));
    historial_button = boton(QStringLiteral("Historial"), QStringLiteral("control"));
    botones->addWidget(cambiar_button);
    botones->addWidget(ocasional_button);
    botones->addStretch();
    botones->addWidget(historial_button);
    // Spans the four columns that row 3 needs, so the buttons do not widen any single one.
    kg->addLayout(botones, 5, 0, 1, 4);
    kg->setColumnStretch(1, 1);
    kg->setColumnStretch(3, 1);
    nombrar({{client_name_label, "client_name_label"},
             {client_cuit_label, "client_cuit_label"},
             {client_address_label, "client_address_label"},
             {client_phone_label, "client_phone_label"},
             {client_town_label, "client_town_label"},
             {client_iva_label, "client_iva_label"}});
}

// The tax number, address, phone and town pass through o_guion, while the name and the tax
// condition are written exactly as they come, so an empty one leaves its label blank.
void PanelCliente::mostrar(const Cliente& c) {
    client_name_label->setText(c.nombre);
    client_cuit_label->setText(o_guion(c.cuit));
    client_address_label->setText(o_guion(c.domicilio));
    client_phone_label->setText(o_guion(c.telefono));
    client_town_label->setText(o_guion(c.localidad));
    client_iva_label->setText(c.condicion_iva);
}

}  // namespace pos
