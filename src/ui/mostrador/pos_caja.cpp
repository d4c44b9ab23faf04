// Login, register opening and closing as seen from the counter.
#include "ui/mostrador/pos_application.h"
#include "ui/mostrador/ventanas_de_gestion.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/log.h"
#include "core/caja/caja.h"
#include "core/fiscal/facturacion.h"
#include "ui/caja/apertura_caja_dialog.h"
#include "ui/caja/cierre_caja_window.h"
#include "ui/caja/login_cajero_dialog.h"
#include "ui/comun/acciones.h"
#include "ui/comun/prompts.h"

#include <QFile>
#include <QLabel>

namespace pos {

// The dialog is only shown here, so this returns before anyone has logged in. The outcome arrives
// later through the two callbacks: a cashier goes on to _on_login, and giving up closes the main
// window.
void POSApplication::iniciar_sesion_caja() {
    try {
        auto* login = new LoginCajeroDialog(
            this, conn(), colors_, prompts_, [this](const Cajero& cajero) { _on_login(cajero); },
            [this] { close(); });  // no login, no program
        login->show();
    } catch (const std::exception& e) {
        // Without the cashier list nobody can log in: say why, then end as a cancelled login does.
        informar_error(prompts_, this, QStringLiteral("Error de Base de Datos"),
                       QStringLiteral("No se pudo leer la lista de cajeros"), e);
        close();
    }
}

// The order matters: the session comes first because the permissions, the status bar and the
// register check work from it, and the actor is set before the login is written to the audit
// trail. The register check comes last and needs the cashier this method has just put in the
// session.
void POSApplication::_on_login(const Cajero& cajero) {
    sesion_.iniciar(cajero);
    // The actor is replaced whole, so nothing of the previous cashier stays on the connection.
    conn_->actor() = Actor{terminal_, cajero.id, cajero.nombre, std::nullopt, {}};
    try {
        anotar_ingreso(conn(), cajero);
    } catch (const std::exception& e) {
        // An audit entry that cannot be written does not keep the cashier out; the failure goes to
        // the log and the login continues.
        log_line(QStringLiteral("No se pudo anotar el ingreso en la auditoría: %1").arg(QString::fromUtf8(e.what())));
    }
    apply_role_permissions();
    actualizar_barra_estado_caja();
    if (cajero.es_supervisor()) avisar_facturacion_incompleta();
    ofrecer_carrito_sin_terminar();
    _verificar_apertura_caja();
}

void POSApplication::avisar_facturacion_incompleta() {
    if (aviso_fiscal_dado_) return;
    std::optional<fiscal::ProblemaFiscal> problema;
    try {
        // The settings are read from the database again instead of taken from config_. If that
        // read fails the flag stays unset, so the next supervisor login tries again.
        problema = fiscal::problema_de_facturacion(cargar_config(conn()));
    } catch (const std::exception& e) {
        log_line(QStringLiteral("[fiscal] no se pudieron revisar los ajustes: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (!problema) return;
    // Set only once a problem has been found. A check that finds nothing wrong leaves it false,
    // and a problem that appears later in the same run is still told.
    aviso_fiscal_dado_ = true;
    log_line(QStringLiteral("[fiscal] facturación activada pero incompleta: %1").arg(problema->texto));
    prompts_.warning(this, QStringLiteral("Facturación electrónica"),
                     QStringLiteral("La facturación electrónica está activada, pero no se puede usar:\n%1\n\n"
                                    "Mientras tanto las ventas salen con el ticket de siempre, sin comprobante "
                                    "electrónico. Completalo en Configuración → Facturación electrónica.")
                         .arg(problema->texto));
}

// Either argument may be empty, and what is missing is cleared, not kept. Unlike _on_login, this
// writes no audit entry, offers no kept cart and does not look in the database for an open
// register.
void POSApplication::fijar_sesion(const std::optional<Cajero>& cajero, std::optional<int> caja_id) {
    sesion_ = SesionCaja{};
    if (cajero) sesion_.iniciar(*cajero);
    // Without a cashier the actor still names the terminal; the next line replaces it when there
    // is one.
    conn_->actor() = Actor{terminal_, std::nullopt, {}, std::nullopt, {}};
    if (cajero) conn_->actor() = Actor{terminal_, cajero->id, cajero->nombre, std::nullopt, {}};
    if (caja_id) sesion_.usar_caja(*caja_id);
    apply_role_permissions();
    actualizar_barra_estado_caja();
}

// Needs a cashier in the session, because the opening dialog is given *sesion_.cajero(). There are
// three ways out: the check failed, an open register was taken, or the dialog is shown. The status
// bar and verificar_vencimientos follow in all of them.
void POSApplication::_verificar_apertura_caja() {
    bool hay_abierta = false;
    try {
        hay_abierta = sesion_.retomar_caja_abierta(conn());
    } catch (const std::exception& e) {
        // Cannot tell whether a register is open: never offer to open a second one.
        informar_error(prompts_, this, QStringLiteral("Error de Base de Datos"),
                       QStringLiteral("No se pudo verificar si hay una caja abierta. No podrá cobrar hasta "
                                      "volver a ingresar"),
                       e);
        actualizar_barra_estado_caja();
        ventanas_->verificar_vencimientos();
        return;
    }
    if (hay_abierta) {
        actualizar_barra_estado_caja();
        ventanas_->verificar_vencimientos();
        return;
    }
    // show() does not wait for an answer, so the status bar and the due-date check sit in the
    // callbacks. Placed after show(), they would run before the cashier had opened a register or
    // declined.
    auto* apertura = new AperturaCajaDialog(
        this, conn(), colors_, prompts_, *sesion_.cajero(),
        [this](int caja_id) {
            sesion_.usar_caja(caja_id);
            actualizar_barra_estado_caja();
            ventanas_->verificar_vencimientos();
        },
        [this] {
            prompts_.info(this, QStringLiteral("Caja cerrada"),
                          QStringLiteral("No se realizó la apertura de caja. No podrá cobrar hasta abrirla."));
            actualizar_barra_estado_caja();
            ventanas_->verificar_vencimientos();
        });
    apertura->show();
}

// Returns null when the session holds no register, after offering the last Z again. Otherwise the
// window is returned already shown, and the rest happens in its callback once the closing is done.
QWidget* POSApplication::open_cierre_caja() {
    if (!sesion_.caja_id()) {
        ofrecer_resumen_z_de_nuevo();
        return nullptr;
    }
    auto* ventana = new CierreCajaWindow(
        this, conn(), colors_, prompts_, config_, *sesion_.caja_id(), paths_.app_dir,
        [this](const CierreCaja& cerrado, const std::optional<QString>& ruta) {
            // The session lets go of the register before anything is printed or asked, so the bar
            // already reads closed while those messages are up. From here the number has to come
            // from cerrado: after closing #12 the question still says #12, though the session no
            // longer has it.
            sesion_.caja_cerrada();
            actualizar_barra_estado_caja();
            imprimir_resumen_z(cerrado, ruta);
            // A second shift starts here, without restarting the program (No by default: the
            // end of the day is the usual closing). The closing window already said where the Z is.
            if (prompts_.ask_yes_no(
                    this, QStringLiteral("Abrir caja"),
                    QStringLiteral("La caja #%1 quedó cerrada.\n\n¿Abrir una caja nueva para otro turno?")
                        .arg(cerrado.caja_id),
                    Prompts::Defecto::no))
                _verificar_apertura_caja();
        });
    ventana->show();
    return ventana;
}

// Without a cashier it does nothing, since _verificar_apertura_caja relies on one. A register held
// by the session is checked against the database first, because it may have been closed elsewhere
// in the meantime.
void POSApplication::open_apertura_caja() {
    if (!sesion_.cajero()) return;
    if (const auto caja = sesion_.caja_id()) {
        bool sigue = true;
        try {
            sigue = caja_sigue_abierta(*conn_, *caja);
        } catch (const std::exception& e) {
            informar_error(prompts_, this, QStringLiteral("Error de Base de Datos"),
                           QStringLiteral("No se pudo verificar la caja"), e);
            // When the check fails the session keeps its register; it is dropped only once the
            // database says it is closed.
            return;
        }
        if (sigue) {
            prompts_.info(this, QStringLiteral("Abrir caja"),
                          QStringLiteral("Ya hay una caja abierta (#%1). Para abrir otra, primero cerrá esta con "
                                         "Archivo → Cerrar caja (Resumen Z).")
                              .arg(*caja));
            return;
        }
        // For example, the session holds #7 but the database has it closed: #7 is forgotten here,
        // and the call below looks for another open register or asks to open one.
        sesion_.caja_cerrada();
    }
    // Takes the register another till opened meanwhile, or asks for the opening amount.
    _verificar_apertura_caja();
}

// Does nothing unless the ticket mode is escpos. A printing failure is logged and shown but not
// returned, so the caller goes on to offer a new register either way.
void POSApplication::imprimir_resumen_z(const CierreCaja& cierre, const std::optional<QString>& ruta) {
    if (modo_ticket(config_) != ModoTicket::escpos) return;
    // The paper says what the saved file says, closing time included.
    QString texto;
    if (ruta) {
        QFile f(*ruta);
        if (f.open(QIODevice::ReadOnly)) texto = QString::fromUtf8(f.readAll());
    }
    // Reached with no path, a file that does not open or an empty one; the text is then built from
    // the closing itself.
    if (texto.isEmpty()) texto = construir_resumen_z_txt(cierre, config_);
    const QString motivo = imprimir_texto_en_impresora(texto, config_, os_);
    // An empty reason means it printed.
    if (motivo.isEmpty()) return;
    log_line(QStringLiteral("Resumen Z no impreso: %1").arg(motivo));
    prompts_.warning(this, QStringLiteral("Resumen Z no impreso"),
                     QStringLiteral("La caja quedó cerrada, pero el resumen Z no se imprimió:\n%1\n\nEl archivo del Z "
                                    "quedó guardado en la carpeta de cierres.")
                         .arg(motivo));
}

// Reached from open_cierre_caja when there is no register to close. A failed read of the last
// closing is only logged and leaves ultima empty, so the cashier gets the same short message as in
// a shop with no closing yet.
void POSApplication::ofrecer_resumen_z_de_nuevo() {
    const QString sin_caja = QStringLiteral("No hay una caja abierta para cerrar.");
    std::optional<int> ultima;
    try {
        ultima = ultima_caja_cerrada(conn());
    } catch (const std::exception& e) {
        log_line(QStringLiteral("No se pudo leer el último cierre: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!ultima) {
        prompts_.warning(this, QStringLiteral("Caja cerrada"), sin_caja);
        return;
    }
    // A closing cut off before its file was written (a power cut) is not lost: its Z can be
    // written again from what the database stored.
    if (!prompts_.ask_yes_no(this, QStringLiteral("Caja cerrada"),
                             sin_caja + QStringLiteral("\n\n¿Guardar otra vez el resumen Z de la última caja cerrada "
                                                       "(#%1)?")
                                            .arg(*ultima),
                             Prompts::Defecto::no)) {
        return;
    }
    try {
        const QString ruta = reescribir_resumen_z(conn(), *ultima, config_, paths_.app_dir);
        prompts_.info(this, QStringLiteral("Resumen Z"), QStringLiteral("Resumen Z guardado en:\n") + ruta);
    } catch (const std::exception& e) {
        informar_error(prompts_, this, QStringLiteral("Error"), QStringLiteral("No se pudo guardar el resumen Z"), e);
    }
}

// Nothing here watches the session, so a change of cashier or register has to be followed by a
// call to this, or the bar keeps showing the old one. With register 12 open it reads "CAJA ABIERTA
// #12".
void POSApplication::actualizar_barra_estado_caja() {
    status_caja_label->setText(sesion_.caja_id() ? QStringLiteral(" CAJA ABIERTA #%1 ").arg(*sesion_.caja_id())
                                                 : QStringLiteral(" CAJA CERRADA "));
    status_cajero_label->setText(sesion_.cajero() ? QStringLiteral(" Cajero: %1 ").arg(sesion_.cajero()->nombre)
                                                  : QStringLiteral(" Cajero: -- "));
}

}  // namespace pos
