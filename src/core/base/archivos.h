#pragma once
// Output files: names made from user text, and whole-file writes.

#include <QByteArray>
#include <QString>

namespace pos {

// Characters a name part may have: with the longest UTF-8 letters and an extension it
// still fits the 255 bytes a file system allows a name.
inline constexpr int LARGO_MAXIMO_NOMBRE = 60;

// A file name part made safe: every character that is not a letter or digit becomes "_",
// so a name built from settings can never leave its folder. A longer text keeps its first
// characters and ends in a digest of the whole, so two long names stay distinct.
QString nombre_seguro(const QString& texto);

// Writes `contenido` whole under a temporary name beside `ruta`, then renames it
// over `ruta`, so a crash never leaves half a file. Throws on failure.
void escribir_archivo_entero(const QString& ruta, const QByteArray& contenido);

}  // namespace pos
