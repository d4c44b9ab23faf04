#pragma once
// With electronic invoicing on, the voucher of a sale just recorded is asked of ARCA at once.

#include <QString>

namespace pos {

class Db;

// ARCA is asked off the window's thread, on a connection of its own to `db_path`: the windows
// keep drawing while it waits (a few seconds at most) and take no keys until it is over. What
// does not come back stays pending for the background retries, and the ticket says so.
// The settings are read from `db` as stored now (another till may have switched invoicing on
// or off). Returns what went wrong, for the log; empty when authorised or invoicing is off.
QString autorizar_al_momento(Db& db, const QString& db_path, int venta_id);

}  // namespace pos
