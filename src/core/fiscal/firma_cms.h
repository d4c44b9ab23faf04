#pragma once
// The shop's certificate and key for ARCA: reading the certificate's data and signing the
// login ticket request as CMS (PKCS#7 signed data with the content inside), with OpenSSL.

#include "core/fiscal/comprobante_fiscal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace pos::fiscal {

// A problem with the certificate, the key or the signature, worded for the shop owner.
class ErrorCertificado : public ErrorFiscal {
public:
    using ErrorFiscal::ErrorFiscal;
};

struct DatosCertificado {
    QString cuit;  // from the subject's "serialNumber=CUIT nnnnnnnnnnn"; empty when it has none
    QString sujeto;
    QDateTime vence;  // UTC
};

// Reads a PEM certificate. Throws ErrorCertificado when it cannot be read.
DatosCertificado leer_certificado(const QString& ruta_certificado);

// `contenido` signed with the certificate and its private key (both PEM; the key must match
// the certificate), as DER. Throws ErrorCertificado.
QByteArray firmar_cms(const QByteArray& contenido, const QString& ruta_certificado, const QString& ruta_clave);

}  // namespace pos::fiscal
