#pragma once
// The one-click database backup.
//
// The live file is read a few megabytes at a time, each read under SQLite's read lock for at
// most a tenth of a second, so other tills keep selling; the tills meanwhile log the pages
// they write (registro_paginas.h) and those are read again at the end, in one short read, so
// the copy is the shop as of that moment. A writer that logged nothing (another program)
// shows in the file's change counter: the copy then starts over, and after a few tries is
// made with SQLite's online backup as before. The copy is
// written under a temporary name of its own in the chosen folder, checked whole (opened
// read-only: integrity and the shop's tables), and only then given its name. A temporary
// copy left by a killed backup is removed by the next one.

#include <QDateTime>
#include <QString>

#include <atomic>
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
// `cancelar`, when given and set (from another thread), stops the copy between two reads:
// it fails then, leaving nothing.
QString hacer_respaldo(Db& db, const QString& carpeta, const QDateTime& ahora = QDateTime::currentDateTime(),
                       const std::atomic<bool>* cancelar = nullptr);

}  // namespace pos
