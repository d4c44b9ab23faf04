#pragma once
// Issuing a recorded sale's ticket the way the shop prints: one place decides, from the
// settings, what is made and where it goes, and tells the window what happened.

#include "core/base/configuracion.h"
#include "core/impresion/escpos.h"

#include <QString>

namespace pos {

class Db;
class OsServices;
struct VentaRegistrada;

// `ticket_modo`: "pdf" (the default) opens the PDF ticket in the desktop's viewer, with the
// text ticket through lpr when that fails; "escpos" sends the text ticket to the receipt
// printer `impresora_nombre` as ESC/POS; "texto" sends the text ticket through lpr.
enum class ModoTicket { pdf, escpos, texto };
ModoTicket modo_ticket(const ConfigMap& config);
// The receipt printer's options: `ticket_pagina_codigos` (PC858 by default) and
// `ticket_abrir_cajon` ("1" by default) for a sale paid partly in cash.
OpcionesEscpos opciones_escpos(const ConfigMap& config, bool con_efectivo);

struct TicketEmitido {
    bool impreso = false;
    QString motivo;   // why it did not print; empty when it did
    QString archivo;  // the ticket's file, kept in the tickets folder (empty when none could be written)
};

// The ticket of a sale just recorded. Never throws and never touches the sale.
TicketEmitido emitir_ticket_venta(Db& db, const ConfigMap& config, const VentaRegistrada& venta, const QString& cajero,
                                  const QString& tickets_dir, OsServices& os);
// A recorded sale's ticket again, with the cash handed and the change it was recorded with:
// on the receipt printer in "escpos" mode, the text ticket through lpr otherwise. Marked
// "REIMPRESIÓN", with the drawer shut; `primera` (the sale's own ticket never printed) makes
// it the customer's ticket: not marked, and the drawer opens for a sale with cash.
TicketEmitido reimprimir_ticket(Db& db, const ConfigMap& config, int venta_id, const QString& tickets_dir,
                                OsServices& os, bool primera = false);
// A fixed-width document (an X report, a cash movement's voucher) the way the shop prints its
// tickets: "escpos" on the receipt printer (the drawer opened when `abrir_cajon` and the
// settings allow it), "texto" through lpr, "pdf" in the desktop's viewer (through lpr when
// that fails). Its file is kept in `carpeta` as `nombre` with .txt or .pdf. Never throws.
TicketEmitido imprimir_documento(const QString& texto, const QString& nombre, const QString& carpeta,
                                 const ConfigMap& config, OsServices& os, bool abrir_cajon = false);
// A fixed-width text (the Z) on the receipt printer, cut after it. Empty when printed, else the reason.
QString imprimir_texto_en_impresora(const QString& texto, const ConfigMap& config, OsServices& os);
// Opens the cash drawer through the receipt printer. Empty when done, else the reason.
QString abrir_cajon(const ConfigMap& config, OsServices& os);

}  // namespace pos
