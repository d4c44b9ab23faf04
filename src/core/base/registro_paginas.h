#pragma once
// Which pages of the shop's file each till writes, while a backup is being made.
//
// Every connection of the program opens the file through a thin layer over SQLite's own
// file access. While the file "<base>-cambios" exists (a backup is running), each unit that
// writes the file appends one line to it before it lets the file go: the file's change
// counter after the unit (0 when the unit did not commit) and the numbers of the pages it
// wrote. The backup copies the file in short reads and then copies again only the pages
// written since; the counters prove that no writer was missed (another program, or a
// till that could not append), and when one was the backup starts over.

#include <QString>

#include <cstdint>
#include <set>

namespace pos {

// The name of the layer, registered with SQLite on first use.
const char* vfs_con_registro();

// "<base>-cambios" beside the database file.
QString ruta_registro_de_cambios(const QString& ruta_bd);

// The lines of a log from byte `desde` on, added to `paginas` and `contadores`. False when a
// line cannot be read (the log was cut or overwritten): the backup then starts over.
// `desde` moves past the last whole line.
bool leer_registro_de_cambios(const QString& ruta, qint64& desde, std::set<uint32_t>& paginas,
                              std::set<uint32_t>& contadores);

}  // namespace pos
