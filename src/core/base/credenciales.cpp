#include "core/base/credenciales.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace pos {

namespace {

const QString ESQUEMA = QStringLiteral("pbkdf2-sha256");
constexpr int RONDAS = 200000;
constexpr int LARGO_SAL = 16;
constexpr int LARGO_CLAVE = 32;

QByteArray derivar(const QString& pin, const QByteArray& sal, int rondas) {
    const QByteArray texto = pin.toUtf8();
    QByteArray clave(LARGO_CLAVE, '\0');
    if (PKCS5_PBKDF2_HMAC(texto.constData(), static_cast<int>(texto.size()),
                          reinterpret_cast<const unsigned char*>(sal.constData()), static_cast<int>(sal.size()), rondas,
                          EVP_sha256(), LARGO_CLAVE, reinterpret_cast<unsigned char*>(clave.data())) != 1)
        throw std::runtime_error("no se pudo derivar la clave del PIN");
    return clave;
}

bool iguales(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

}  // namespace

QString hash_pin(const QString& pin) {
    return QString::fromLatin1(QCryptographicHash::hash(pin.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString guardar_pin(const QString& pin) {
    QByteArray sal(LARGO_SAL, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(sal.data()), LARGO_SAL) != 1)
        throw std::runtime_error("no se pudo generar la sal del PIN");
    return QStringLiteral("%1$%2$%3$%4")
        .arg(ESQUEMA)
        .arg(RONDAS)
        .arg(QString::fromLatin1(sal.toBase64()), QString::fromLatin1(derivar(pin, sal, RONDAS).toBase64()));
}

bool pin_en_forma_antigua(const QString& guardado) { return !guardado.startsWith(ESQUEMA + QLatin1Char('$')); }

bool pin_coincide(const QString& guardado, const QString& pin) {
    if (pin_en_forma_antigua(guardado)) return iguales(guardado.toLatin1(), hash_pin(pin).toLatin1());
    const QStringList partes = guardado.split(QLatin1Char('$'));
    if (partes.size() != 4) return false;
    bool numero = false;
    const int rondas = partes[1].toInt(&numero);
    if (!numero || rondas < 1) return false;
    const QByteArray sal = QByteArray::fromBase64(partes[2].toLatin1());
    const QByteArray esperada = QByteArray::fromBase64(partes[3].toLatin1());
    if (sal.isEmpty() || esperada.size() != LARGO_CLAVE) return false;
    return iguales(derivar(pin, sal, rondas), esperada);
}

}  // namespace pos
