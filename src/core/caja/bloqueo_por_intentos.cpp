#include "core/caja/bloqueo_por_intentos.h"

#include <QDeadlineTimer>

namespace pos {

BloqueoPorIntentos::BloqueoPorIntentos(std::function<qint64()> reloj_ms) : reloj_ms_(std::move(reloj_ms)) {
    if (!reloj_ms_) reloj_ms_ = [] { return QDeadlineTimer::current().deadline(); };
}

int BloqueoPorIntentos::segundos_restantes() const {
    const qint64 faltan = hasta_ms_ - reloj_ms_();
    return faltan <= 0 ? 0 : static_cast<int>((faltan + 999) / 1000);
}

bool BloqueoPorIntentos::fallo() {
    if (++fallos_ < INTENTOS) return false;
    fallos_ = 0;
    hasta_ms_ = reloj_ms_() + qint64{SEGUNDOS} * 1000;
    return true;
}

}  // namespace pos
