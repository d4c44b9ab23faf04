#pragma once
// Who may do what at the till. A supervisor may do everything; a cashier sells, charges,
// looks things up and closes their own register, and needs a supervisor's approval on the
// spot (name and PIN, see aprobaciones.h) for what moves money or prices outside a plain sale.

#include "core/base/configuracion.h"

#include <QString>

namespace pos {

enum class Accion {
    vender,                   // scan, charge, search, check prices, close the own register
    editar_articulos,         // new, edit, delete an article; bulk prices; import; labels
    nota_de_credito,          // a credit note or a void
    descuento_mayor,          // a manual discount or surcharge over the shop's limit
    vender_bajo_costo,        // a price typed below the article's cost
    abrir_cajon,              // the drawer opened without a sale
    retiro_o_gasto,           // cash taken out of the drawer
    reimprimir_anterior,      // reprinting a ticket other than the last one
    borrar_linea_tras_cobro,  // deleting a line once the payment window was opened
    ajustar_stock,            // stock added or removed by hand (breakage, expiry, theft…)
    administrar,              // purchases, customers, settings, cashiers, backups
};

enum class Permiso { permitido, pide_aprobacion, rechazado };

Permiso permiso(const QString& rol, Accion accion);

// The largest manual discount or surcharge (a percentage) a cashier gives without approval:
// the setting "descuento_maximo_cajero", 10 when it is not set or cannot be read.
double ajuste_maximo_sin_aprobacion(const ConfigMap& config);

// What the approval box says the cashier is asking for ("una nota de crédito").
QString descripcion(Accion accion);
// The action's key in the audit trail ("nota_credito").
QString clave_de_auditoria(Accion accion);

}  // namespace pos
