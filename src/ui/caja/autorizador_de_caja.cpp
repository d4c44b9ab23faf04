#include "ui/caja/autorizador_de_caja.h"

#include "core/base/auditoria.h"
#include "core/base/log.h"
#include "core/caja/caja.h"
#include "core/caja/sesion_caja.h"
#include "ui/comun/acciones.h"
#include "ui/comun/prompts.h"

namespace pos {

namespace {

const QString TITULO = QStringLiteral("Autorización de supervisor");

QString bloqueado_por(int segundos) {
    return QStringLiteral(
               "Se ingresaron tres PIN incorrectos seguidos. La autorización queda bloqueada "
               "%1 segundos.")
        .arg(segundos);
}

}  // namespace

AutorizadorDeCaja::AutorizadorDeCaja(Db& db, Prompts& prompts, const SesionCaja& sesion, BloqueoPorIntentos bloqueo)
    : db_(db), prompts_(prompts), sesion_(sesion), bloqueo_(std::move(bloqueo)) {}

std::optional<Autorizacion> AutorizadorDeCaja::autorizar(QWidget* padre, Accion accion) {
    // Before anyone logs in the login box covers the whole program (it is application-modal),
    // so nothing reaches here from a user: only a counter driven without a login (a tool).
    if (!sesion_.cajero()) return Autorizacion{};
    const QString rol = sesion_.cajero()->rol;
    switch (permiso(rol, accion)) {
    case Permiso::permitido:
        return Autorizacion{};
    case Permiso::rechazado:
        prompts_.warning(padre, QStringLiteral("Permiso denegado"),
                         QStringLiteral("Tu usuario no tiene permiso para %1.").arg(descripcion(accion)));
        return std::nullopt;
    case Permiso::pide_aprobacion:
        return pedir_supervisor(padre, accion);
    }
    return std::nullopt;
}

bool AutorizadorDeCaja::pide_aprobacion(Accion accion) const {
    return sesion_.cajero() && permiso(sesion_.cajero()->rol, accion) == Permiso::pide_aprobacion;
}

std::optional<Autorizacion> AutorizadorDeCaja::pedir_supervisor(QWidget* padre, Accion accion) {
    std::vector<std::pair<int, QString>> supervisores;
    try {
        for (const Cajero& c : listar_cajeros(db_))
            if (c.es_supervisor()) supervisores.emplace_back(c.id, c.nombre);
    } catch (const std::exception& e) {
        informar_error(prompts_, padre, TITULO, QStringLiteral("No se pudo leer la lista de supervisores"), e);
        return std::nullopt;
    }
    if (supervisores.empty()) {
        prompts_.warning(padre, TITULO, QStringLiteral("No hay supervisores cargados que puedan autorizarlo."));
        return std::nullopt;
    }
    const QString pedido =
        QStringLiteral("%1 pide autorización para %2.\nIngresá el nombre y el PIN de un supervisor.")
            .arg(sesion_.cajero() ? sesion_.cajero()->nombre : QStringLiteral("El cajero"), descripcion(accion));
    while (true) {
        if (bloqueo_.bloqueado()) {
            prompts_.warning(padre, TITULO, bloqueado_por(bloqueo_.segundos_restantes()));
            return std::nullopt;
        }
        const auto firma = prompts_.ask_supervisor(padre, TITULO, pedido, supervisores);
        if (!firma) return std::nullopt;
        std::optional<Cajero> quien;
        try {
            quien = verificar_cajero(db_, firma->cajero_id, firma->pin);
        } catch (const std::exception& e) {
            informar_error(prompts_, padre, TITULO, QStringLiteral("No se pudo verificar el PIN"), e);
            return std::nullopt;
        }
        if (quien && quien->es_supervisor()) {
            bloqueo_.acierto();
            try {
                const ConAprobacion aprobacion(db_, quien->id, quien->nombre);
                auditar_solo(db_, {QStringLiteral("aprobacion"), QStringLiteral("cajero"), quien->id,
                                   QStringLiteral("%1 autorizó %2").arg(quien->nombre, descripcion(accion)),
                                   std::nullopt, clave_de_auditoria(accion)});
            } catch (const std::exception& e) {
                // The action still writes its own event, which names the approver too.
                log_line(QStringLiteral("No se pudo anotar la autorización: %1").arg(QString::fromUtf8(e.what())));
            }
            return Autorizacion{quien->id, quien->nombre};
        }
        if (bloqueo_.fallo()) {
            prompts_.warning(padre, TITULO, bloqueado_por(BloqueoPorIntentos::SEGUNDOS));
            return std::nullopt;
        }
        prompts_.warning(padre, TITULO, QStringLiteral("PIN incorrecto."));
    }
}

}  // namespace pos
