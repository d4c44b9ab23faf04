/*
 * Lays out one row per denomination, where the user types how many there are, and turns those
 * counts into a money total. Each edit of a count runs recalcular, which rewrites the row amounts
 * and the total; Enter in a count or the accent button runs usar_total, which closes the window
 * and hands the total to the callback. The denominations, count fields and amount labels are
 * parallel vectors, so one index must mean the same row in all three.
 */
#include "ui/caja/conteo_efectivo_window.h"

#include "core/base/formato.h"
#include "ui/comun/estilos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

namespace {

// A value equal to its own whole part prints without decimals, so 500.0 with the symbol $ gives "$
// 500". 0.5 truncates to 0, fails the comparison and goes through fmt_2dec.
QString nombre_denominacion(double valor, const QString& simbolo) {
    return valor == static_cast<double>(static_cast<long long>(valor))
               ? QStringLiteral("%1 %2").arg(simbolo).arg(static_cast<long long>(valor))
               : QStringLiteral("%1 %2").arg(simbolo, fmt_2dec(valor));
}

}  // namespace

ConteoEfectivoWindow::ConteoEfectivoWindow(QWidget* parent, const std::vector<double>& denominaciones,
                                           const QString& simbolo, std::function<void(double)> usar)
    : denominaciones_(denominaciones), simbolo_(simbolo), usar_(std::move(usar)) {
    preparar_ventana_hija(this, parent, QStringLiteral("Contar billetes y monedas"), 380, 560);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("Cuántos hay de cada uno (Tab pasa al siguiente):"), fuente(10, true)));
    auto* grilla = new QGridLayout;
    grilla->addWidget(etiqueta(QStringLiteral("Billete / moneda"), fuente(9, true)), 0, 0);
    grilla->addWidget(etiqueta(QStringLiteral("Cantidad"), fuente(9, true)), 0, 1);
    grilla->addWidget(etiqueta(QStringLiteral("Importe"), fuente(9, true)), 0, 2, Qt::AlignRight);
    for (const double d : denominaciones_) {
        // The headings already fill row 0, so rowCount() gives 1 for the first denomination and
        // one more on each turn.
        const int fila = grilla->rowCount();
        auto* rotulo = etiqueta(nombre_denominacion(d, simbolo_), fuente(10, false, true));
        auto* cantidad = new QLineEdit;
        cantidad->setValidator(new QIntValidator(0, 999999, cantidad));
        cantidad->setAlignment(Qt::AlignRight);
        cantidad->setFixedWidth(ancho_caracteres(cantidad, 8));
        cantidad->setObjectName(QStringLiteral("cantidad_%1").arg(d));
        rotulo->setBuddy(cantidad);
        auto* importe = etiqueta(QString(), fuente(10, false, true));
        grilla->addWidget(rotulo, fila, 0);
        grilla->addWidget(cantidad, fila, 1);
        grilla->addWidget(importe, fila, 2, Qt::AlignRight);
        cantidades.push_back(cantidad);
        importes_.push_back(importe);
        connect(cantidad, &QLineEdit::textChanged, this, &ConteoEfectivoWindow::recalcular);
        al_presionar_enter(cantidad, [this] { usar_total(); });
    }
    v->addLayout(grilla);
    v->addStretch();
    total_label = etiqueta(QString(), fuente(13, true, true));
    v->addWidget(total_label, 0, Qt::AlignRight);
    auto* botones = new QHBoxLayout;
    auto* cancelar = boton(QStringLiteral("Cancelar (Esc)"));
    auto* usar_b = boton(QStringLiteral("Usar este total (Enter)"), QStringLiteral("accent"));
    botones->addStretch();
    botones->addWidget(cancelar);
    botones->addWidget(usar_b);
    v->addLayout(botones);
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(usar_b, &QPushButton::clicked, this, [this] { usar_total(); });
    // Every count is still empty here, so this only gives the total label its starting text. It
    // has to follow the creation of total_label, which recalcular writes to.
    recalcular();
    if (!cantidades.empty()) cantidades.front()->setFocus();
}

// Adds in whole cents so that fractional coins gather no rounding error, and an empty field reads
// as 0. Three of 500 and four of 0.50 give 3 × 50000 + 4 × 50 = 150200 cents, returned as 1502.0.
double ConteoEfectivoWindow::total() const {
    long long centavos = 0;
    for (size_t i = 0; i < cantidades.size(); ++i)
        centavos += cantidades[i]->text().toLongLong() * en_centavos(denominaciones_[i]);
    return static_cast<double>(centavos) / 100.0;
}

void ConteoEfectivoWindow::recalcular() {
    for (size_t i = 0; i < cantidades.size(); ++i) {
        const long long n = cantidades[i]->text().toLongLong();
        // A row with no count shows a blank amount instead of a zero, which keeps the rows in use
        // easy to pick out.
        importes_[i]->setText(
            n > 0 ? fmt_moneda(static_cast<double>(n * en_centavos(denominaciones_[i])) / 100.0, simbolo_) : QString());
    }
    total_label->setText(QStringLiteral("Total contado: %1").arg(fmt_moneda(total(), simbolo_)));
}

// The total and a copy of the callback are taken before close(), so nothing after it depends on
// the window still existing. An empty callback just closes the window.
void ConteoEfectivoWindow::usar_total() {
    const double contado = total();
    auto usar = usar_;
    close();
    if (usar) usar(contado);
}

}  // namespace pos
