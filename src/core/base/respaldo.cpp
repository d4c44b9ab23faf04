#include "core/base/respaldo.h"

#include "core/base/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pos {

namespace {

[[noreturn]] void fallar(const QString& motivo) { throw std::runtime_error(motivo.toStdString()); }

// The copy reaches the disk before it gets its final name.
void asentar_en_disco(const QString& ruta) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY);
    if (fd < 0) fallar(QStringLiteral("no se pudo abrir la copia para asentarla en el disco"));
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) fallar(QStringLiteral("no se pudo asentar la copia en el disco"));
#else
    Q_UNUSED(ruta);
#endif
}

void verificar_copia(const QString& ruta) {
    Db copia(ruta, false);
    const std::vector<Fila> filas = copia.query(QStringLiteral("PRAGMA integrity_check"));
    if (filas.size() != 1 || filas.front().value(0).toString() != QLatin1String("ok")) {
        const QString detalle = filas.empty() ? QString() : filas.front().value(0).toString();
        fallar(QStringLiteral("la copia no pasó la verificación de integridad: %1").arg(detalle));
    }
}

void borrar_restos(const QString& temporal) {
    QFile::remove(temporal);
    QFile::remove(temporal + QStringLiteral("-journal"));
}

}  // namespace

bool hay_base_para_respaldar(const Db& db) {
    const QString ruta = db.ruta();
    return !ruta.isEmpty() && QFileInfo(ruta).isFile();
}

QString ruta_respaldo(const QString& carpeta, const QDateTime& ahora) {
    const QDir dir(carpeta);
    const QString fecha = ahora.toString(QStringLiteral("yyyyMMdd"));
    QString ruta = dir.filePath(QStringLiteral("pos_backup_%1.db").arg(fecha));
    if (!QFileInfo::exists(ruta)) return ruta;
    const QString con_hora = QStringLiteral("pos_backup_%1_%2").arg(fecha, ahora.toString(QStringLiteral("HHmmss")));
    ruta = dir.filePath(con_hora + QStringLiteral(".db"));
    for (int n = 2; QFileInfo::exists(ruta); ++n) ruta = dir.filePath(QStringLiteral("%1_%2.db").arg(con_hora).arg(n));
    return ruta;
}

QString hacer_respaldo(Db& db, const QString& carpeta, const QDateTime& ahora) {
    if (!QFileInfo(carpeta).isDir()) fallar(QStringLiteral("la carpeta «%1» no existe").arg(carpeta));
    const QString destino = ruta_respaldo(carpeta, ahora);
    const QString temporal = destino + QStringLiteral(".parcial");
    borrar_restos(temporal);
    try {
        // A consistent snapshot of what is committed, taken under the database's own locks.
        db.exec(QStringLiteral("VACUUM INTO ?"), {temporal});
        verificar_copia(temporal);
        asentar_en_disco(temporal);
        if (!QFile::rename(temporal, destino)) fallar(QStringLiteral("no se pudo dar el nombre final a la copia"));
    } catch (...) {
        borrar_restos(temporal);
        throw;
    }
    return destino;
}

}  // namespace pos
