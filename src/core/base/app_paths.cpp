#include "core/base/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace pos {

AppPaths AppPaths::desde(const QString& app_dir) {
    const QDir dir(app_dir);
    AppPaths p;
    p.app_dir = app_dir;
    p.db_path = _leer_db_path_configurado(app_dir);
    p.db_inalcanzable = !ruta_db_alcanzable(p.db_path);
    p.tickets_dir = dir.filePath(QStringLiteral("tickets"));
    p.backups_dir = dir.filePath(QStringLiteral("backups"));
    p.etiquetas_dir = dir.filePath(QStringLiteral("etiquetas"));
    p.log_path = dir.filePath(QStringLiteral("pos.log"));
    return p;
}

namespace {

// "%%" stands for one percent sign; any other '%' cannot be read.
std::optional<QString> expandir_porcentajes(const QString& valor) {
    QString salida;
    for (int i = 0; i < valor.size(); ++i) {
        if (valor[i] != '%') {
            salida += valor[i];
        } else if (i + 1 < valor.size() && valor[i + 1] == '%') {
            salida += '%';
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return salida;
}

}  // namespace

std::optional<IniSecciones> leer_ini(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    QString texto = QString::fromUtf8(bytes);
    if (texto.toUtf8() != bytes && !bytes.startsWith("\xEF\xBB\xBF")) return std::nullopt;  // not UTF-8
    if (texto.startsWith(QChar(0xFEFF))) texto.remove(0, 1);

    static const QRegularExpression seccion(QStringLiteral("^\\[([^\\]]+)\\]$"));
    IniSecciones secciones;
    QString actual;
    bool en_seccion = false;
    for (const QString& linea_cruda : texto.split('\n')) {
        const QString linea = linea_cruda.trimmed();
        if (linea.isEmpty() || linea.startsWith('#') || linea.startsWith(';')) continue;
        const auto m = seccion.match(linea);
        if (m.hasMatch()) {
            actual = m.captured(1).trimmed();
            secciones[actual];
            en_seccion = true;
            continue;
        }
        int sep = -1;
        for (int i = 0; i < linea.size(); ++i) {
            if (linea[i] == '=' || linea[i] == ':') {
                sep = i;
                break;
            }
        }
        if (sep <= 0 || !en_seccion) return std::nullopt;
        // A value with a lone '%' cannot be read: that key is dropped, not the whole file,
        // so a slip in one setting never sends the till to another database.
        const auto valor = expandir_porcentajes(linea.mid(sep + 1).trimmed());
        if (valor) secciones[actual][linea.left(sep).trimmed().toLower()] = *valor;
    }
    return secciones;
}

QString _leer_db_path_configurado(const QString& app_dir) {
    const QString por_defecto = QDir(app_dir).filePath(QLatin1String(NOMBRE_DB));
    const QString ini = QDir(app_dir).filePath(QLatin1String(NOMBRE_INI));
    if (!QFileInfo::exists(ini)) return por_defecto;
    const auto secciones = leer_ini(ini);
    if (!secciones) return por_defecto;
    const QString ruta = secciones->value(QStringLiteral("database")).value(QStringLiteral("path")).trimmed();
    if (ruta.isEmpty()) return por_defecto;
    // A named file is used even when its folder cannot be reached: start-up says so and
    // stops, rather than selling into a stale local file.
    return ruta;
}

bool ruta_db_alcanzable(const QString& db_path) {
    const bool tiene_carpeta = db_path.contains('/') || db_path.contains('\\');
    return !tiene_carpeta || QFileInfo(QFileInfo(db_path).path()).isDir();
}

std::optional<QString> pin_supervisor_instalacion(const QString& app_dir) {
    const QString ini = QDir(app_dir).filePath(QLatin1String(NOMBRE_INI));
    if (!QFileInfo::exists(ini)) return std::nullopt;
    const auto secciones = leer_ini(ini);
    if (!secciones) return std::nullopt;
    const QString pin =
        secciones->value(QStringLiteral("instalacion")).value(QStringLiteral("pin_supervisor")).trimmed();
    static const QRegularExpression digitos(QStringLiteral("^[0-9]{4,}$"));
    if (!digitos.match(pin).hasMatch()) return std::nullopt;
    return pin;
}

QString schema_file() { return QStringLiteral(":/database/schema.sql"); }

}  // namespace pos
