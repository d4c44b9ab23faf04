/*
 * Decides from the role's text and the action alone whether something is allowed, refused or needs
 * approval. A supervisor may do everything; a cashier may sell, may not administer and needs
 * approval for the rest. The other functions read the cashier's adjustment limit from the
 * configuration and give each action a wording and a key. No state is kept between calls, and
 * obtaining the approval is left to the caller.
 */
#include "core/base/permisos.h"

#include "core/base/claves.h"
#include "core/base/credenciales.h"
#include "core/base/formato.h"

namespace pos {

Permiso permiso(const QString& rol, Accion accion) {
    // Tested before the switch, so a supervisor is also allowed any action added later.
    if (rol == QLatin1String(ROL_SUPERVISOR)) return Permiso::permitido;
    if (rol != QLatin1String(ROL_CAJERO)) return Permiso::rechazado;  // a role this version does not know
    switch (accion) {
    case Accion::vender:
        return Permiso::permitido;
    case Accion::administrar:
        return Permiso::rechazado;
    case Accion::editar_articulos:
    case Accion::nota_de_credito:
    case Accion::descuento_mayor:
    case Accion::vender_bajo_costo:
    case Accion::abrir_cajon:
    case Accion::retiro_o_gasto:
    case Accion::reimprimir_anterior:
    case Accion::borrar_linea_tras_cobro:
    case Accion::ajustar_stock:
        return Permiso::pide_aprobacion;
    }
    // Reached only by a value with no case above, so a cashier is refused an action until it is
    // given one.
    return Permiso::rechazado;
}

double ajuste_maximo_sin_aprobacion(const ConfigMap& config) {
    // Only a plain number from 0 to 100 is taken: "12.5" gives 12.5 and "0" stays 0, while a
    // blank, "12,5", "-5" or "150" falls back to 10.
    const auto valor = parse_decimal(config_valor(config, clave::DESCUENTO_MAXIMO_CAJERO));
    return valor && *valor >= 0 && *valor <= 100 ? *valor : 10.0;
}

// Lower-case phrases, meant to be set inside a longer sentence; a value with no case gives an
// empty text.
QString descripcion(Accion accion) {
    switch (accion) {
    case Accion::vender:
        return QStringLiteral("vender");
    case Accion::editar_articulos:
        return QStringLiteral("modificar artículos o precios");
    case Accion::nota_de_credito:
        return QStringLiteral("una devolución o anulación");
    case Accion::descuento_mayor:
        return QStringLiteral("un descuento o recargo mayor al permitido");
    case Accion::vender_bajo_costo:
        return QStringLiteral("vender por debajo del costo");
    case Accion::abrir_cajon:
        return QStringLiteral("abrir el cajón sin una venta");
    case Accion::retiro_o_gasto:
        return QStringLiteral("un retiro o gasto de efectivo");
    case Accion::reimprimir_anterior:
        return QStringLiteral("reimprimir un ticket anterior");
    case Accion::borrar_linea_tras_cobro:
        return QStringLiteral("quitar una línea después de abrir el cobro");
    case Accion::ajustar_stock:
        return QStringLiteral("ajustar el stock");
    case Accion::administrar:
        return QStringLiteral("una tarea de supervisor");
    }
    return {};
}

// Kept apart from descripcion so that the wording can change without changing the key:
// nota_de_credito is "nota_credito" here and "una devolución o anulación" there.
QString clave_de_auditoria(Accion accion) {
    switch (accion) {
    case Accion::vender:
        return QStringLiteral("venta");
    case Accion::editar_articulos:
        return QStringLiteral("articulos");
    case Accion::nota_de_credito:
        return QStringLiteral("nota_credito");
    case Accion::descuento_mayor:
        return QStringLiteral("descuento_mayor");
    case Accion::vender_bajo_costo:
        return QStringLiteral("bajo_costo");
    case Accion::abrir_cajon:
        return QStringLiteral("cajon_sin_venta");
    case Accion::retiro_o_gasto:
        return QStringLiteral("retiro_gasto");
    case Accion::reimprimir_anterior:
        return QStringLiteral("reimpresion");
    case Accion::borrar_linea_tras_cobro:
        return QStringLiteral("linea_quitada");
    case Accion::ajustar_stock:
        return QStringLiteral("ajuste_stock");
    case Accion::administrar:
        return QStringLiteral("administracion");
    }
    return {};
}

}  // namespace pos
