#pragma once
// The bytes a receipt printer reads (ESC/POS), built from the lines of a fixed-width ticket.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace pos {

// The character tables the printer is told to use, with the number ESC t selects.
enum class PaginaCodigos { pc858, pc850, wpc1252 };
// The settings' names: "PC858", "PC850", "WPC1252"; nullopt for anything else.
std::optional<PaginaCodigos> pagina_codigos_de(const QString& nombre);
QString nombre_pagina_codigos(PaginaCodigos pagina);

// Text in the printer's code page. A character the table lacks is written as its plain
// letter ("ő" -> "o"), or "?" when it has none; control characters never pass.
QByteArray codificar_escpos(const QString& texto, PaginaCodigos pagina);

struct OpcionesEscpos {
    PaginaCodigos pagina = PaginaCodigos::pc858;
    bool abrir_cajon = false;  // a pulse to the cash drawer after the cut
    QByteArray qr;             // printed as a QR code, centred, after the lines; empty: none
};

// Initialise (ESC @), choose the code page (ESC t), the lines (those in `destacadas` bold
// and double height), the QR when given (GS ( k), cut the paper (GS V) and, when asked,
// open the drawer (ESC p).
QByteArray documento_escpos(const QStringList& lineas, const std::set<int>& destacadas, const OpcionesEscpos& opciones);
// A QR code of `datos` (model 2, error correction M, 5-dot modules), centred.
QByteArray qr_escpos(const QByteArray& datos);
// Just the drawer's pulse, after initialising.
QByteArray pulso_cajon_escpos();

}  // namespace pos
