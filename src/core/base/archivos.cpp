#include "core/base/archivos.h"

#include <QCryptographicHash>
#include <QSaveFile>

#include <stdexcept>

namespace pos {

QString nombre_seguro(const QString& texto) {
    QString s = texto;
    for (QChar& c : s)
        if (!c.isLetterOrNumber()) c = '_';
    // File systems allow 255 bytes a name, and a letter may take several in UTF-8: a long
    // name keeps its start and ends in a digest of the whole, so it stays unique.
    if (s.size() > LARGO_MAXIMO_NOMBRE) {
        const QByteArray resumen =
            QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
        s = s.left(LARGO_MAXIMO_NOMBRE - 13) + '_' + QString::fromLatin1(resumen);
    }
    return s;
}

void escribir_archivo_entero(const QString& ruta, const QByteArray& contenido) {
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly)) throw std::runtime_error(archivo.errorString().toStdString());
    archivo.write(contenido);
    if (!archivo.commit()) throw std::runtime_error(archivo.errorString().toStdString());
}

}  // namespace pos
