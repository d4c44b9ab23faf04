/*
 * Writes each line as UTF-8 plus a newline to one process-wide stream, read atomically on each
 * call, so log_en can redirect later lines from any thread.
 */
#include "core/base/log.h"

#include <atomic>

namespace pos {

namespace {
std::atomic<std::FILE*> destino_{nullptr};  // nullptr: standard output
}

void log_en(std::FILE* destino) { destino_ = destino; }

void log_line(const QString& linea) {
    std::FILE* f = destino_.load();
    if (!f) f = stdout;
    const QByteArray utf8 = linea.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), f);
    std::fputc('\n', f);
    std::fflush(f);
}

}  // namespace pos
