#include "core/base/archivos.h"

#include <QSaveFile>

#include <stdexcept>

namespace pos {

QString nombre_seguro(const QString& texto) {
    QString s = texto;
    for (QChar& c : s)
        if (!c.isLetterOrNumber()) c = '_';
    return s;
}

void escribir_archivo_entero(const QString& ruta, const QByteArray& contenido) {
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly)) throw std::runtime_error(archivo.errorString().toStdString());
    archivo.write(contenido);
    if (!archivo.commit()) throw std::runtime_error(archivo.errorString().toStdString());
}

}  // namespace pos
