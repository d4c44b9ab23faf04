#pragma once
// Measures of the 80 mm roll ticket, in PDF points. Only the ticket's drawing uses them.

namespace pos::ticket80 {

inline constexpr double MM = 72.0 / 25.4;
inline constexpr double ANCHO_TICKET = 80 * MM;
inline constexpr double MARGEN_X = 6;
inline constexpr double MARGEN_TOP = 8;
inline constexpr double MARGEN_BOTTOM = 10;
inline constexpr double USABLE = ANCHO_TICKET - 2 * MARGEN_X;
inline constexpr const char* MONO_FONT = "Courier";
inline constexpr double MONO_SIZE = 8;
inline constexpr int CHARS_POR_LINEA = static_cast<int>(USABLE / (0.6 * MONO_SIZE));
inline constexpr int COL_CANT = 5;
inline constexpr int COL_PUNIT = 8;
inline constexpr int COL_IMPORTE = 9;
inline constexpr int COL_DESC = CHARS_POR_LINEA - COL_CANT - COL_PUNIT - COL_IMPORTE;
inline constexpr double QR_LADO = 20 * MM;
// The fiscal QR: an address of some 300 characters needs about 60 modules a side; at 30 mm
// each is half a millimetre, which a phone reads off paper.
inline constexpr double QR_FISCAL_LADO = 30 * MM;

}  // namespace pos::ticket80
