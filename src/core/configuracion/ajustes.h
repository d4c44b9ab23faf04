#pragma once
// The supervisor's settings: business data, printer and ticket width, voucher
// numbering. Each group is checked and stored as one unit of work.

#include "core/base/configuracion.h"
#include "core/base/db.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace pos {

class OsServices;

// Characters per line of the text ticket for each roll width.
inline constexpr int ANCHO_80MM = 42;
inline constexpr int ANCHO_58MM = 32;

// Largest next voucher number accepted: twelve digits, far beyond any shop's
// count, and safe to add one to.
inline constexpr long long PROXIMO_MAXIMO = 999'999'999'999LL;

// ---------------------------------------------------------------- business

struct DatosNegocio {
    QString nombre_negocio;
    QString cuit_negocio;
    QString direccion_negocio;
    QString telefono_negocio;
    QString moneda;
    QString ticket_pie_pagina;
    QString denominaciones;  // the bills and coins of the closing's count, as typed
};

// The stored values, each with its default (empty, and "$" for the currency).
DatosNegocio datos_negocio(const ConfigMap& config);
// Trims every value (the footer only at both ends, its inner lines stay); a blank
// name is refused; a blank currency becomes "$"; a list of bills and coins that cannot be
// read is refused (a blank one goes back to the Argentine list). Stores the keys together.
void guardar_datos_negocio(Db& db, const DatosNegocio& datos);

// ---------------------------------------------------------------- printer

// Roll width to show as chosen: 58 mm only when the key holds exactly "32".
int ancho_ticket_elegido(const ConfigMap& config);
// Stores the printer name (trimmed, for reference only) and the width (32 or 42).
// How tickets leave the till: `ticket_modo` ("pdf", "escpos", "texto"), the receipt
// printer's code page and whether a cash sale opens the drawer.
struct SalidaTicket {
    QString modo = QStringLiteral("pdf");
    QString pagina_codigos = QStringLiteral("PC858");
    bool abrir_cajon = true;
    bool sin_estado = false;  // the printer never answers status requests
};
// A mode or code page that is not one of the known ones is stored as the default.
void guardar_impresora(Db& db, const QString& nombre, int ancho,
                       const std::optional<SalidaTicket>& salida = std::nullopt);
// The printers the system offers: distinct, sorted, blanks dropped; empty when
// asking fails.
QStringList listar_impresoras_sistema(OsServices& os);

// ---------------------------------------------------------------- numbering

// What the numbering rows hold, one per entry of TIPOS_CON_NUMERACION, as typed.
struct NumeracionIngresada {
    QString prefijo;
    QString proximo;
};

// The stored rows, with the default prefixes and "1".
std::vector<NumeracionIngresada> numeracion_guardada(const ConfigMap& config);
// Checks the rows in order and refuses the first fault (a blank prefix; a next
// number that is not a whole number from 1 to PROXIMO_MAXIMO). Then stores every
// prefix upper-cased and every next number as its plain decimal text ("007" -> "7").
void guardar_numeracion(Db& db, const std::vector<NumeracionIngresada>& filas);

}  // namespace pos
