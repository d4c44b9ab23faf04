/*
 * Records cash entering or leaving the drawer of one register, with a supervisor's PIN for the
 * kinds that take money out. The chosen kind drives the form: al_cambiar_tipo enables or disables
 * the authorization fields, and confirmar asks saca_del_cajon again before it demands a PIN.
 * Nothing is written until the amount, the reason and the authorization have passed, in that
 * order. After the movement is stored, the window logs it, closes and tells the callback, with the
 * supervisor who authorized it if there was one.
 */
#include "ui/caja/movimiento_caja_window.h"

#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "ui/comun/acciones.h"
#include "ui/comun/campo_numero.h"
#include "ui/comun/estilos.h"
#include "ui/comun/prompts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pos {

// When the caller passes a lock, wrong PINs add up across the windows that share it, and it must
// outlive this one. With a null pointer the window uses its own, whose count starts afresh each
// time the window is opened.
MovimientoCajaWindow::MovimientoCajaWindow(QWidget* parent, Db& db, Prompts& prompts, int caja_id, const Cajero& cajero,
                                           const QString& simbolo, OnRegistrado on_registrado,
                                           BloqueoPorIntentos* bloqueo)
    : db_(db),
      prompts_(prompts),
      caja_id_(caja_id),
      cajero_(cajero),
      on_registrado_(std::move(on_registrado)),
      bloqueo_(bloqueo ? bloqueo : &bloqueo_propio_) {
    preparar_ventana_hija(this, parent, QStringLiteral("Movimiento de caja"), 420, 300);
    auto* v = new QVBoxLayout(this);
    v->addWidget(etiqueta(QStringLiteral("Caja #%1  ·  Cajero: %2").arg(caja_id).arg(cajero.nombre), fuente(10, true)));
    auto* form = new QFormLayout;
    tipo_combo = new QComboBox;
    for (const auto& [t, texto] : {std::pair{TipoMovimientoCaja::ingreso, "Ingreso (cambio que entra al cajón)"},
                                   std::pair{TipoMovimientoCaja::retiro, "Retiro (efectivo al cofre)"},
                                   std::pair{TipoMovimientoCaja::gasto, "Gasto (pagado con el cajón)"}}) {
        // The enum value is stored as the item's data and tipo() casts it back, so the order and
        // wording of the entries can change without changing what is recorded.
        tipo_combo->addItem(QString::fromUtf8(texto), static_cast<int>(t));
    }
    form->addRow(QStringLiteral("&Tipo:"), tipo_combo);
    importe_entry = new QLineEdit;
    importe_entry->setFont(fuente(11, false, true));
    importe_entry->setAlignment(Qt::AlignRight);
    importe_entry->setPlaceholderText(simbolo + QStringLiteral(" 0.00"));
    filtrar_decimal(importe_entry);
    form->addRow(QStringLiteral("&Importe:"), importe_entry);
    motivo_entry = new QLineEdit;
    motivo_entry->setMaxLength(120);
    form->addRow(QStringLiteral("&Motivo:"), motivo_entry);
    supervisor_combo = new QComboBox;
    // Built by hand instead of letting addRow make it from a string, because al_cambiar_tipo has
    // to enable and disable the label with its field. That is also why the buddy, which makes the
    // Alt shortcut work, is set explicitly.
    autoriza_label_ = new QLabel(QStringLiteral("&Autoriza:"));
    autoriza_label_->setBuddy(supervisor_combo);
    form->addRow(autoriza_label_, supervisor_combo);
    pin_entry = new QLineEdit;
    pin_entry->setMaxLength(12);
    ocultar_con_asteriscos(pin_entry);
    pin_label_ = new QLabel(QStringLiteral("&PIN del supervisor:"));
    pin_label_->setBuddy(pin_entry);
    form->addRow(pin_label_, pin_entry);
    v->addLayout(form);
    // If the list cannot be read, the window still opens with no supervisors. Movements that need
    // no authorization can be recorded, and the others stop in confirmar at the check for an empty
    // selection.
    try {
        for (const Cajero& c : listar_cajeros(db))
            if (c.es_supervisor()) supervisor_combo->addItem(c.nombre, c.id);
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo leer la lista de supervisores: %1").arg(QString::fromUtf8(e.what())));
    }
    // The cashier at the till, when a supervisor, is the one offered first.
    if (const int i = supervisor_combo->findData(cajero.id); i >= 0) supervisor_combo->setCurrentIndex(i);

    auto* botones = new QHBoxLayout;
    auto* cancelar = boton(QStringLiteral("Cancelar"));
    auto* registrar = boton(QStringLiteral("Registrar"), QStringLiteral("accent"));
    botones->addStretch();
    botones->addWidget(cancelar);
    botones->addWidget(registrar);
    v->addStretch();
    v->addLayout(botones);
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(registrar, &QPushButton::clicked, this, [this] { confirmar(); });
    connect(tipo_combo, &QComboBox::currentIndexChanged, this, [this] { al_cambiar_tipo(); });
    for (QWidget* campo :
         std::initializer_list<QWidget*>{tipo_combo, importe_entry, motivo_entry, supervisor_combo, pin_entry}) {
        al_presionar_enter(campo, [this] { confirmar(); });
    }
    // The combo was filled before its signal was connected, so the first selection triggered
    // nothing. This call gives the authorization fields the state that matches it.
    al_cambiar_tipo();
    tipo_combo->setFocus();
}

