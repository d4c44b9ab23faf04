#pragma once
// Weighed goods: the EAN-13 stickers a label scale prints for cheese, cold cuts,
// meat and bulk goods. The digits carry the article's scale code (PLU) and either
// the weight in grams or the price:
//
//     2 0 | 0 0 1 2 3 | 0 1 2 5 5 | 8
//   prefix    PLU        value     check digit
//
// The value always ends right before the check digit; digits between the PLU and
// the value (some scales put a price check there) are ignored.

#include "core/base/configuracion.h"

#include <QString>
#include <QStringList>

namespace pos {

class Db;

// Settings keys of the scale layout.
inline constexpr const char* CLAVE_BALANZA_ACTIVA = "balanza_activa";
inline constexpr const char* CLAVE_BALANZA_PREFIJOS = "balanza_prefijos";
inline constexpr const char* CLAVE_BALANZA_LARGO_PLU = "balanza_largo_plu";
inline constexpr const char* CLAVE_BALANZA_MODO = "balanza_modo";
inline constexpr const char* CLAVE_BALANZA_DIGITOS_VALOR = "balanza_digitos_valor";
inline constexpr const char* CLAVE_BALANZA_DECIMALES_PRECIO = "balanza_decimales_precio";
inline constexpr const char* CLAVE_BALANZA_VERIFICAR_DIGITO = "balanza_verificar_digito";

// What the digits after the PLU carry.
enum class ModoBalanza { peso, precio };

// The most common layout in Argentine shops: prefixes 20 to 29, a 5-digit PLU,
// the weight in grams in 5 digits, check digit verified. Off until the shop switches it on:
// in a shop without a scale an unknown in-store code starting 20–29 would sell an article
// whose internal code matched its digits.
struct ConfigBalanza {
    bool activa = false;
    QStringList prefijos = {"20", "21", "22", "23", "24", "25", "26", "27", "28", "29"};
    int largo_plu = 5;
    ModoBalanza modo = ModoBalanza::peso;
    int digitos_valor = 5;
    int decimales_precio = 2;  // price mode: "012550" with 2 decimals is 125.50
    bool verificar_digito = true;
};

// The stored layout; each missing or unreadable value takes its default. A stored
// combination that does not fit in the 12 data digits turns scale codes off.
ConfigBalanza config_balanza(const ConfigMap& config);

// Prefix list as the owner types it: entries separated by commas or blanks, each a
// prefix of 1 to 3 digits or a range of equal-length prefixes ("20-29"). Empty when
// the text is not such a list (or lists nothing).
QStringList leer_prefijos_balanza(const QString& texto);
// The list written back compactly, with runs of consecutive prefixes as ranges.
QString escribir_prefijos_balanza(const QStringList& prefijos);

// Why a code is not a usable scale code.
enum class MotivoBalanza {
    valido,
    inactiva,         // scale codes are turned off
    no_es_balanza,    // not 13 digits, or no configured prefix
    digito_invalido,  // the check digit does not match
    valor_cero,       // the sticker says 0 g or $ 0
};

struct CodigoBalanza {
    MotivoBalanza motivo = MotivoBalanza::no_es_balanza;
    QString plu;  // the PLU digits as printed, leading zeros kept
    ModoBalanza modo = ModoBalanza::peso;
    double valor = 0.0;  // kilograms (3 decimals) or price (its decimals)
    bool valido() const { return motivo == MotivoBalanza::valido; }
};

// Reads a scanned text as a scale code. Pure: no database, no settings lookup.
CodigoBalanza decodificar_codigo_balanza(const QString& codigo, const ConfigBalanza& config);

// One line for the owner checking a sticker against the layout, e.g.
// "PLU 00123 · Peso 1.255 kg" or why the code is not read as a scale code.
QString describir_codigo_balanza(const QString& codigo, const ConfigBalanza& config);

// How a weighed article enters the cart.
struct PiezaPesada {
    double cantidad = 0.0;         // kilograms, 3 decimals
    double precio_unitario = 0.0;  // price per kilogram charged
    // Price stickers: the line amount is the printed price, not cantidad x price.
    std::optional<double> importe;
};

// Weight mode: the weight at the unit price. Price mode: the printed price as the
// amount and the price divided by the unit price (3 decimals, at least 0.001) as
// the quantity; an article without price is charged the printed price for 1.
PiezaPesada pieza_de_balanza(const CodigoBalanza& codigo, double precio_unitario);

// Nearest 3-decimal value of the exact binary double, ties to even.
double redondear3(double x);

// ---------------------------------------------------------------- settings tab

// The tab's fields as typed.
struct TextosBalanza {
    bool activa = true;
    QString prefijos;
    QString largo_plu;
    QString modo;  // "peso" or "precio"
    QString digitos_valor;
    QString decimales_precio;
    bool verificar_digito = true;
};

// The layout the texts describe, or a DatoRechazado naming the key of the first
// bad field: a prefix list that is not one, a PLU of 1 to 6 digits, a value of 1 to
// 6 digits, 0 to 3 price decimals, and prefix + PLU + value within 12 digits.
ConfigBalanza leer_config_balanza(const TextosBalanza& textos);
// Checks the texts and stores the seven keys in one unit of work.
void guardar_config_balanza(Db& db, const TextosBalanza& textos);
// The stored layout as the tab shows it.
TextosBalanza textos_config_balanza(const ConfigBalanza& config);

}  // namespace pos
