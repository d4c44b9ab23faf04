#include "core/base/log.h"

#include <cstdio>

namespace pos {
void log_line(const QString& linea) {
    const QByteArray utf8 = linea.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace pos
