#include "core/base/configuracion.h"

#include "core/base/auditoria.h"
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

namespace {

// A setting that could hold a secret is recorded as changed, never with its value.
bool es_secreto(const QString& clave) {
    return clave.endsWith(QLatin1String("_pin")) || clave.contains(QLatin1String("clave")) ||
           clave.contains(QLatin1String("password"));
}

// What the program keeps for itself (the day the expiry alert was last shown, the mark of the
// promotions' last change), not a setting anyone changed.
bool es_anotacion_del_programa(const QString& clave) {
    return clave == QLatin1String("venc_ultimo_aviso") || clave == clave::PROMOCIONES_CAMBIO;
}

}  // namespace

void guardar_config(Db& db, const ParesConfig& pares) {
    for (const auto& [clave, valor] : pares) {
        const QVariant previo = db.scalar(QStringLiteral("SELECT valor FROM configuracion WHERE clave = ?"), {clave});
        const QString nuevo = valor.value_or(QString());
        if (!previo.isNull() && previo.toString() == nuevo) continue;
        db.exec(QStringLiteral("INSERT INTO configuracion (clave, valor) VALUES (?, ?) "
                               "ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor"),
                {clave, nuevo});
        if (es_anotacion_del_programa(clave)) continue;
        const bool facturacion = clave == clave::FISCAL_ACTIVO;
        const bool oculto = es_secreto(clave);
        const QString detalle = facturacion ? (nuevo.trimmed() == QLatin1String("1")
                                                   ? QStringLiteral("Facturación electrónica activada")
                                                   : QStringLiteral("Facturación electrónica desactivada"))
                                            : QStringLiteral("Configuración: %1").arg(clave);
        auditar(db, {facturacion ? QStringLiteral("facturacion") : QStringLiteral("configuracion"),
                     QStringLiteral("configuracion"), std::nullopt, detalle,
                     oculto || previo.isNull() ? std::nullopt : std::optional<QString>(previo.toString()),
                     oculto ? std::nullopt : std::optional<QString>(nuevo)});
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
