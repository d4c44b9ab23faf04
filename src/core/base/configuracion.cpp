#include "core/base/configuracion.h"
#include "core/base/claves.h"

#include "core/base/db.h"

namespace pos {

ConfigMap cargar_config(Db& db) {
    ConfigMap config;
    for (const Fila& f : db.query(QStringLiteral("SELECT clave, valor FROM configuracion"))) {
        config.insert(f[0].toString(), f[1].toString());
    }
    return config;
}

void guardar_config(Db& db, const ParesConfig& pares) {
    for (const auto& [clave, valor] : pares) {
        db.exec(QStringLiteral("INSERT INTO configuracion (clave, valor) VALUES (?, ?) "
                               "ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor"),
                {clave, valor.value_or(QString())});
    }
}

QString config_valor(const ConfigMap& config, const QString& clave, const QString& defecto) {
    auto it = config.find(clave);
    return it == config.end() ? defecto : it.value();
}

QString simbolo_moneda(const ConfigMap& config) { return config_valor(config, clave::MONEDA, QStringLiteral("$")); }

bool fiscal_activo(const ConfigMap& config) {
    return config_valor(config, clave::FISCAL_ACTIVO, QStringLiteral("0")).trimmed() == QLatin1String("1");
}

DatosEmisor datos_emisor(const ConfigMap& config) {
    return {config_valor(config, clave::FISCAL_CUIT).trimmed(),
            config_valor(config, clave::FISCAL_PUNTO_VENTA).trimmed(),
            config_valor(config, clave::FISCAL_CERT).trimmed(), config_valor(config, clave::FISCAL_KEY).trimmed()};
}

}  // namespace pos
