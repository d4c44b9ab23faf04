#include "ui/arranque/system_os_services.h"
#include "core/impresion/impresora.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

#if __has_include(<QPrinterInfo>)
#include <QPrinterInfo>
#define POS_CON_PRINTINFO 1
#endif

namespace pos {

bool SystemOsServices::abrir_archivo(const QString& ruta) {
    if (!QFileInfo::exists(ruta)) return false;
    const QString absoluta = QFileInfo(ruta).absoluteFilePath();
    // The desktop must have an application for the file: otherwise xdg-open (and
    // QDesktopServices, which reports success anyway) opens nothing and the caller must know.
    QProcess consulta;
    consulta.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                QMimeDatabase().mimeTypeForFile(absoluta).name()});
    if (consulta.waitForStarted(3000) && consulta.waitForFinished(5000)) {
        if (consulta.exitCode() != 0 || consulta.readAllStandardOutput().trimmed().isEmpty()) return false;
        return QProcess::startDetached(QStringLiteral("xdg-open"), {absoluta});
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absoluta));
}

bool SystemOsServices::imprimir_texto(const QString& ruta, QString* error) {
    QProcess lpr;
    lpr.start(QStringLiteral("lpr"), {ruta});
    if (!lpr.waitForStarted(5000)) {
        if (error) *error = QStringLiteral("No se encontró el programa para imprimir (lpr, del paquete cups-client).");
        return false;
    }
    lpr.waitForFinished(60000);
    if (lpr.exitStatus() != QProcess::NormalExit || lpr.exitCode() != 0) {
        const QString salida = QString::fromLocal8Bit(lpr.readAllStandardError());
        if (error) *error = texto_error_lpr(salida);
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

QString SystemOsServices::enviar_a_impresora(const QString& destino, const QByteArray& bytes, bool pedir_estado) {
    const EnvioImpresora envio = pos::enviar_a_impresora(destino, bytes, 5000, pedir_estado);
    return envio.impreso ? QString() : envio.motivo;
}

}  // namespace pos
