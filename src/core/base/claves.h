#pragma once
// The settings keys of the `configuracion` table, named once. Each reader still
// gives its own fallback where the printed forms differ (the text ticket's sample
// header, say); the defaults the shop starts with are stored by the wizard.

#include <QLatin1String>

namespace pos::clave {

// The business, on every ticket and report.
inline constexpr QLatin1String NOMBRE_NEGOCIO{"nombre_negocio"};
inline constexpr QLatin1String CUIT_NEGOCIO{"cuit_negocio"};
inline constexpr QLatin1String DIRECCION_NEGOCIO{"direccion_negocio"};
inline constexpr QLatin1String TELEFONO_NEGOCIO{"telefono_negocio"};
// Bumped by every change of a promotion, at any till: the counter reads them again when it moved.
inline constexpr QLatin1String PROMOCIONES_CAMBIO{"promociones_cambio"};
inline constexpr QLatin1String MONEDA{"moneda"};

// Tickets and the receipt printer.
inline constexpr QLatin1String PIE_TICKET{"ticket_pie_pagina"};
inline constexpr QLatin1String ANCHO_TICKET{"ticket_ancho_chars"};
inline constexpr QLatin1String IMPRESORA{"impresora_nombre"};
inline constexpr QLatin1String MODO_TICKET{"ticket_modo"};
inline constexpr QLatin1String PAGINA_CODIGOS{"ticket_pagina_codigos"};
inline constexpr QLatin1String ABRIR_CAJON{"ticket_abrir_cajon"};
// "1": the receipt printer never answers status requests, so it is not asked.
inline constexpr QLatin1String IMPRESORA_SIN_ESTADO{"impresora_sin_estado"};

// The bills and coins a closing's count offers (see denominaciones in caja.h).
inline constexpr QLatin1String DENOMINACIONES{"caja_denominaciones"};
// The largest discount or surcharge, in percent, a cashier gives without a supervisor.
inline constexpr QLatin1String DESCUENTO_MAXIMO_CAJERO{"descuento_maximo_cajero"};

// Electronic invoicing.
inline constexpr QLatin1String FISCAL_ACTIVO{"fiscal_activo"};
inline constexpr QLatin1String FISCAL_CUIT{"fiscal_cuit"};
inline constexpr QLatin1String FISCAL_PUNTO_VENTA{"fiscal_punto_venta"};
inline constexpr QLatin1String FISCAL_AMBIENTE{"fiscal_ambiente"};
inline constexpr QLatin1String FISCAL_CERT{"fiscal_cert_path"};
inline constexpr QLatin1String FISCAL_KEY{"fiscal_key_path"};
inline constexpr QLatin1String FISCAL_CONDICION_IVA{"fiscal_condicion_iva"};

}  // namespace pos::clave
