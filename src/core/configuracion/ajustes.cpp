#include "core/configuracion/ajustes.h"
#include "core/base/claves.h"
#include "core/impresion/escpos.h"

#include "core/base/formato.h"
#include "core/base/os_services.h"
#include "core/caja/caja.h"
#include "core/ventas/comprobantes.h"

#include <algorithm>

namespace pos {

DatosNegocio datos_negocio(const ConfigMap& config) {
    return {config_valor(config, clave::NOMBRE_NEGOCIO),
            config_valor(config, clave::CUIT_NEGOCIO),
            config_valor(config, clave::DIRECCION_NEGOCIO),
            config_valor(config, clave::TELEFONO_NEGOCIO),
            simbolo_moneda(config),
            config_valor(config, clave::PIE_TICKET),
            config_valor(config, clave::DENOMINACIONES, QString::fromLatin1(DENOMINACIONES_POR_DEFECTO))};
}

void guardar_datos_negocio(Db& db, const DatosNegocio& datos) {
    const QString nombre = datos.nombre_negocio.trimmed();
    if (nombre.isEmpty()) {
        throw DatoRechazado(QStringLiteral("Dato requerido"),
                            QStringLiteral("El nombre del comercio no puede estar vacío."), clave::NOMBRE_NEGOCIO);
    }
    const QString moneda = datos.moneda.trimmed();
    QString denominaciones = datos.denominaciones.trimmed();
    if (denominaciones.isEmpty()) denominaciones = QString::fromLatin1(DENOMINACIONES_POR_DEFECTO);
    const auto lista = leer_denominaciones(denominaciones);
    if (!lista) {
        throw DatoRechazado(QStringLiteral("Dato inválido"),
                            QStringLiteral("Los billetes y monedas se escriben como importes separados por comas "
                                           "(por ejemplo: 20000, 10000, 2000, 1000, 500)."),
                            clave::DENOMINACIONES);
    }
    QStringList escritas;
    for (const double d : *lista) escritas << fmt_cantidad(d);
    Transaccion t(db);
    guardar_config(db, {{clave::NOMBRE_NEGOCIO, nombre},
                        {clave::CUIT_NEGOCIO, datos.cuit_negocio.trimmed()},
                        {clave::DIRECCION_NEGOCIO, datos.direccion_negocio.trimmed()},
                        {clave::TELEFONO_NEGOCIO, datos.telefono_negocio.trimmed()},
                        {clave::MONEDA, moneda.isEmpty() ? QStringLiteral("$") : moneda},
                        {clave::PIE_TICKET, datos.ticket_pie_pagina.trimmed()},
                        {clave::DENOMINACIONES, escritas.join(QStringLiteral(", "))}});
    t.commit();
}

int ancho_ticket_elegido(const ConfigMap& config) {
    return config_valor(config, clave::ANCHO_TICKET) == QLatin1String("32") ? ANCHO_58MM : ANCHO_80MM;
}

void guardar_impresora(Db& db, const QString& nombre, int ancho, const std::optional<SalidaTicket>& salida) {
    Transaccion t(db);
    guardar_config(db, {{clave::IMPRESORA, nombre.trimmed()},
                        {clave::ANCHO_TICKET, QString::number(ancho == ANCHO_58MM ? ANCHO_58MM : ANCHO_80MM)}});
    if (salida) {
        const QStringList modos = {QStringLiteral("pdf"), QStringLiteral("escpos"), QStringLiteral("texto")};
        const QString modo = modos.contains(salida->modo) ? salida->modo : QStringLiteral("pdf");
        const QString pagina =
            nombre_pagina_codigos(pagina_codigos_de(salida->pagina_codigos).value_or(PaginaCodigos::pc858));
        guardar_config(db,
                       {{clave::MODO_TICKET, modo},
                        {clave::PAGINA_CODIGOS, pagina},
                        {clave::ABRIR_CAJON, salida->abrir_cajon ? QStringLiteral("1") : QStringLiteral("0")},
                        {clave::IMPRESORA_SIN_ESTADO, salida->sin_estado ? QStringLiteral("1") : QStringLiteral("0")}});
    }
    t.commit();
}

QStringList listar_impresoras_sistema(OsServices& os) {
    QStringList nombres;
    try {
        for (const QString& n : os.listar_impresoras()) {
            if (!n.trimmed().isEmpty()) nombres << n;
        }
    } catch (...) {
        return {};  // a print service that fails leaves the supervisor typing the name
    }
    std::sort(nombres.begin(), nombres.end());
    nombres.erase(std::unique(nombres.begin(), nombres.end()), nombres.end());
    return nombres;
}

std::vector<NumeracionIngresada> numeracion_guardada(const ConfigMap& config) {
    std::vector<NumeracionIngresada> filas;
    for (const NumeracionComprobante& n : TIPOS_CON_NUMERACION) {
        filas.push_back({config_valor(config, n.clave_prefijo, n.prefijo_defecto),
                         config_valor(config, n.clave_proximo, QStringLiteral("1"))});
    }
    return filas;
}

void guardar_numeracion(Db& db, const std::vector<NumeracionIngresada>& filas) {
    ParesConfig pares;
    for (size_t i = 0; i < TIPOS_CON_NUMERACION.size(); ++i) {
        const NumeracionComprobante& n = TIPOS_CON_NUMERACION[i];
        const NumeracionIngresada fila = i < filas.size() ? filas[i] : NumeracionIngresada{};
        const QString prefijo = fila.prefijo.trimmed();
        if (prefijo.isEmpty()) {
            throw DatoRechazado(QStringLiteral("Dato requerido"),
                                QStringLiteral("El prefijo de «%1» no puede estar vacío.").arg(n.tipo),
                                n.clave_prefijo);
        }
        const auto proximo = parse_entero(fila.proximo);
        if (!proximo || *proximo < 1 || *proximo > PROXIMO_MAXIMO) {
            throw DatoRechazado(QStringLiteral("Dato inválido"),
                                QStringLiteral("El próximo número de «%1» debe ser un entero positivo.").arg(n.tipo),
                                n.clave_proximo);
        }
        pares.push_back({n.clave_prefijo, prefijo.toUpper()});
        pares.push_back({n.clave_proximo, QString::number(*proximo)});
    }
    Transaccion t(db);
    guardar_config(db, pares);
    t.commit();
}

}  // namespace pos