TipoMovimientoCaja MovimientoCajaWindow::tipo() const {
    return static_cast<TipoMovimientoCaja>(tipo_combo->currentData().toInt());
}

// Moving to a kind that needs no authorization also erases the PIN, so going back to one that does
// means typing it again.
void MovimientoCajaWindow::al_cambiar_tipo() {
    const bool pide = saca_del_cajon(tipo());
    for (QWidget* w : std::initializer_list<QWidget*>{autoriza_label_, supervisor_combo, pin_label_, pin_entry})
        w->setEnabled(pide);
    if (!pide) pin_entry->clear();
}

// Each failed check shows its message and returns false with the window open. True means that the
// movement was stored and the window was told to close.
bool MovimientoCajaWindow::confirmar() {
    const auto importe = parse_decimal_o_cero(importe_entry->text());
    // Compares in cents, so an amount such as 0.004, which is above zero but under one cent, is
    // refused along with text that cannot be read.
    if (!importe || en_centavos(*importe) <= 0) {
        prompts_.error(this, QStringLiteral("Error"), QStringLiteral("Ingresá un importe mayor a cero."));
        importe_entry->setFocus();
        return false;
    }
    const TipoMovimientoCaja t = tipo();
    // A reason made only of spaces counts as empty. The other kinds may go without one.
    if (t == TipoMovimientoCaja::gasto && motivo_entry->text().trimmed().isEmpty()) {
        prompts_.error(this, QStringLiteral("Error"), QStringLiteral("Indicá el motivo del gasto (qué se pagó)."));
        motivo_entry->setFocus();
        return false;
    }
    std::optional<Cajero> autorizo;
    if (saca_del_cajon(t)) {
        // Comes before the PIN is looked at, so a correct one does not get through while the lock
        // lasts.
        if (bloqueo_->bloqueado()) {
            prompts_.error(this, QStringLiteral("Autorización requerida"),
                           QStringLiteral("Se ingresaron tres PIN incorrectos seguidos. La autorización queda "
                                          "bloqueada %1 segundos.")
                               .arg(bloqueo_->segundos_restantes()));
            return false;
        }
        if (supervisor_combo->currentIndex() < 0) {
            prompts_.error(this, QStringLiteral("Autorización requerida"),
                           QStringLiteral("No hay supervisores cargados que puedan autorizarlo."));
            return false;
        }
        try {
            autorizo = verificar_cajero(db_, supervisor_combo->currentData().toInt(), pin_entry->text());
        } catch (const std::exception& e) {
            // A failure to reach the database is not counted as a wrong PIN, and the typed text is
            // kept for a retry.
            informar_error(prompts_, this, QStringLiteral("Error"), QStringLiteral("No se pudo verificar el PIN"), e);
            return false;
        }
        // The role is checked again on the cashier just verified, since the list in the combo
        // dates from when the window opened. A valid PIN from someone who is not a supervisor is
        // treated as a miss too.
        if (!autorizo || !autorizo->es_supervisor()) {
            log_line(QStringLiteral("PIN de supervisor incorrecto para un %1 (cajero %2)")
                         .arg(nombre_movimiento(t).toLower(), cajero_.nombre));
            // This fallo() call is what counts the miss, and its result decides whether the
            // message announces the lock.
            prompts_.error(this, QStringLiteral("Autorización requerida"),
                           bloqueo_->fallo() ? QStringLiteral("El PIN del supervisor no es correcto. Se ingresaron "
                                                              "tres PIN incorrectos seguidos: la autorización queda "
                                                              "bloqueada %1 segundos.")
                                                   .arg(BloqueoPorIntentos::SEGUNDOS)
                                             : QStringLiteral("El PIN del supervisor no es correcto."));
            pin_entry->clear();
            pin_entry->setFocus();
            return false;
        }
    }
    // Clears the misses only when a supervisor was really verified. A movement that needs no PIN
    // leaves the count as it was, so it cannot be used to reset it.
    if (autorizo) bloqueo_->acierto();
    MovimientoCaja m;
    try {
        // The supervisor's id goes along only when one authorized the movement; otherwise the
        // argument is nullopt, not a made-up id.
        m = registrar_movimiento_caja(db_, caja_id_, t, *importe, motivo_entry->text(), cajero_.id,
                                      autorizo ? std::optional<int>(autorizo->id) : std::nullopt);
    } catch (const Rechazo& r) {
        // A Rechazo brings its own title and text, shown as they are, while other exceptions go
        // through informar_error. Either way the window stays open with what was typed, and the
        // callback is not run.
        prompts_.error(this, r.titulo(), QString::fromUtf8(r.what()));
        return false;
    } catch (const std::exception& e) {
        informar_error(prompts_, this, QStringLiteral("Error"), QStringLiteral("No se pudo registrar el movimiento"),
                       e);
        return false;
    }
    // Uses the amount in the returned movement, not the text typed, and runs before close()
    // because it still reads members.
    log_line(QStringLiteral("%1 de caja #%2 por %3 (cajero %4%5)")
                 .arg(nombre_movimiento(t))
                 .arg(caja_id_)
                 .arg(fmt_2dec(m.importe), cajero_.nombre,
                      autorizo ? QStringLiteral(", autorizó %1").arg(autorizo->nombre) : QString()));
    // The callback is copied first, and m and autorizo are locals, so the call after close() needs
    // nothing from the window.
    auto on_registrado = on_registrado_;
    close();
    if (on_registrado) on_registrado(m, autorizo);
    return true;
}

}  // namespace pos
