#pragma once
// The one-click database backup.
//
// The copy is made by SQLite from the program's own connection, so it is a
// consistent database even while other tills are writing to the shared file:
// it holds what was committed when the copy started. It is written under a
// temporary name in the chosen folder, checked, and only then given its name.

#include <QDateTime>
#include <QString>

namespace pos {

class Db;

// True when the connection's database is a file that exists.
bool hay_base_para_respaldar(const Db& db);

// Where the backup taken at `ahora` goes in `carpeta`: pos_backup_YYYYMMDD.db, or
// pos_backup_YYYYMMDD_HHMMSS.db when that name is taken (then _2, _3… after it),
// so an existing file is never overwritten.
QString ruta_respaldo(const QString& carpeta, const QDateTime& ahora);

// Copies the database into `carpeta` and returns the full path of the copy.
// Throws std::runtime_error with the reason when it could not; nothing is then
// left in the folder.
QString hacer_respaldo(Db& db, const QString& carpeta, const QDateTime& ahora = QDateTime::currentDateTime());

}  // namespace pos
