#include "core/base/os_services.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#if __has_include(<QPrinterInfo>)
#include <QPrinterInfo>
#define POS_CON_PRINTINFO 1
#endif

namespace pos {

bool SystemOsServices::abrir_archivo(const QString& ruta) {
    if (!QFileInfo::exists(ruta)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(ruta).absoluteFilePath()));
}

bool SystemOsServices::imprimir_texto(const QString& ruta, QString* error) {
    QProcess lpr;
    lpr.start(QStringLiteral("lpr"), {ruta});
    if (!lpr.waitForStarted(5000)) {
        if (error) *error = lpr.errorString();
        return false;
    }
    lpr.waitForFinished(60000);
    if (lpr.exitStatus() != QProcess::NormalExit || lpr.exitCode() != 0) {
        if (error) *error = QString::fromLocal8Bit(lpr.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

QStringList SystemOsServices::listar_impresoras() {
#ifdef POS_CON_PRINTINFO
    return QPrinterInfo::availablePrinterNames();
#else
    return {};
#endif
}

}  // namespace pos
