#pragma once
// Sending bytes to the shop's receipt printer: a CUPS queue (a USB or network printer set
// up as a raw queue) or, written "host:puerto", a network printer reached directly.

#include <QByteArray>
#include <QString>

namespace pos {

struct EnvioImpresora {
    bool impreso = false;
    QString motivo;  // why not, in Spanish for the cashier
};

// True for "host:puerto" (a network printer without CUPS), false for a queue's name.
bool es_destino_de_red(const QString& destino);

// Sends the bytes as they are. A CUPS queue is asked first whether it exists, is stopped
// or refuses jobs; a job that has not finished within `espera_ms` counts as not printed and
// is cancelled. A network printer must take every byte within `espera_ms`; with
// `pedir_estado` it is then asked its status (ESC/POS DLE EOT) and the ticket counts as
// printed only when it answers within two seconds on line, with paper and its cover closed.
EnvioImpresora enviar_a_impresora(const QString& destino, const QByteArray& bytes, int espera_ms = 5000,
                                  bool pedir_estado = false);

// What the cashier is told when lpr refused a text ticket, from what lpr wrote on its error
// output (the system's words, English or otherwise, go to the log instead).
QString texto_error_lpr(const QString& salida_de_error);
// The same for a network error of the receipt printer (an errno value).
QString texto_error_red(int error);

}  // namespace pos
