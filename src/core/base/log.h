#pragma once
#include <QString>

namespace pos {
// One diagnostic line on standard output, flushed at once (pos.log when packaged).
void log_line(const QString& linea);
}  // namespace pos
