#pragma once
// The settings store: one key/value row of `configuracion` per setting.

#include <QMap>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace pos {

class Db;

// The whole table, key -> value. Readers supply their own defaults.
using ConfigMap = QMap<QString, QString>;
// Pairs to store, in order; an absent value is stored as empty text.
using ParesConfig = std::vector<std::pair<QString, std::optional<QString>>>;

ConfigMap cargar_config(Db& db);
// Insert-or-replace of every pair in order, inside the caller's unit of work
// (it does not commit). A database error is raised to the caller.
void guardar_config(Db& db, const ParesConfig& pares);

// Value of a key, or `defecto` when the key is absent.
QString config_valor(const ConfigMap& config, const QString& clave, const QString& defecto = {});
// The currency symbol (`moneda`), "$" when absent.
QString simbolo_moneda(const ConfigMap& config);

// Electronic invoicing: the flag and the emitter's data are only kept.
bool fiscal_activo(const ConfigMap& config);

struct DatosEmisor {
    QString cuit;
    QString punto_venta;
    QString cert_path;
    QString key_path;
};
DatosEmisor datos_emisor(const ConfigMap& config);

}  // namespace pos
