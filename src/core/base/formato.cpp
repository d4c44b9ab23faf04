/*
 * Converts between numbers and text for amounts, quantities and typed input, and holds small
 * helpers for cleaning and centring text and for payment-type keys. Money text starts from one
 * fixed two-decimal form, to which the other formatters add a symbol, thousands marks or zero
 * trimming. Typed text takes the opposite path: a comma may become a point, a pattern checks the
 * shape, and only then is the number read, with an empty optional for refused text. Calls need no
 * order, and nothing is kept between them but two compiled patterns.
 */
#include "core/base/formato.h"

#include <QDateTime>

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pos {

namespace {

// Fixed notation with `decimales` decimals of the exact binary value, ties to even, with a
// point whatever the process locale says (Qt sets the C library's locale to the desktop's,
// and es_AR writes a comma). The buffer holds the largest double in fixed notation.
QString con_decimales(double x, int decimales) {
    // Infinity and NaN print as zero, with two decimals whatever `decimales` asks for.
    if (!std::isfinite(x)) return QStringLiteral("0.00");
    char buf[400];
    const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimales);
    if (ec != std::errc()) return QStringLiteral("0.00");
    return QString::fromLatin1(buf, static_cast<int>(fin - buf));
}

QString sin_ceros_finales(QString s) {
    // Zeros are cut only after a point, so "100" stays whole while "1.500" gives "1.5" and "2.000"
    // gives "2".
    if (s.contains('.')) {
        while (s.endsWith('0')) s.chop(1);
        if (s.endsWith('.')) s.chop(1);
    }
    // A tiny negative such as -0.0001 arrives as "-0.000" and is trimmed to "-0"; the sign is
    // dropped here.
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

}  // namespace

// For example, 0.125 is an exact tie and gives 0.12, while 0.375 gives 0.38. Infinity and NaN come
// back unchanged.
double redondear2(double x) {
    // The nearest 2-decimal text of the exact binary value (ties to even), read back;
    // locale-free and exact over the whole range of doubles.
    if (!std::isfinite(x)) return x;
    char buf[400];
    const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    if (ec != std::errc()) return x;
    double r = 0.0;
    std::from_chars(buf, fin, r);
    return r;
}

// Rounding to two decimals first keeps the cents equal to the printed amount: 0.125 gives 12,
// where 12.5 rounded directly would give 13. The second rounding absorbs the product's error, as
// 0.29 * 100 falls just below 29.
long long en_centavos(double x) { return std::llround(redondear2(x) * 100.0); }

double de_centavos(long long centavos) { return static_cast<double>(centavos) / 100.0; }

QString fmt_2dec(double x) { return con_decimales(x, 2); }

QString fmt_moneda(double monto, const QString& simbolo) { return simbolo + ' ' + fmt_2dec(monto); }

QString fmt_moneda_pegado(double monto, const QString& simbolo) { return simbolo + fmt_2dec(monto); }

QString fmt_money_ar(double monto) {
    QString s = fmt_2dec(monto);
    QString signo;
    // The sign is set aside so that grouping counts digits only; otherwise "-123" would become
    // "-.123".
    if (s.startsWith('-')) {
        signo = QStringLiteral("-");
        s.remove(0, 1);
    }
    const int punto = s.indexOf('.');
    QString entero = s.left(punto);
    const QString decimales = s.mid(punto + 1);
    // Going from right to left keeps the positions still to visit valid: "1234567" becomes
    // "1234.567", then "1.234.567".
    for (int i = entero.size() - 3; i > 0; i -= 3) entero.insert(i, '.');
    return signo + entero + ',' + decimales;
}

QString fmt_cantidad(double x) { return sin_ceros_finales(con_decimales(x, 3)); }

// Takes doubles, integers and text with a decimal point; another type, or text that does not parse
// (even "1,5"), gives "0".
QString _fmt_num(const QVariant& valor) {
    bool ok = false;
    double x = 0;
    if (valor.typeId() == QMetaType::Double || valor.typeId() == QMetaType::LongLong ||
        valor.typeId() == QMetaType::Int) {
        x = valor.toDouble(&ok);
    } else if (valor.typeId() == QMetaType::QString) {
        const auto p = parse_decimal(valor.toString());
        ok = p.has_value();
        if (ok) x = *p;
    }
    if (!ok || !std::isfinite(x)) return QStringLiteral("0");
    // The 1e15 bound keeps the cast within the range of long long; larger whole values take the
    // text route below and lose their zeros there.
    if (x == std::floor(x) && std::fabs(x) < 1e15) return QString::number(static_cast<long long>(x));
    return sin_ceros_finales(fmt_2dec(x));
}

QString sin_controles(const QString& texto) {
    auto es_control = [](char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); };
    if (std::none_of(texto.cbegin(), texto.cend(), [&](QChar c) { return es_control(c.unicode()); })) return texto;
    QString limpio;
    limpio.reserve(texto.size());
    for (QChar c : texto) {
        const char16_t u = c.unicode();
        // Line breaks and tabs become spaces so the words around them do not join; the other
        // control characters vanish.
        if (u == '\t' || u == '\n' || u == '\r') limpio += QLatin1Char(' ');
        else if (!es_control(u)) limpio += c;
    }
    return limpio;
}

