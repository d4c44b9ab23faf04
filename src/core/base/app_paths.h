#pragma once
// Where the program keeps its files. Computed once at start and never changed.

#include <QMap>
#include <QString>

#include <optional>

namespace pos {

struct AppPaths {
    QString app_dir;        // writable folder beside the executable
    QString db_path;        // database file (local, or the one named in pos_config.ini)
    QString tickets_dir;
    QString backups_dir;
    QString etiquetas_dir;
    QString log_path;
    // The start-up file names a database whose folder cannot be reached (a share that is down).
    bool db_inalcanzable = false;

    static AppPaths desde(const QString& app_dir);
};

inline constexpr const char* NOMBRE_INI = "pos_config.ini";
inline constexpr const char* NOMBRE_DB = "pos_database.db";

// Sections of an INI file: section -> key -> value (keys lower-cased, values trimmed).
using IniSecciones = QMap<QString, QMap<QString, QString>>;
// Reads an INI file as UTF-8. Lines are "[section]", "key = value", "key: value",
// blank, or comments starting with '#' or ';'. A line of any other shape, a key
// outside a section, or a '%' that is not written "%%" makes the whole file invalid.
std::optional<IniSecciones> leer_ini(const QString& ruta);

// The database path by the rules of the start-up file; never shows anything.
QString _leer_db_path_configurado(const QString& app_dir);
// False when the path names a folder that does not exist (or cannot be reached).
bool ruta_db_alcanzable(const QString& db_path);

// Default supervisor PIN the installation may give in pos_config.ini,
// [instalacion] pin_supervisor: 4 or more digits, anything else is ignored.
std::optional<QString> pin_supervisor_instalacion(const QString& app_dir);

// The base schema, compiled into the program.
QString schema_file();

}  // namespace pos
