/*
 * Picks the Spanish message for a caught exception by its dynamic type, then, for a general
 * database failure, by its cause.
 */
#include "core/base/errores.h"

namespace pos {

// The derived database errors must be tested before DbError, which would match them all and lose
// their specific advice.
QString texto_para_la_caja(const std::exception& e) {
    if (const auto* duplicado = dynamic_cast<const DatoDuplicado*>(&e)) {
        return QStringLiteral(
                   "Ese dato ya está cargado en otro registro (%1). No se guardó nada: cambialo y volvé a "
                   "intentar.")
            .arg(duplicado->campo());
    }
    if (dynamic_cast<const DatoReferenciado*>(&e))
        return QStringLiteral(
            "Otros datos usan este registro, así que no se puede cambiar de esa forma. No se "
            "guardó nada.");
    // This error carries Causa::sin_conexion, so if it reached the switch below the cashier would
    // read that nothing was saved, when the sale may be stored.
    if (dynamic_cast<const ResultadoIncierto*>(&e))
        return QStringLiteral(
            "Se cortó la conexión con la base de datos justo mientras se guardaba: todavía no se sabe si "
            "quedó guardado. Cuando vuelva la conexión, fijate si está antes de hacerlo de nuevo.");
    if (const auto* db = dynamic_cast<const DbError*>(&e)) {
        switch (db->causa()) {
        case DbError::Causa::ocupada:
            return QStringLiteral(
                "La base de datos está ocupada: otra caja está guardando algo largo (una "
                "importación, un cierre o una copia de seguridad). No se guardó nada: esperá unos "
                "segundos y volvé a intentar.");
        case DbError::Causa::sin_conexion:
            return QStringLiteral(
                "No hay conexión con la base de datos (el servidor o la carpeta compartida no "
                "responde). No se guardó nada: revisá la red y volvé a intentar; el programa se "
                "vuelve a conectar solo.");
        // Takes otra, ya_existe and falta_tabla, and any cause added later without its own case.
        default:
            return QStringLiteral(
                "La base de datos informó un error y no se guardó nada. Volvé a intentar; si se "
                "repite, avisá a quien administra el sistema (el detalle quedó en pos.log).");
        }
    }
    // Rechazo stores its text through toStdString(), which is UTF-8, so decoding it as UTF-8 keeps
    // the accents.
    return QString::fromUtf8(e.what());
}

}  // namespace pos
