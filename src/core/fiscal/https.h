#pragma once
// One HTTPS POST and its answer, blocking, with a deadline for the whole exchange: what
// the calls to ARCA's web services need, and no more. The server's certificate is checked
// against the system's authorities (and an extra one when given) and its name.

#include "core/fiscal/comprobante_fiscal.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace pos::fiscal {

// No answer: the server could not be reached, the connection dropped, the time ran out or
// its certificate was not trusted. Worded for the shop owner.
class ErrorRed : public ErrorFiscal {
public:
    using ErrorFiscal::ErrorFiscal;
};

struct RespuestaHttp {
    int estado = 0;
    QByteArray cuerpo;
};

struct OpcionesHttps {
    int tiempo_ms = 5000;     // the whole exchange, from connecting to the last byte
    QString autoridad_extra;  // a PEM file of one more trusted authority; empty: none
};

RespuestaHttp post_https(const QUrl& url, const QByteArray& tipo_contenido, const QByteArray& soap_action,
                         const QByteArray& cuerpo, const OpcionesHttps& opciones);

}  // namespace pos::fiscal
