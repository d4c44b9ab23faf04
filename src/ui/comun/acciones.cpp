/*
 * Runs user actions that may fail and turns their exceptions into message boxes. Window opening
 * goes through informar_error(), while the CSV export words its own error box.
 */
#include "ui/comun/acciones.h"

#include "core/base/archivos.h"
#include "core/base/db.h"
#include "core/base/log.h"
#include "ui/comun/prompts.h"

#include <QFileInfo>
#include <QWidget>

namespace pos {

void informar_error(Prompts& prompts, QWidget* padre, const QString& titulo, const QString& prefijo,
                    const std::exception& e) {
    // A refused rule is an expected answer with its own wording, so it is shown as it is and not
    // logged.
    if (const auto* rechazo = dynamic_cast<const Rechazo*>(&e)) {
        prompts.error(padre, rechazo->titulo(), QString::fromUtf8(rechazo->what()));
        return;
    }
    // The engine's own words (English, technical) go to the log; the box says what happened
    // and what to do, in Spanish.
    log_line(QStringLiteral("%1: %2").arg(titulo, QString::fromUtf8(e.what())));
    const QString motivo = texto_para_la_caja(e);
    // A database reason starts its own paragraph, "No se pudo guardar.", blank line, reason;
    // another follows on as "No se pudo guardar: reason".
    const bool de_la_base = dynamic_cast<const DbError*>(&e) != nullptr;
    prompts.error(padre, titulo,
                  prefijo.isEmpty()
                      ? motivo
                      : QStringLiteral("%1%2%3").arg(
                            prefijo, de_la_base ? QStringLiteral(".\n\n") : QStringLiteral(": "), motivo));
}

QWidget* abrir_ventana(Prompts& prompts, QWidget* padre, const QString& titulo_error,
                       const std::function<QWidget*()>& construir) {
    try {
        QWidget* w = construir();
        // A null from `construir` means nothing to show; it is passed on without an error box.
        if (w) w->show();
        return w;
    } catch (const std::exception& e) {
        informar_error(prompts, padre, titulo_error, QStringLiteral("Ocurrió un error inesperado"), e);
        return nullptr;
    }
}

void exportar_a_csv(Prompts& prompts, QWidget* padre, const QString& nombre_sugerido,
                    const std::function<QByteArray()>& contenido, const QString& listo) {
    QString ruta =
        prompts.save_file(padre, QStringLiteral("Exportar a CSV"), nombre_sugerido,
                          {QStringLiteral("Archivo CSV (*.csv)"), QStringLiteral("Todos los archivos (*.*)")});
    if (ruta.isEmpty()) return;
    // "lista" becomes "lista.csv", while "lista.txt" stays as typed.
    if (QFileInfo(ruta).suffix().isEmpty()) ruta += QStringLiteral(".csv");
    try {
        // `contenido` runs only once a path is chosen, and inside the try, so a failure to build
        // the data is reported like a failure to write it.
        escribir_archivo_entero(ruta, contenido());
    } catch (const std::exception& e) {
        prompts.error(padre, QStringLiteral("Error al exportar"),
                      QStringLiteral("No se pudo guardar el archivo:\n") + QString::fromUtf8(e.what()));
        return;
    }
    prompts.info(padre, QStringLiteral("Exportación completa"), QStringLiteral("%1:\n%2").arg(listo, ruta));
}

}  // namespace pos
