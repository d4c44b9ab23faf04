#include "ui/caja/apertura_caja_dialog.h"

#include "core/base/formato.h"
#include "ui/caja/estilo_caja.h"
#include "ui/comun/prompts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

AperturaCajaDialog::AperturaCajaDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                                       const Cajero& cajero, std::function<void(int)> on_success,
                                       std::function<void()> on_cancel)
    : DialogoCaja(parent, colors, prompts, std::move(on_cancel)),
      db_(db),
      cajero_(cajero),
      on_success_(std::move(on_success)) {
    acepta_punto_ = true;
    setWindowTitle(QStringLiteral("Apertura de Caja"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(30, 25, 30, 25);
    v->addWidget(etiqueta(QStringLiteral("APERTURA DE CAJA"), fuente(16, true), QStringLiteral("white")), 0,
                 Qt::AlignHCenter);
    v->addWidget(etiqueta(QStringLiteral("Cajero: %1").arg(cajero.nombre), fuente(10), QStringLiteral("#A0AEC0")), 0,
                 Qt::AlignHCenter);
    v->addSpacing(10);
    v->addWidget(etiqueta(QStringLiteral("Monto inicial en efectivo:"), fuente(10, true), QStringLiteral("#E2E8F0")), 0,
                 Qt::AlignLeft);
    monto_display = display(QStringLiteral("$ 0.00"), 26, colors);
    v->addWidget(monto_display);
    teclado = new TecladoNumerico(this, &texto, colors, false);
    v->addWidget(teclado, 1);
    auto* abrir = boton_grande(QStringLiteral("ABRIR CAJA"), 13, colors);
    v->addWidget(abrir);
    connect(abrir, &QPushButton::clicked, this, &DialogoCaja::confirmar);
    connect(&texto, &TextoObservable::cambiado, this, [this](const QString& t) {
        const auto monto = parse_decimal_o_cero(t);
        monto_display->setText(QStringLiteral("$ ") + fmt_2dec(monto.value_or(0.0)));
    });
    terminar_armado(parent);
    setFocus();
}

bool AperturaCajaDialog::_confirmar() {
    const auto monto = parse_decimal_o_cero(texto.texto());
    if (!monto || *monto < 0) {
        prompts_.error(this, QStringLiteral("Error"), QStringLiteral("Ingrese un monto válido."));
        return false;
    }
    int caja_id = 0;
    try {
        caja_id = abrir_caja(db_, cajero_.id, *monto);
    } catch (const std::exception& e) {
        prompts_.error(this, QStringLiteral("Error"),
                       QStringLiteral("No se pudo abrir la caja: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    al_terminar_ = [on_success = on_success_, caja_id] {
        if (on_success) on_success(caja_id);
    };
    return true;
}

}  // namespace pos
