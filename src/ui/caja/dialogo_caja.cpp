#include "ui/caja/dialogo_caja.h"

#include "ui/caja/estilo_caja.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace pos {

DialogoCaja::DialogoCaja(QWidget* parent, const Paleta& colors, Prompts& prompts, std::function<void()> on_cancel)
    : colors_(colors), prompts_(prompts), on_cancel_(std::move(on_cancel)) {
    setParent(parent, Qt::Window | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("dialogo_caja"));
    setStyleSheet(QStringLiteral("QWidget#dialogo_caja { background: %1; }").arg(color(colors, "total_bg")));
}

void DialogoCaja::terminar_armado(QWidget* parent) {
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    adjustSize();
    setFixedSize(sizeHint());
    centrar_sobre(this, parent);
}

bool DialogoCaja::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress) return QWidget::eventFilter(objeto, evento);
    auto* tecla = static_cast<QKeyEvent*>(evento);
    const QString t = tecla->text();
    if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
        confirmar();
        return true;
    }
    if (tecla->key() == Qt::Key_Backspace) {
        QString actual = texto.texto();
        actual.chop(1);
        texto.set(actual);
        return true;
    }
    if (t.size() == 1 && t[0].isDigit()) {
        texto.set(texto.texto() + t);
        return true;
    }
    // A comma is the decimal point, as an Argentine types it; a second one is not added.
    if (acepta_punto_ && t.size() == 1 && (t[0] == '.' || t[0] == ',')) {
        if (!texto.texto().contains('.'))
            texto.set(texto.texto().isEmpty() ? QStringLiteral("0.") : texto.texto() + '.');
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

void DialogoCaja::confirmar() {
    if (!_confirmar()) return;
    // The dialog is gone (grab released) before the counter hears of it.
    terminado_ = true;
    auto al_terminar = std::move(al_terminar_);
    close();
    if (al_terminar) al_terminar();
}

void DialogoCaja::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!terminado_) {
        terminado_ = true;
        // Off the screen (and out of the grab) before the counter reacts: a notice about
        // the cancelled opening must not appear behind a dialog still showing.
        hide();
        if (on_cancel_) on_cancel_();
    }
}

}  // namespace pos
