/*
 * Turns the 13 digits of a scale sticker into an article code plus a weight or price, and loads,
 * checks and stores the layout that says where those digits sit. Settings reach ConfigBalanza by
 * two routes: config_balanza forgives bad stored values by keeping defaults, while
 * leer_config_balanza throws on the first bad typed field. decodificar_codigo_balanza reads a code
 * against that layout, and its CodigoBalanza goes on to describir_codigo_balanza for display or to
 * pieza_de_balanza for quantity and price. Both routes apply the same 12-digit limit through cabe.
 */
#include "core/ventas/balanza.h"

#include "core/base/configuracion.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/catalogo/etiquetas.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pos {

namespace {

constexpr int DIGITOS_DATOS = 12;  // the 13th is the check digit
// With at most 3 digits, a prefix range expands to 1000 entries at worst.
constexpr int PREFIJO_MAXIMO = 3;
constexpr int LARGO_MAXIMO = 6;  // PLU and value
constexpr int DECIMALES_MAXIMOS = 3;

// The keys as QString, used to read and store the settings and also as the field key in each
// DatoRechazado.
const QString ACTIVA = QString::fromLatin1(CLAVE_BALANZA_ACTIVA);
const QString PREFIJOS = QString::fromLatin1(CLAVE_BALANZA_PREFIJOS);
const QString LARGO_PLU = QString::fromLatin1(CLAVE_BALANZA_LARGO_PLU);
const QString MODO = QString::fromLatin1(CLAVE_BALANZA_MODO);
const QString DIGITOS_VALOR = QString::fromLatin1(CLAVE_BALANZA_DIGITOS_VALOR);
const QString DECIMALES_PRECIO = QString::fromLatin1(CLAVE_BALANZA_DECIMALES_PRECIO);
const QString VERIFICAR = QString::fromLatin1(CLAVE_BALANZA_VERIFICAR_DIGITO);

// Accepts ASCII 0 to 9 only, where QChar::isDigit would let digits of other scripts through to
// toInt and toLatin1. An empty string is not a number here.
bool solo_digitos(const QString& s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// The range is checked on the wide value before the cast, so a huge number is refused instead of
// wrapping into range.
std::optional<int> entero_entre(const QString& texto, int minimo, int maximo) {
    const auto n = parse_entero(texto);
    if (!n || *n < minimo || *n > maximo) return std::nullopt;
    return static_cast<int>(*n);
}

// Gives 0 for an empty list.
int largo_prefijo_maximo(const QStringList& prefijos) {
    int largo = 0;
    for (const QString& p : prefijos) largo = std::max(largo, static_cast<int>(p.size()));
    return largo;
}

// Measured with the longest prefix, the worst case of a mixed list: 2 + 5 + 5 = 12 just fits, but
// adding one 3-digit prefix makes 13 and the layout is refused.
bool cabe(const QStringList& prefijos, int largo_plu, int digitos_valor) {
    return largo_prefijo_maximo(prefijos) + largo_plu + digitos_valor <= DIGITOS_DATOS;
}

// Digits as a decimal number with `decimales` of them after the point, read exactly
// the way the text would be ("01255" with 3 decimals is 1.255).
double digitos_con_decimales(const QString& digitos, int decimales) {
    // Every character must already be a digit; the text is edited as bytes and then parsed without
    // regard to the locale.
    QByteArray texto = digitos.toLatin1();
    // Zeros are added until one digit stands before the point: "5" with 3 decimals becomes "0005"
    // and then "0.005". With 0 decimals the digits are read as a whole number.
    if (decimales > 0) {
        while (texto.size() <= decimales) texto.prepend('0');
        texto.insert(texto.size() - decimales, '.');
    }
    double x = 0.0;
    std::from_chars(texto.constData(), texto.constData() + texto.size(), x);
    return x;
}

// Only "1" and "0" decide; blank or other text leaves the default in force.
bool es_verdadero(const QString& valor, bool defecto) {
    const QString v = valor.trimmed();
    if (v == QLatin1String("1")) return true;
    if (v == QLatin1String("0")) return false;
    return defecto;
}

}  // namespace

// ---------------------------------------------------------------- prefixes

QStringList leer_prefijos_balanza(const QString& texto) {
    // Blanks separate entries, so "20 - 29" splits into three and the lone hyphen makes the list
    // unreadable; a range has to be typed as "20-29".
    static const QRegularExpression separador(QStringLiteral("[,;\\s]+"));
    QStringList prefijos;
    // Overlapping entries such as "20-22, 21" keep each prefix once, at its first position.
    auto agregar = [&](const QString& p) {
        if (!prefijos.contains(p)) prefijos << p;
    };
    for (const QString& parte : texto.split(separador, Qt::SkipEmptyParts)) {
        const QStringList extremos = parte.split('-');
        if (extremos.size() == 1) {
            // One bad entry voids the whole list, so callers never work with part of what was
            // typed.
            if (!solo_digitos(parte) || parte.size() > PREFIJO_MAXIMO) return {};
            agregar(parte);
            continue;
        }
        if (extremos.size() != 2) return {};
        const QString& desde = extremos[0];
        const QString& hasta = extremos[1];
        // Equal lengths are required because the length fixes the zero padding below; "8-12" is
        // refused, "08-12" is accepted.
        if (!solo_digitos(desde) || !solo_digitos(hasta) || desde.size() != hasta.size() ||
            desde.size() > PREFIJO_MAXIMO || desde.toInt() > hasta.toInt()) {
            return {};
        }
        for (int n = desde.toInt(); n <= hasta.toInt(); ++n) {
            // Padding to the length of the range's ends keeps leading zeros: "008-010" gives 008,
            // 009 and 010.
            agregar(QStringLiteral("%1").arg(n, static_cast<int>(desde.size()), 10, QLatin1Char('0')));
        }
    }
    return prefijos;
}

QString escribir_prefijos_balanza(const QStringList& prefijos) {
    QStringList partes;
    for (qsizetype i = 0; i < prefijos.size();) {
        qsizetype j = i;
        // A run needs equal length as well as consecutive values, so 9 and 10 are never joined
        // into a range that leer_prefijos_balanza would refuse. List order is kept: 22 followed by
        // 21 is not a run.
        while (j + 1 < prefijos.size() && prefijos[j + 1].size() == prefijos[i].size() &&
               prefijos[j + 1].toInt() == prefijos[j].toInt() + 1) {
            ++j;
        }
        // A range is written for three or more prefixes; a pair stays as two entries. 20, 21, 22,
        // 25, 26 becomes "20-22, 25, 26".
        if (j - i >= 2) {
            partes << prefijos[i] + '-' + prefijos[j];
        } else {
            for (qsizetype k = i; k <= j; ++k) partes << prefijos[k];
        }
        i = j + 1;
    }
    return partes.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- settings

ConfigBalanza config_balanza(const ConfigMap& config) {
    // Starts from the struct's defaults; each setting below replaces its default only when it
    // reads correctly.
    ConfigBalanza c;
    c.activa = es_verdadero(config_valor(config, ACTIVA), c.activa);
    if (config.contains(PREFIJOS)) {
        const QStringList p = leer_prefijos_balanza(config.value(PREFIJOS));
        if (!p.isEmpty()) c.prefijos = p;
    }
    c.largo_plu = entero_entre(config_valor(config, LARGO_PLU), 1, LARGO_MAXIMO).value_or(c.largo_plu);
    const QString modo = config_valor(config, MODO).trimmed();
    // Any other text leaves weight mode, unlike leer_config_balanza, which rejects an unknown
    // mode.
    if (modo == QLatin1String("precio")) c.modo = ModoBalanza::precio;
    c.digitos_valor = entero_entre(config_valor(config, DIGITOS_VALOR), 1, LARGO_MAXIMO).value_or(c.digitos_valor);
    c.decimales_precio =
        entero_entre(config_valor(config, DECIMALES_PRECIO), 0, DECIMALES_MAXIMOS).value_or(c.decimales_precio);
    c.verificar_digito = es_verdadero(config_valor(config, VERIFICAR), c.verificar_digito);
    // Only a hand-edited table gets here; reading codes with a layout that cannot be
    // would sell the wrong article or amount.
    if (!cabe(c.prefijos, c.largo_plu, c.digitos_valor)) c.activa = false;
    return c;
}

// Writes prefixes and mode in the form leer_config_balanza accepts, so a valid layout survives the
// round trip.
TextosBalanza textos_config_balanza(const ConfigBalanza& c) {
    return {c.activa,
            escribir_prefijos_balanza(c.prefijos),
            QString::number(c.largo_plu),
            c.modo == ModoBalanza::precio ? QStringLiteral("precio") : QStringLiteral("peso"),
            QString::number(c.digitos_valor),
            QString::number(c.decimales_precio),
            c.verificar_digito};
}

ConfigBalanza leer_config_balanza(const TextosBalanza& t) {
    const QString titulo = QStringLiteral("Balanza");
    ConfigBalanza c;
    c.activa = t.activa;
    c.verificar_digito = t.verificar_digito;
    c.prefijos = leer_prefijos_balanza(t.prefijos);
    // Blank and malformed lists both arrive here as empty, and both are refused.
    if (c.prefijos.isEmpty()) {
        throw DatoRechazado(titulo,
                            QStringLiteral("Los prefijos deben ser números de 1 a 3 dígitos separados por comas, "
                                           "o rangos como 20-29."),
                            PREFIJOS);
    }
    const auto plu = entero_entre(t.largo_plu, 1, LARGO_MAXIMO);
    if (!plu) {
        throw DatoRechazado(titulo, QStringLiteral("El largo del PLU debe ser un número entero de 1 a 6."), LARGO_PLU);
    }
    c.largo_plu = *plu;
    // c.modo already starts as peso, so that text only has to pass the check.
    if (t.modo.trimmed() == QLatin1String("precio")) {
        c.modo = ModoBalanza::precio;
    } else if (t.modo.trimmed() != QLatin1String("peso")) {
        throw DatoRechazado(titulo, QStringLiteral("El valor debe ser «peso» o «precio»."), MODO);
    }
    const auto valor = entero_entre(t.digitos_valor, 1, LARGO_MAXIMO);
    if (!valor) {
        throw DatoRechazado(titulo, QStringLiteral("Los dígitos del valor deben ser un número entero de 1 a 6."),
                            DIGITOS_VALOR);
    }
    c.digitos_valor = *valor;
    const auto decimales = entero_entre(t.decimales_precio, 0, DECIMALES_MAXIMOS);
    if (!decimales) {
        throw DatoRechazado(titulo, QStringLiteral("Los decimales del precio deben ser un número entero de 0 a 3."),
                            DECIMALES_PRECIO);
    }
    c.decimales_precio = *decimales;
    // Checked last because it needs all three lengths to be valid. The error carries the PLU key,
    // although any of the three lengths may be the one to shorten.
    if (!cabe(c.prefijos, c.largo_plu, c.digitos_valor)) {
        throw DatoRechazado(titulo,
                            QStringLiteral("Prefijo (%1), PLU (%2) y valor (%3) suman más de los 12 dígitos "
                                           "que el código tiene antes del dígito verificador.")
                                .arg(largo_prefijo_maximo(c.prefijos))
                                .arg(c.largo_plu)
                                .arg(c.digitos_valor),
                            LARGO_PLU);
    }
    return c;
}

void guardar_config_balanza(Db& db, const TextosBalanza& textos) {
    // Validation comes before the transaction opens, so a rejected field throws with nothing
    // written.
    const ConfigBalanza c = leer_config_balanza(textos);
    // Stores the normalized texts instead of the typed ones: "20 21 22" is saved as "20-22".
    const TextosBalanza limpio = textos_config_balanza(c);
    Transaccion t(db);
    guardar_config(db, {{ACTIVA, c.activa ? QStringLiteral("1") : QStringLiteral("0")},
                        {PREFIJOS, limpio.prefijos},
                        {LARGO_PLU, limpio.largo_plu},
                        {MODO, limpio.modo},
                        {DIGITOS_VALOR, limpio.digitos_valor},
                        {DECIMALES_PRECIO, limpio.decimales_precio},
                        {VERIFICAR, c.verificar_digito ? QStringLiteral("1") : QStringLiteral("0")}});
    t.commit();
}

// ---------------------------------------------------------------- decoding

CodigoBalanza decodificar_codigo_balanza(const QString& codigo, const ConfigBalanza& config) {
    // motivo starts as no_es_balanza, so the bare returns below report that reason.
    CodigoBalanza r;
    r.modo = config.modo;
    if (!config.activa) {
        r.motivo = MotivoBalanza::inactiva;
        return r;
    }
    if (codigo.size() != DIGITOS_DATOS + 1 || !solo_digitos(codigo)) return r;
    // The longest configured prefix the code starts with.
    int largo_prefijo = 0;
    for (const QString& p : config.prefijos) {
        // With prefixes 2 and 20, a code starting 20 takes the longer one whatever the list order;
        // taking 2 would start the PLU one digit early.
        if (p.size() > largo_prefijo && codigo.startsWith(p)) largo_prefijo = static_cast<int>(p.size());
    }
    if (largo_prefijo == 0) return r;
    // Repeated here because a ConfigBalanza can be built without passing through cabe; without it
    // the PLU and value digits could overlap.
    if (largo_prefijo + config.largo_plu + config.digitos_valor > DIGITOS_DATOS) return r;
    // Tested only after a prefix matches, so an ordinary product code is reported as not a scale
    // code and not as a bad check digit.
    if (config.verificar_digito && !es_ean13_valido(codigo)) {
        r.motivo = MotivoBalanza::digito_invalido;
        return r;
    }
    r.plu = codigo.mid(largo_prefijo, config.largo_plu);
    // Counted back from the check digit: with 5 value digits it takes positions 7 to 11, counting
    // from 0. In 200012301255 plus its check digit, prefix 20 leaves PLU 00123 and value 01255,
    // which is 1.255 kg.
    const QString valor = codigo.mid(DIGITOS_DATOS - config.digitos_valor, config.digitos_valor);
    r.valor = config.modo == ModoBalanza::peso ? digitos_con_decimales(valor, 3)
                                               : digitos_con_decimales(valor, config.decimales_precio);
    // A zero value still returns its PLU, which describir_codigo_balanza shows.
    r.motivo = r.valor > 0 ? MotivoBalanza::valido : MotivoBalanza::valor_cero;
    return r;
}

QString describir_codigo_balanza(const QString& texto, const ConfigBalanza& config) {
    // Decoding wants exactly 13 characters, so blanks around typed text are removed first.
    const QString codigo = texto.trimmed();
    const CodigoBalanza c = decodificar_codigo_balanza(codigo, config);
    switch (c.motivo) {
    case MotivoBalanza::valido:
        return c.modo == ModoBalanza::peso ? QStringLiteral("PLU %1 · Peso %2 kg")
                                                 .arg(c.plu, QString::number(c.valor, 'f', 3).replace('.', ','))
                                           : QStringLiteral("PLU %1 · Precio %2").arg(c.plu, fmt_2dec(c.valor));
    case MotivoBalanza::inactiva:
        return QStringLiteral("Los códigos de balanza están desactivados.");
    case MotivoBalanza::digito_invalido:
        return QStringLiteral("El dígito verificador no coincide.");
    case MotivoBalanza::valor_cero:
        return QStringLiteral("PLU %1 · La etiqueta indica %2 0.")
            .arg(c.plu, c.modo == ModoBalanza::peso ? QStringLiteral("peso") : QStringLiteral("precio"));
    case MotivoBalanza::no_es_balanza:
        break;
    }
    // An empty field shows no message, except when scale codes are off, since that case has
    // already returned above.
    if (codigo.isEmpty()) return {};
    return QStringLiteral("No es un código de balanza (13 dígitos con uno de los prefijos).");
}

double redondear3(double x) {
    if (!std::isfinite(x)) return x;
    // Room for the largest double in fixed notation: 309 integer digits, a sign, the point and 3
    // decimals.
    char buf[400];
    // Rounding happens while writing the decimal text, from the exact binary value; multiplying by
    // 1000 first could add an error of its own. Exact ties go to the even digit: 0.0625 gives
    // 0.062 and 0.1875 gives 0.188.
    const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 3);
    if (ec != std::errc()) return x;
    double r = 0.0;
    std::from_chars(buf, fin, r);
    return r;
}

// motivo is not looked at here, so the caller should pass only a code whose valido() is true.
PiezaPesada pieza_de_balanza(const CodigoBalanza& codigo, double precio_unitario) {
    PiezaPesada p;
    if (codigo.modo == ModoBalanza::peso) {
        p.cantidad = codigo.valor;
        p.precio_unitario = precio_unitario;
        return p;
    }
    // The printed price is kept apart because the rounded quantity may not reproduce it: 100.00 at
    // 300 per kilo gives 0.333 kg, and 0.333 x 300 is 99.90.
    p.importe = codigo.valor;
    if (precio_unitario > 0) {
        p.precio_unitario = precio_unitario;
        // The floor keeps a very cheap sticker from entering with quantity 0: 0.10 at 1000 per
        // kilo would round to 0.000.
        p.cantidad = std::max(0.001, redondear3(codigo.valor / precio_unitario));
    } else {
        p.precio_unitario = codigo.valor;
        p.cantidad = 1.0;
    }
    return p;
}

}  // namespace pos
