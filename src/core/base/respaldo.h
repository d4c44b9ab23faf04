#pragma once
// The one-click database backup.
//
// The copy is made by SQLite's online backup from the program's own connection, a
// megabyte at a time: the live file is read-locked only for a step, so other tills keep
// selling, and a commit of theirs makes the copy start over (a bounded number of times).
// The copy is a consistent database of what was committed when its last pass began. It is
// written under a temporary name of its own in the chosen folder, checked whole (opened
// read-only: integrity and the shop's tables), and only then given its name. A temporary
// copy left by a killed backup is removed by the next one.

#include <QDateTime>
#include <QString>

#include <stdexcept>

namespace pos {

class Db;

// True when the connection's database is a file that exists.
bool hay_base_para_respaldar(const Db& db);

// Where the backup taken at `ahora` goes in `carpeta`: pos_backup_YYYYMMDD.db, or
// pos_backup_YYYYMMDD_HHMMSS.db when that name is taken (then _2, _3… after it),
// so an existing file is never overwritten.
// A shop on a server is backed up by pg_dump (its custom format, pos_backup_….dump),
// checked by reading the archive's contents back with pg_restore.
QString ruta_respaldo(const QString& carpeta, const QDateTime& ahora, const QString& extension = QStringLiteral("db"));

// The copy was made but what it holds is not a sound shop: the live file it came from
// is damaged the same way (the copy takes its pages as they are).
class CopiaDanada : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks a copy of the shop, opened read-only (a missing file is never created): not empty,
// PRAGMA integrity_check "ok", and the shop's tables there. Throws CopiaDanada when the
// copy's content fails, std::runtime_error when it cannot be read at all.
void verificar_respaldo(const QString& ruta);

// Copies the database into `carpeta` and returns the full path of the copy.
// Throws std::runtime_error with the reason when it could not; nothing is then
// left in the folder.
QString hacer_respaldo(Db& db, const QString& carpeta, const QDateTime& ahora = QDateTime::currentDateTime());

}  // namespace pos