QString fmt_exacto(double x, int min_decimales) {
    if (!std::isfinite(x)) return QStringLiteral("0");
    char buf[400];  // the longest fixed form of a double is about 330 characters
    // Without a precision, to_chars writes the fewest digits that read back as the same double.
    // Adding 0.0 turns negative zero into plain zero.
    const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, x + 0.0, std::chars_format::fixed);
    if (ec != std::errc()) return fmt_real_corto(x);
    QString s = QString::fromLatin1(buf, static_cast<int>(fin - buf));
    const qsizetype punto = s.indexOf('.');
    const qsizetype decimales = punto < 0 ? 0 : s.size() - punto - 1;
    // `min_decimales` pads but never rounds: with 2, 2.5 gives "2.50", 3 gives "3.00" and 2.125
    // stays whole.
    if (decimales >= min_decimales) return s;
    if (punto < 0) s += '.';
    return s + QString(min_decimales - decimales, QLatin1Char('0'));
}

QString fmt_real_corto(double x) {
    char buf[64];
    auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, x);
    QString s = QString::fromLatin1(buf, static_cast<int>(fin - buf));
    if (ec != std::errc()) return QString::number(x);
    // Marks whole values as reals, 5 giving "5.0"; exponent forms such as "1e+20" are left alone.
    if (!s.contains('.') && !s.contains('e') && !s.contains("inf") && !s.contains("nan")) s += QStringLiteral(".0");
    return s;
}

// Accepts text still being typed, so "" and "." pass here though `parse_decimal` refuses them.
// Signs and commas do not pass.
bool _es_decimal_parcial(const QString& texto) {
    if (texto.isEmpty()) return true;
    if (texto.count('.') > 1) return false;
    for (QChar c : texto) {
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

std::optional<double> parse_decimal(const QString& texto) {
    static const QRegularExpression numero(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    QString t = texto.trimmed();
    // The pattern admits "5." and ".5" but neither a lone point nor an exponent.
    if (!numero.match(t).hasMatch()) return std::nullopt;
    if (t.startsWith('+')) t.remove(0, 1);  // from_chars takes no plus sign
    const QByteArray b = t.toLatin1();
    double x = 0.0;
    const auto [fin, ec] = std::from_chars(b.constData(), b.constData() + b.size(), x);
    if (ec != std::errc() || fin != b.constData() + b.size() || !std::isfinite(x)) return std::nullopt;
    if (std::fabs(x) > NUMERO_MAXIMO) return std::nullopt;
    return x;
}

QString coma_a_punto(const QString& texto) {
    // Text with both marks, such as "1.234,50", is left as it is, and `parse_decimal` then refuses
    // it instead of guessing which one is the decimal mark.
    if (texto.count(',') != 1 || texto.contains('.')) return texto;
    QString t = texto;
    t.replace(',', '.');
    return t;
}

std::optional<double> parse_decimal_tipeado(const QString& texto) { return parse_decimal(coma_a_punto(texto)); }

// Only blank text counts as zero; malformed text still gives an empty optional.
std::optional<double> parse_decimal_o_cero(const QString& texto) {
    if (texto.trimmed().isEmpty()) return 0.0;
    return parse_decimal_tipeado(texto);
}

// Counts code points, so a character stored as a surrogate pair counts once.
int largo(const QString& texto) { return static_cast<int>(texto.toUcs4().size()); }

QString centrar(const QString& texto, int ancho) {
    const int holgura = ancho - largo(texto);
    if (holgura <= 0) return texto;
    // An odd leftover space goes left when the width is odd, right when it is even: "ab" in 5 gets
    // 2 and 1, "abc" in 6 gets 1 and 2.
    const int izquierda = holgura / 2 + ((holgura & ancho & 1) ? 1 : 0);
    return QString(izquierda, ' ') + texto + QString(holgura - izquierda, ' ');
}

QString o_guion(const QString& texto) { return texto.isEmpty() ? QStringLiteral("-") : texto; }

std::optional<long long> parse_entero(const QString& texto) {
    static const QRegularExpression entero(QStringLiteral("^[+-]?\\d+$"));
    const QString t = texto.trimmed();
    if (!entero.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const long long n = t.toLongLong(&ok);
    // Digits that overflow long long match the pattern but are refused here.
    if (!ok) return std::nullopt;
    return n;
}

QString marca_de_tiempo_ahora() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// The first trim stops leading blanks from using up the limit; the second removes a blank left at
// the cut.
QString texto_de_busqueda(const QString& texto) { return texto.trimmed().left(LARGO_MAXIMO_BUSQUEDA).trimmed(); }

}  // namespace pos

namespace pos {

bool tipo_es_tarjeta(const QString& clave) {
    return clave == QLatin1String("debito") || clave == QLatin1String("credito");
}

// Cards count here too, as does an unknown or empty key, so this overlaps with `tipo_es_tarjeta`.
bool tipo_es_otro_medio(const QString& clave) {
    return clave != QLatin1String("efectivo") && clave != QLatin1String("cuenta_corriente");
}

QString nombre_medio_pago(const QString& medio, std::optional<int> cuotas) {
    // Without instalments the name stands alone; a value of 1 adds "1 cuota" and 3 adds "3
    // cuotas".
    if (!cuotas) return medio;
    return QStringLiteral("%1 %2 %3")
        .arg(medio)
        .arg(*cuotas)
        .arg(*cuotas == 1 ? QStringLiteral("cuota") : QStringLiteral("cuotas"));
}

}  // namespace pos
