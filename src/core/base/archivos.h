#pragma once
// Output files: names made from user text, and whole-file writes.

#include <QByteArray>
#include <QString>

namespace pos {

// A file name part made safe: every character that is not a letter or digit becomes "_",
// so a name built from settings can never leave its folder.
QString nombre_seguro(const QString& texto);

// Writes `contenido` whole under a temporary name beside `ruta`, then renames it
// over `ruta`, so a crash never leaves half a file. Throws on failure.
void escribir_archivo_entero(const QString& ruta, const QByteArray& contenido);

}  // namespace pos
