/*
 * Turns text lines into the byte stream a receipt printer reads. documento_escpos frames the lines
 * between the set-up commands and the cut, and passes them through codificar_escpos, which encodes
 * with the same PAGINAS row whose number the printer was told to select. qr_escpos and
 * pulso_cajon_escpos build fragments that also work alone. Nothing is sent from here and no state
 * is kept between calls.
 */
#include "core/impresion/escpos.h"

#include "core/base/formato.h"

#include <QChar>

#include <iconv.h>

#include <cerrno>

namespace pos {

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;

// One row ties a table's settings name, its iconv name and its ESC t number. The last two must
// mean the same table, or accented letters come out as other glyphs.
struct Pagina {
    PaginaCodigos pagina;
    const char* nombre;
    const char* iconv;
    unsigned char numero_esc_t;
};
const Pagina PAGINAS[] = {
    {PaginaCodigos::pc858, "PC858", "CP858", 19},
    {PaginaCodigos::pc850, "PC850", "CP850", 2},
    {PaginaCodigos::wpc1252, "WPC1252", "CP1252", 16},
};

// A value without a row falls back to the first one, so PC858 has to stay at the top of PAGINAS.
const Pagina& datos(PaginaCodigos p) {
    for (const Pagina& d : PAGINAS)
        if (d.pagina == p) return d;
    return PAGINAS[0];
}

// One character through iconv; nothing when the table lacks it.
std::optional<QByteArray> convertir(iconv_t cd, const QString& caracter) {
    QByteArray entrada = caracter.toUtf8();
    char salida[8];
    char* in = entrada.data();
    size_t in_left = static_cast<size_t>(entrada.size());
    char* out = salida;
    size_t out_left = sizeof salida;
    // The all-null call resets the descriptor, so a character that failed before leaves nothing
    // behind for this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) return std::nullopt;
    // out_left is what remains free: for "ñ" in CP858 it drops from 8 to 7, so one byte is
    // returned.
    return QByteArray(salida, static_cast<qsizetype>(sizeof salida - out_left));
}

}  // namespace

std::optional<PaginaCodigos> pagina_codigos_de(const QString& nombre) {
    for (const Pagina& d : PAGINAS)
        if (nombre.trimmed().compare(QLatin1String(d.nombre), Qt::CaseInsensitive) == 0) return d.pagina;
    return std::nullopt;
}

QString nombre_pagina_codigos(PaginaCodigos pagina) { return QLatin1String(datos(pagina).nombre); }

QByteArray codificar_escpos(const QString& texto, PaginaCodigos pagina) {
    // If iconv_open fails the work goes on: ASCII passes as it is, accented letters lose their
    // marks and the rest becomes "?".
    iconv_t cd = iconv_open(datos(pagina).iconv, "UTF-8");
    QByteArray bytes;
    const QString limpio = sin_controles(texto);
    for (qsizetype i = 0; i < limpio.size(); ++i) {
        QString caracter(limpio[i]);
        // Both halves of a surrogate pair are taken together, so an emoji becomes a single "?" and
        // not two.
        if (limpio[i].isHighSurrogate() && i + 1 < limpio.size()) caracter += limpio[++i];
        if (caracter.size() == 1 && caracter[0].unicode() < 0x80) {
            bytes += static_cast<char>(caracter[0].unicode());
            continue;
        }
        std::optional<QByteArray> b;
        if (cd != reinterpret_cast<iconv_t>(-1)) b = convertir(cd, caracter);
        if (!b) {
            // The plain letter: the character without its marks ("ő" -> "o").
            const QString base = caracter.normalized(QString::NormalizationForm_D);
            if (!base.isEmpty() && base[0].unicode() < 0x80 && base[0].isPrint())
                b = QByteArray(1, static_cast<char>(base[0].unicode()));
            else if (cd != reinterpret_cast<iconv_t>(-1) && !base.isEmpty()) b = convertir(cd, QString(base[0]));
        }
        bytes += b.value_or(QByteArray("?"));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return bytes;
}

QByteArray documento_escpos(const QStringList& lineas, const std::set<int>& destacadas, const OpcionesEscpos& o) {
    QByteArray b;
    b += ESC;
    b += '@';
    b += ESC;
    b += 't';
    b += static_cast<char>(datos(o.pagina).numero_esc_t);
    for (int i = 0; i < lineas.size(); ++i) {
        const bool destacada = destacadas.count(i) > 0;
        if (destacada)
            b += QByteArray(
                "\x1B"
                "E"
                "\x01"
                "\x1D"
                "!"
                "\x01",
                6);  // bold, double height
        b += codificar_escpos(lineas[i], o.pagina);
        // The explicit length matters: this sequence holds zero bytes, and read as a C string it
        // would end after "!" and leave the style on.
        if (destacada)
            b += QByteArray(
                "\x1D"
                "!"
                "\x00"
                "\x1B"
                "E"
                "\x00",
                6);
        b += '\n';
    }
    if (!o.qr.isEmpty()) b += qr_escpos(o.qr);
    b += GS;
    b += 'V';
    b += static_cast<char>(66);  // feed to the cutter, then a partial cut
    b += static_cast<char>(0);
    if (o.abrir_cajon)
        b += QByteArray(
            "\x1B"
            "p"
            "\x00"
            "\x19"
            "\xFA",
            5);  // pin 2, 50 ms on, 500 ms off
    return b;
}

QByteArray qr_escpos(const QByteArray& datos) {
    // GS ( k pL pH cn fn …: pL pH is the length of what follows them.
    auto funcion = [](char fn, const QByteArray& parametros) {
        // The 2 counts cn and fn. With 300 bytes of data plus the leading '0', largo is 303
        // (0x12F), sent as 0x2F and then 0x01.
        const int largo = static_cast<int>(parametros.size()) + 2;
        QByteArray f("\x1D(k", 3);
        f += static_cast<char>(largo & 0xFF);
        f += static_cast<char>((largo >> 8) & 0xFF);
        f += '1';  // cn 49: QR code
        f += fn;
        f += parametros;
        return f;
    };
    QByteArray b(
        "\x1B"
        "a"
        "\x01",
        3);                                     // centred
    b += funcion('A', QByteArray("2\x00", 2));  // model 2
    b += funcion('C', QByteArray("\x05", 1));   // module of 5 dots
    b += funcion('E', QByteArray("1", 1));      // error correction M
    // The data goes in after the model, size and correction settings and before the print command,
    // which prints what is stored.
    b += funcion('P', '0' + datos);             // store the data
    b += funcion('Q', QByteArray("0", 1));      // print it
    b += QByteArray(
        "\n\x1B"
        "a"
        "\x00",
        4);  // back to the left
    return b;
}

// There is no line feed or cut here, so opening the drawer alone spends no paper.
QByteArray pulso_cajon_escpos() {
    return QByteArray(
        "\x1B"
        "@"
        "\x1B"
        "p"
        "\x00"
        "\x19"
        "\xFA",
        7);
}

}  // namespace pos
