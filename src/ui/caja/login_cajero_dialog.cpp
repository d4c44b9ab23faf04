/*
 * Asks for a cashier and a PIN and lets the dialog finish only when verificar_cajero accepts the
 * pair. Digits from the keypad and the keyboard gather in the inherited texto, whose changes
 * redraw the masked display. The inherited confirmar calls _confirmar, which checks the input, the
 * lock and the PIN in that order; on success it leaves in al_terminar_ the call that reports the
 * cashier once the dialog has closed.
 */
#include "ui/caja/login_cajero_dialog.h"

#include "ui/caja/estilo_caja.h"
#include "ui/comun/acciones.h"
#include "ui/comun/prompts.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

LoginCajeroDialog::LoginCajeroDialog(QWidget* parent, Db& db, const Paleta& colors, Prompts& prompts,
                                     std::function<void(const Cajero&)> on_success, std::function<void()> on_cancel)
    : DialogoCaja(parent, colors, prompts, std::move(on_cancel)), db_(db), on_success_(std::move(on_success)) {
    setWindowTitle(QStringLiteral("Ingreso al Sistema"));
    cajeros_ = listar_cajeros(db);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(30, 25, 30, 25);
    v->addWidget(etiqueta(QStringLiteral("INGRESO AL SISTEMA"), fuente(16, true), QStringLiteral("white")), 0,
                 Qt::AlignHCenter);
    v->addWidget(
        etiqueta(QStringLiteral("Seleccione su usuario e ingrese el PIN"), fuente(9), QStringLiteral("#A0AEC0")), 0,
        Qt::AlignHCenter);
    v->addSpacing(10);
    v->addWidget(etiqueta(QStringLiteral("Cajero:"), fuente(10, true), QStringLiteral("#E2E8F0")), 0, Qt::AlignLeft);
    cajero_combo = new QComboBox;
    cajero_combo->setMinimumWidth(ancho_caracteres(cajero_combo, 26));
    // The id travels as the item's data, and _confirmar reads it back from there, so the visible
    // text can change freely.
    for (const Cajero& c : cajeros_) cajero_combo->addItem(QStringLiteral("%1 (%2)").arg(c.nombre, c.rol), c.id);
    v->addWidget(cajero_combo);
    v->addSpacing(10);
    pin_display = display({}, 24, colors);
    v->addWidget(pin_display);
    teclado = new TecladoNumerico(this, &texto, colors, true);
    v->addWidget(teclado, 1);
    auto* ingresar = boton_grande(QStringLiteral("INGRESAR"), 13, colors);
    v->addWidget(ingresar);
    connect(ingresar, &QPushButton::clicked, this, &DialogoCaja::confirmar);
    // Draws one dot per character, so 1234 appears as four dots and the digits themselves stay in
    // texto.
    connect(&texto, &TextoObservable::cambiado, this,
            [this](const QString& t) { pin_display->setText(QString(t.size(), QChar(0x25CF))); });
    // Has to come after the last widget is added: it installs the key filter on the children that
    // exist now and fixes the size from the current layout.
    terminar_armado(parent);
    // Digits typed while the combo has focus still reach the PIN, because the event filter takes
    // them before the combo does.
    cajero_combo->setFocus();
}

bool LoginCajeroDialog::_confirmar() {
    const QString atencion = QStringLiteral("Atención");
    if (cajero_combo->currentIndex() < 0) {
        prompts_.warning(this, atencion, QStringLiteral("Seleccione un cajero."));
        return false;
    }
    if (texto.texto().isEmpty()) {
        prompts_.warning(this, atencion, QStringLiteral("Ingrese el PIN."));
        return false;
    }
    // Asked before the PIN is verified, so during the lock even a correct PIN is turned away and
    // does not count as a try.
    if (bloqueo_.bloqueado()) {
        prompts_.warning(this, QStringLiteral("Acceso bloqueado"),
                         QStringLiteral("Se ingresaron tres PIN incorrectos seguidos. Esperá %1 segundos.")
                             .arg(bloqueo_.segundos_restantes()));
        texto.set({});
        return false;
    }
    std::optional<Cajero> cajero;
    try {
        cajero = verificar_cajero(db_, cajero_combo->currentData().toInt(), texto.texto());
    } catch (const std::exception& e) {
        // A database failure is not a wrong PIN: the lock's count is left alone and the typed PIN
        // stays for another try.
        informar_error(prompts_, this, QStringLiteral("Error de Base de Datos"),
                       QStringLiteral("No se pudo verificar el PIN"), e);
        return false;
    }
    if (!cajero) {
        // The fallo() call both records the miss and picks the message, so it must run exactly
        // once per wrong PIN.
        prompts_.error(this, QStringLiteral("Acceso denegado"),
                       bloqueo_.fallo() ? QStringLiteral("PIN incorrecto. Se ingresaron tres PIN incorrectos seguidos: "
                                                         "el ingreso queda bloqueado %1 segundos.")
                                              .arg(BloqueoPorIntentos::SEGUNDOS)
                                        : QStringLiteral("PIN incorrecto."));
        texto.set({});
        return false;
    }
    bloqueo_.acierto();
    // Captures copies of the callback and the cashier, not the dialog, because confirmar runs this
    // after close() on a widget set to delete itself.
    al_terminar_ = [on_success = on_success_, c = *cajero] {
        if (on_success) on_success(c);
    };
    return true;
}

}  // namespace pos
