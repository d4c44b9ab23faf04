/*
 * Sets the default locale before looking for the catalogue, so dates stay Argentine even when no
 * translation loads.
 */
#include "ui/comun/idioma.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pos {

bool hablar_castellano(QCoreApplication& app) {
    const QLocale argentina(QLocale::Spanish, QLocale::Argentina);
    QLocale::setDefault(argentina);
    auto* traductor = new QTranslator(&app);
    // qtbase_es_AR when there is one, else qtbase_es.
    if (!traductor->load(argentina, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Never installed, so it goes now instead of staying with the application until exit.
        delete traductor;
        return false;
    }
    return app.installTranslator(traductor);
}

}  // namespace pos
