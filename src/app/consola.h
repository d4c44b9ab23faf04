#pragma once
// What the command-line programs print: whole lines of UTF-8, flushed at once, so a script
// reading them sees each line as soon as it is written.

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace pos::consola {

inline void escribir(std::FILE* f, const QString& texto) {
    const QByteArray bytes = (texto + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fflush(f);
}

}  // namespace pos::consola
