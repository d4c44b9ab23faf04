/*
 * Compares through one collator per thread, built on first use, that ignores case and orders
 * digits by value: "Caja 2" precedes "Caja 10".
 */
#include "core/base/orden.h"

#include <QCollator>
#include <QLocale>

namespace pos {

int comparar_castellano(const QString& a, const QString& b) {
    thread_local const QCollator cotejo = [] {
        QCollator c{QLocale(QLocale::Spanish, QLocale::Argentina)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return cotejo.compare(a, b);
}

}  // namespace pos
