/*
 * Sets up a new shop by storing its settings and first supervisor in one transaction. The cashier
 * count is taken under the write lock, so two tills starting together cannot both find none and
 * both go on to write.
 */
#include "core/caja/primer_arranque.h"

#include "core/base/db.h"
#include "core/caja/caja.h"

namespace pos {

void guardar_configuracion_inicial(Db& db, const ParesConfig& pares, const QString& supervisor, const QString& pin) {
    Transaccion tx(db, Transaccion::Modo::inmediata);
    if (contar_cajeros(db) > 0) {
        throw Rechazo(QStringLiteral("Comercio ya configurado"),
                      QStringLiteral("Esta base de datos ya tiene cajeros: el comercio ya está configurado. "
                                     "No se guardó nada."));
    }
    guardar_config(db, pares);
    insertar_cajero(db, supervisor, pin, QLatin1String(ROL_SUPERVISOR));
    tx.commit();
}

}  // namespace pos
