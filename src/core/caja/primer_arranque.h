#pragma once
// What the first-run wizard stores: the business settings and the first supervisor.

#include "core/base/configuracion.h"

namespace pos {

class Db;

// One unit of work under the write lock: the settings pairs, then the supervisor.
// A database that already has a cashier is a configured shop: Rechazo, nothing written,
// so the wizard can never take over a shop another till is using.
void guardar_configuracion_inicial(Db& db, const ParesConfig& pares, const QString& supervisor, const QString& pin);

}  // namespace pos
