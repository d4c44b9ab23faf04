#pragma once
// Creation of an empty database and the start-up steps that bring any
// database, old or new, up to the current layout.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace pos {

class Db;

// Creates the database file from the base schema plus the cashier table.
// Throws std::runtime_error with the reason when any step fails.
void _crear_bd_vacia(const QString& db_path);
// The base layout on an open connection (a file just made, or an empty server database).
void crear_esquema_base(Db& db);
// The per-day and per-month sums made again from the stored sale lines (inside the
// caller's unit of work).
void rellenar_resumen_ventas(Db& db);
// A shop with articles that never chose keeps reading scale stickers (they became opt-in):
// writes `balanza_activa` = 1 when it is missing, inside the caller's unit of work. Run by the
// start-up steps, and by the move to a server after the copy (the server's steps ran on it empty).
void conservar_balanza_de_tienda_con_articulos(Db& db);
// True once the database holds the shop's tables.
bool esquema_creado(Db& db);

// True when the file exists and `nombre_negocio` holds something besides blanks. Waits
// for locks like the program's connection; any failure other than a missing table is
// raised (start-up stops with its reason), never taken for "not configured".
bool _negocio_configurado(const QString& db_path);
bool negocio_configurado(Db& db);
// True when the database already has a cashier: a shop in use, never a first run.
bool hay_cajeros(Db& db);

// What the database file is before anything is written to it, in a time that does not
// grow with the shop. A missing or zero-byte file is a new database; a file without the
// SQLite header, with a header that does not match its size (cut short), or whose schema
// or settings cannot be read, is damaged and must never be overwritten. A file that stays
// locked or cannot be reached raises the database's error.
enum class EstadoArchivoBd { nuevo, valido, danado };
struct RevisionBd {
    EstadoArchivoBd estado;
    QString detalle;  // why it is damaged
};
RevisionBd revisar_archivo_bd(const QString& db_path);

// Every table of the layout, listed once: the tables the shop's rows live in, in the order
// rows go in (a referenced table before those that refer to it, a sale before its credit
// notes), then the per-day and per-month sums of the sale lines (`sumada`: made again from the
// lines, never copied). The move to a server and the backups' check read this list; a test
// holds it against the tables a new database has.
struct TablaDelEsquema {
    const char* nombre;
    bool sumada = false;
};
const std::vector<TablaDelEsquema>& tablas_del_esquema();

// A change of the layout: it runs once, in a unit of work of its own that also records its
// version, so a step cut short (a full disk, a lost connection) leaves the version before it
// and runs whole at the next start, and two tills starting at once give it once.
struct PasoEsquema {
    int version;
    QString que;  // for the log
    std::function<void(Db&)> hacer;
};
// Gives, in order, the steps above the database's version; false when one did not finish
// (the steps after it wait for it). A failure that is not the database's is raised.
// `anunciar`: each step given is logged (an existing shop upgraded; a new one is not).
bool dar_pasos_de_esquema(Db& db, const std::vector<PasoEsquema>& pasos, bool anunciar = true);
// The layout version the database records (0 when it records none).
int version_de_esquema(Db& db);

// The start-up steps, in their fixed order; each tolerant where it must be.
// `pin_supervisor` is the installation's default supervisor PIN, if it gave one.
void ejecutar_pasos_arranque(Db& db, const std::optional<QString>& pin_supervisor);

}  // namespace pos
