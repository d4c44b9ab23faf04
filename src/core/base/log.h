#pragma once
#include <QString>

#include <cstdio>

namespace pos {
// One diagnostic line on standard output, flushed at once (pos.log when packaged).
void log_line(const QString& linea);
// Where the lines go instead: a command-line tool keeps its standard output for its result
// and sends them to standard error.
void log_en(std::FILE* destino);
}  // namespace pos
