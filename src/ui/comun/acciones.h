#pragma once
// How a user action reports what went wrong: one place for the wording.

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace pos {

class Prompts;

// Shows the failure of an action in an error box. A refused business rule (Rechazo)
// shows its own title and text; anything else shows `titulo` and "`prefijo`: <reason>".
void informar_error(Prompts& prompts, QWidget* padre, const QString& titulo, const QString& prefijo,
                    const std::exception& e);

// Builds and shows another window; when building fails, says why in a box titled
// `titulo_error` and returns nullptr. Never lets the failure escape the event loop.
QWidget* abrir_ventana(Prompts& prompts, QWidget* padre, const QString& titulo_error,
                       const std::function<QWidget*()>& construir);

// A list exported to CSV: asks where (`nombre_sugerido` offered, ".csv" added when the name has
// no extension), writes what `contenido` gives in one go, and says "`listo`:\n<path>" or why it
// could not. Nothing is asked or written when the person cancels.
void exportar_a_csv(Prompts& prompts, QWidget* padre, const QString& nombre_sugerido,
                    const std::function<QByteArray()>& contenido, const QString& listo);

}  // namespace pos
