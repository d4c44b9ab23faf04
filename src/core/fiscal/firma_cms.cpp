#include "core/fiscal/firma_cms.h"

#include <QFile>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace pos::fiscal {

namespace {

template <typename T, void (*liberar)(T*)>
struct Liberador {
    void operator()(T* p) const { liberar(p); }
};
using Bio = std::unique_ptr<BIO, Liberador<BIO, BIO_free_all>>;
using Certificado = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using Clave = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Liberador<CMS_ContentInfo, CMS_ContentInfo_free>>;

QString ultimo_error_openssl() {
    char texto[256] = {};
    const unsigned long codigo = ERR_get_error();
    ERR_clear_error();
    if (codigo == 0) return QString();
    ERR_error_string_n(codigo, texto, sizeof texto);
    return QString::fromLatin1(texto);
}

// The file's bytes; the key or certificate is never named by more than its path in a message.
QByteArray leer(const QString& ruta, const char* que) {
    if (ruta.trimmed().isEmpty())
        throw ErrorCertificado(QStringLiteral("Falta elegir el archivo de %1.").arg(QLatin1String(que)));
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw ErrorCertificado(
            QStringLiteral("No se pudo leer el archivo de %1 (%2): %3").arg(QLatin1String(que), ruta, f.errorString()));
    return f.readAll();
}

Bio bio_de(const QByteArray& datos) { return Bio(BIO_new_mem_buf(datos.constData(), static_cast<int>(datos.size()))); }

Certificado cargar_certificado(const QString& ruta) {
    const QByteArray pem = leer(ruta, "certificado");
    Bio bio = bio_de(pem);
    Certificado cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        ERR_clear_error();
        throw ErrorCertificado(QStringLiteral("El archivo %1 no es un certificado en formato PEM.").arg(ruta));
    }
    return cert;
}

QDateTime fecha_asn1(const ASN1_TIME* t) {
    struct tm partes = {};
    if (!ASN1_TIME_to_tm(t, &partes)) return {};
    return QDateTime(QDate(partes.tm_year + 1900, partes.tm_mon + 1, partes.tm_mday),
                     QTime(partes.tm_hour, partes.tm_min, partes.tm_sec), Qt::UTC);
}

}  // namespace

DatosCertificado leer_certificado(const QString& ruta_certificado) {
    const Certificado cert = cargar_certificado(ruta_certificado);
    DatosCertificado d;
    const X509_NAME* sujeto = X509_get_subject_name(cert.get());
    Bio salida(BIO_new(BIO_s_mem()));
    X509_NAME_print_ex(salida.get(), sujeto, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* datos = nullptr;
    const long largo = BIO_get_mem_data(salida.get(), &datos);
    d.sujeto = QString::fromUtf8(datos, static_cast<qsizetype>(largo));
    const int i = X509_NAME_get_index_by_NID(sujeto, NID_serialNumber, -1);
    if (i >= 0) {
        const ASN1_STRING* valor = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(sujeto, i));
        const QString serie =
            QString::fromUtf8(reinterpret_cast<const char*>(ASN1_STRING_get0_data(valor)), ASN1_STRING_length(valor))
                .trimmed();
        if (serie.startsWith(QLatin1String("CUIT "))) d.cuit = serie.mid(5).trimmed();
    }
    d.vence = fecha_asn1(X509_get0_notAfter(cert.get()));
    return d;
}

QByteArray firmar_cms(const QByteArray& contenido, const QString& ruta_certificado, const QString& ruta_clave) {
    const Certificado cert = cargar_certificado(ruta_certificado);
    const QByteArray pem_clave = leer(ruta_clave, "clave privada");
    Bio bio_clave = bio_de(pem_clave);
    const Clave clave(PEM_read_bio_PrivateKey(bio_clave.get(), nullptr, nullptr, nullptr));
    if (!clave) {
        ERR_clear_error();
        throw ErrorCertificado(
            QStringLiteral("El archivo %1 no es una clave privada PEM sin contraseña.").arg(ruta_clave));
    }
    if (X509_check_private_key(cert.get(), clave.get()) != 1) {
        ERR_clear_error();
        throw ErrorCertificado(QStringLiteral("La clave privada no corresponde al certificado."));
    }
    Bio entrada = bio_de(contenido);
    const Cms cms(CMS_sign(cert.get(), clave.get(), nullptr, entrada.get(), CMS_BINARY));
    if (!cms) throw ErrorCertificado(QStringLiteral("No se pudo firmar el pedido: ") + ultimo_error_openssl());
    Bio salida(BIO_new(BIO_s_mem()));
    if (i2d_CMS_bio(salida.get(), cms.get()) != 1)
        throw ErrorCertificado(QStringLiteral("No se pudo firmar el pedido: ") + ultimo_error_openssl());
    char* datos = nullptr;
    const long largo = BIO_get_mem_data(salida.get(), &datos);
    return QByteArray(datos, static_cast<qsizetype>(largo));
}

}  // namespace pos::fiscal
