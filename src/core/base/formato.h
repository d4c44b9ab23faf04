#pragma once
// Numbers and money as the shop reads them.

#include <QString>
#include <QVariant>

#include <optional>

namespace pos {

// What a shop can type or sell. Anything larger is a typing slip (or "1e308"), never a sale.
inline constexpr double NUMERO_MAXIMO = 1e12;        // any number a field accepts
inline constexpr double CANTIDAD_MAXIMA = 100000.0;  // units or kilos on one line
inline constexpr double PRECIO_MAXIMO = 1e9;         // one unit price or amount

// Nearest 2-decimal value of the stored double, exact ties to even (2.675 -> 2.67).
// Locale-free and exact over the whole range of doubles; a non-finite value is returned as is.
double redondear2(double x);
// The amount in whole cents, for comparing money: never compare two sums of doubles.
long long en_centavos(double x);
// Whole cents back to an amount.
double de_centavos(long long centavos);

// "$ 12.50": windows and the PDF ticket.
QString fmt_moneda(double monto, const QString& simbolo = QStringLiteral("$"));
// "$12.50": text ticket and Z report.
QString fmt_moneda_pegado(double monto, const QString& simbolo = QStringLiteral("$"));
// "1.234,50": reports and shelf labels (no symbol).
QString fmt_money_ar(double monto);

// Amount with exactly 2 decimals and a point ("12.50").
QString fmt_2dec(double x);
// The time stamp stored with a row (a sale, a register, a movement): this till's local
// time as "yyyy-MM-dd HH:mm:ss", written by the program and bound like any value, so the
// text is the same whatever engine stores it.
QString marca_de_tiempo_ahora();
// A quantity as sold: up to 3 decimals (grams of a weighed article), trailing zeros and
// point dropped (1, 1.5, 1.255).
QString fmt_cantidad(double x);
// A way of payment's name: the method's, and a credit card's plan after it ("Crédito 3 cuotas",
// "Crédito 1 cuota").
QString nombre_medio_pago(const QString& medio, std::optional<int> cuotas);
// A payment method's kind as stored ("debito", "efectivo", …): a debit or credit card; and a
// way other than cash and the customer's account (cards, transfers, wallets).
bool tipo_es_tarjeta(const QString& clave);
bool tipo_es_otro_medio(const QString& clave);
// Catalogue number text: whole numbers without decimals, else 2 decimals without trailing zeros;
// anything that is not a number gives "0".
QString _fmt_num(const QVariant& valor);
// The stored number exactly: the shortest text that reads back as the same double, with
// at least `min_decimales` decimals (12.345 -> "12.345", 2500 -> "2500.00" with 2, 9.745 ->
// "9.745" and 12 -> "12" with 0). Fields that edit a stored number show it this way, so
// saving an untouched field writes it back unchanged.
QString fmt_exacto(double x, int min_decimales);
// Shortest text that reads back as the same double, always with a point (10.0, 2.5).
QString fmt_real_corto(double x);

// Keystroke filter of numeric entries: empty, or digits with at most one point.
bool _es_decimal_parcial(const QString& texto);

// Amount typed in a register or payment field: blank counts as 0, otherwise as parse_decimal_tipeado.
std::optional<double> parse_decimal_o_cero(const QString& texto);

// Text from users or suppliers made safe for a ticket, a label, an export or a printer:
// tab, line feed and carriage return become a blank, every other control character (C0,
// DEL, C1: a receipt printer's reset, its cash drawer) is removed.
QString sin_controles(const QString& texto);

// Length in characters as a fixed-width layout counts them (code points).
int largo(const QString& texto);
// Centred in `ancho` characters, trailing blanks included: the left side gets half the
// slack, plus one when both the slack and the width are odd. Longer text is left as it is.
QString centrar(const QString& texto, int ancho);
// "-" for a missing value in a window.
QString o_guion(const QString& texto);

// Strict number: the whole trimmed text must be a number written with digits and an
// optional point (and sign), at most NUMERO_MAXIMO. Commas, exponents, letters, "inf",
// "nan" are refused. The process locale plays no part.
std::optional<double> parse_decimal(const QString& texto);
// A number as a person types it into a window: as parse_decimal, and a lone comma is the
// decimal point ("2500,50" is 2500.5), the way an Argentine writes decimals. A text with both a
// comma and a point ("1.234,50") is refused rather than guessed at.
std::optional<double> parse_decimal_tipeado(const QString& texto);
// The typed text with its decimal comma written as a point, when it has one and no point.
QString coma_a_punto(const QString& texto);

// What a search box sends to the database: trimmed and at most LARGO_MAXIMO_BUSQUEDA
// characters. No name, code or address is longer, and a pasted page of text would make every
// comparison of every row slow (seconds on a server).
inline constexpr int LARGO_MAXIMO_BUSQUEDA = 100;
QString texto_de_busqueda(const QString& texto);
// Whole number, surrounding blanks allowed.
std::optional<long long> parse_entero(const QString& texto);

}  // namespace pos
