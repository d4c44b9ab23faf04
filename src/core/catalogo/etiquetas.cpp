/*
 * Turns article records into a printable HTML page of price labels, each with an EAN-13 barcode
 * drawn as inline SVG. obtener_articulos reads the records from the database; generar_html picks
 * the format, builds each label once, repeats it for its copies and wraps the result in a page
 * with its own style sheet. guardar_html writes that page to disk and abrir_archivo hands it to
 * the system to open. The barcode path validates the code first, expands it to 95 modules and then
 * merges the modules into rectangles. No state is kept between calls.
 */
#include "core/catalogo/etiquetas.h"

#include "core/base/archivos.h"
#include "core/base/db.h"
#include "core/base/formato.h"
#include "core/base/log.h"
#include "core/base/os_services.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace pos {

namespace {

bool es_digito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// True for an empty string too, so callers check the length before relying on it.
bool solo_digitos(const QString& s) { return std::all_of(s.begin(), s.end(), es_digito); }

// Shortest text that reads back as the same value, without locale and without a
// trailing ".0" (55 -> "55", 77.5 -> "77.5").
QString num(double x) {
    // The shortest form of a double needs at most 24 characters, so 32 are enough. The point is a
    // dot whatever the locale, as CSS and SVG require.
    char buf[32];
    const auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, x);
    if (ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buf, static_cast<int>(fin - buf));
}

// Guard modules of the 95: both side guards and the centre guard.
bool es_guarda(int i) { return i <= 2 || (i >= 45 && i <= 49) || i >= 92; }

// Copies of one record: a whole number, 1 when it is not a number, between 1 and the most
// a sheet takes of one article.
int copias(const QVariant& cantidad) {
    // Stays 1 for a null, a boolean, text that does not parse or any other type not handled below.
    double n = 1;
    switch (cantidad.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Fractions are dropped, not rounded: 2.9 gives 2 copies, and 0.9 gives 0, which the lower
        // limit then raises to 1.
        n = std::trunc(cantidad.toDouble());
        break;
    case QMetaType::QString:
        if (const auto e = parse_entero(cantidad.toString())) n = static_cast<double>(*e);
        break;
    default:
        break;
    }
    // The limits are applied while the value is still a double, because converting NaN or a number
    // beyond the range of int is undefined behaviour.
    if (!std::isfinite(n) || n < 1) return 1;
    return n > MAX_COPIAS_ETIQUETA ? MAX_COPIAS_ETIQUETA : static_cast<int>(n);
}

// border-box makes the width and height include the padding and border. A 60 mm label thus takes
// 61 mm with its right margin, and three take 183 of the 194 mm left between the margins of an A4
// page. Larger sizes or margins can change how many fit in a row, which the format's visible name
// states. The six placeholders are filled in order: width, height, description size and height,
// price size, currency size.
QString hoja_de_estilo(const FormatoEtiqueta& f, const TamanosEtiqueta& t) {
    return QStringLiteral(
               "* { box-sizing: border-box; }\n"
               "body { margin: 0; padding: 8mm; font-family: Arial, Helvetica, sans-serif; "
               "background: #ffffff; color: #000000; }\n"
               ".barra-superior { padding: 8px 10px; margin-bottom: 8mm; border: 1px solid #333; "
               "background: #f2f2f2; font-size: 12px; }\n"
               ".barra-superior button { font-size: 13px; padding: 4px 14px; margin-right: 10px; cursor: pointer; }\n"
               ".hoja { display: block; }\n"
               ".etiqueta { display: inline-block; vertical-align: top; width: %1mm; height: %2mm; padding: 2mm; "
               "margin: 0 1mm 1mm 0; border: 1px dashed #999; overflow: hidden; text-align: center; "
               "page-break-inside: avoid; break-inside: avoid; }\n"
               ".desc { font-size: %3pt; font-weight: bold; line-height: 1.1; height: %4mm; overflow: hidden; "
               "margin-bottom: 1mm; }\n"
               ".precio { font-size: %5pt; font-weight: bold; line-height: 1; margin-bottom: 1mm; "
               "white-space: nowrap; }\n"
               ".precio .moneda { font-size: %6pt; vertical-align: super; margin-right: 1px; }\n"
               ".codigo svg { display: block; margin: 0 auto; }\n"
               ".interno { font-size: 6pt; color: #444; margin-top: 0.5mm; }\n"
               "@media print {\n"
               "  body { padding: 0; }\n"
               "  .barra-superior { display: none; }\n"
               "  .etiqueta { border: 1px dashed #cccccc; }\n"
               "}\n"
               "@page { size: A4; margin: 8mm; }\n")
        .arg(num(f.ancho_mm), num(f.alto_mm), num(t.desc_pt), num(t.desc_alto_mm), num(t.precio_pt), num(t.moneda_pt));
}

}  // namespace

// The default key must stay in FORMATOS: an unknown key calls this again with it, and the
// recursion ends only because it is found there. The reference points into that constant array, so
// it stays valid for the whole program.
const FormatoEtiqueta& formato_etiqueta(const QString& clave) {
    for (const auto& f : FORMATOS)
        if (clave == QLatin1String(f.clave)) return f;
    return formato_etiqueta(QString::fromLatin1(FORMATO_POR_DEFECTO));
}

// Values follow the field order of TamanosEtiqueta. The barcode width sets the module width, since
// the drawing is 113 units wide: 55, 44 and 34 mm give modules of about 0.49, 0.39 and 0.30 mm.
TamanosEtiqueta _tamanos(const QString& formato) {
    if (formato == QLatin1String("grande")) return {12, 30, 14, 9, 55.0, 16.0};
    if (formato == QLatin1String("chica")) return {7, 16, 8, 6, 34.0, 10.0};
    return {9, 22, 11, 7, 44.0, 13.0};
}

// For 123456789012 the odd positions add up to 26 and the even ones to 22, so the sum is 26 + 3 *
// 22 = 92 and the check digit is 8.
QString calcular_digito_ean13(const QString& doce_digitos) {
    if (doce_digitos.size() != 12 || !solo_digitos(doce_digitos))
        throw std::invalid_argument("Se esperaban 12 dígitos numéricos");
    int suma = 0;
    for (int i = 0; i < 12; ++i) {
        const int d = doce_digitos[i].unicode() - '0';
        suma += (i % 2 == 0) ? d : 3 * d;  // positions 1, 3, 5... weigh 1; 2, 4, 6... weigh 3
    }
    // The outer remainder matters when the sum is a multiple of ten: 10 - 0 would be 10, which is
    // not one digit, and becomes 0.
    return QString(QChar('0' + (10 - suma % 10) % 10));
}

// Length and digits are tested first, so the check digit calculation never throws from here.
// Nothing is trimmed: a code with a space around it is not valid.
bool es_ean13_valido(const QString& codigo) {
    if (codigo.size() != 13 || !solo_digitos(codigo)) return false;
    return calcular_digito_ean13(codigo.left(12)) == codigo.right(1);
}

// The pieces add up to EAN_MODULOS: 3 for a side guard, 42 for six digits, 5 for the centre, 42
// more and 3 again. Validation comes first because every digit is used as an index into the
// encoding tables.
QString _patron_ean13(const QString& codigo) {
    if (!es_ean13_valido(codigo)) throw std::invalid_argument("Código EAN-13 inválido");
    // The first digit gets no bars of its own; it is carried by the choice of set for the next
    // six. A code starting with 7 has parity LGLGLG, so its second digit uses L, its third G, and
    // so on.
    const char* paridad = EAN_PARIDAD[codigo[0].unicode() - '0'];
    QString p;
    p.reserve(EAN_MODULOS);
    p += QLatin1String(EAN_GUARDA_LATERAL);
    for (int i = 1; i <= 6; ++i) {
        const int d = codigo[i].unicode() - '0';
        p += QLatin1String(paridad[i - 1] == 'G' ? EAN_G[d] : EAN_L[d]);
    }
    p += QLatin1String(EAN_GUARDA_CENTRAL);
    // The right half, check digit included, uses the one set R whatever the first digit is.
    for (int i = 7; i <= 12; ++i) p += QLatin1String(EAN_R[codigo[i].unicode() - '0']);
    p += QLatin1String(EAN_GUARDA_LATERAL);
    return p;
}

// Works one character at a time, so the ampersand of an entity just written is not escaped again.
// As the single quote passes through unchanged, the result may go in element text or a
// double-quoted attribute, but not in a single-quoted one.
QString _escape(const QString& texto_recibido) {
    const QString texto = sin_controles(texto_recibido);
    QString s;
    s.reserve(texto.size() + 16);
    for (QChar c : texto) {
        switch (c.unicode()) {
        case '&':
            s += QLatin1String("&amp;");
            break;
        case '<':
            s += QLatin1String("&lt;");
            break;
        case '>':
            s += QLatin1String("&gt;");
            break;
        case '"':
            s += QLatin1String("&quot;");
            break;
        default:
            s += c;
        }
    }
    return s;
}

// The size reaches the svg element in millimetres, while everything inside is placed in viewBox
// units, so one drawing serves all the formats.
QString ean13_svg(const QString& codigo_crudo, double ancho_mm, double alto_mm) {
    const QString codigo = codigo_crudo.trimmed();
    const QString ancho = num(ancho_mm) + QLatin1String("mm");
    const QString alto = num(alto_mm) + QLatin1String("mm");
    if (!es_ean13_valido(codigo)) {
        const QString texto = codigo.isEmpty() ? QStringLiteral("SIN CODIGO") : _escape(codigo);
        // At size 14 a monospace character is about 8.4 units wide: more than 11 of them
        // (a 13-digit code among them) would be cut at both edges of the 100-unit box,
        // so a longer text is squeezed to fit instead.
        const bool ajustar = (codigo.isEmpty() ? 10 : codigo.toUcs4().size()) > 11;
        // All four arguments go in one arg call, which replaces them in a single pass; with
        // chained calls a code containing %1 would have been taken for a placeholder. The squeezed
        // text is 96 units wide around x = 50, leaving 2 units at each side. Its length was
        // counted on the unescaped code, in code points, so an ampersand counts as one character
        // and not as five.
        return QStringLiteral(
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                   "viewBox=\"0 0 100 30\" preserveAspectRatio=\"xMidYMid meet\">"
                   "<text x=\"50\" y=\"20\" text-anchor=\"middle\" font-family=\"monospace\" "
                   "font-size=\"14\"%4>%3</text></svg>")
            .arg(ancho, alto, texto,
                 ajustar ? QStringLiteral(" textLength=\"96\" lengthAdjust=\"spacingAndGlyphs\"") : QString());
    }

    const QString patron = _patron_ean13(codigo);
    // 11 modules of quiet zone on the left, 7 on the right; guard bars reach 65 units,
    // the others 60, leaving room for the digits underneath.
    QString s;
    s.reserve(3000);
    // The viewBox width is 11 + 95 + 7 = 113 modules. With no aspect ratio kept, the drawing
    // stretches to fill the given box, so width and height can be chosen independently and all
    // modules still share one width.
    s += QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
             "viewBox=\"0 0 113 79\" preserveAspectRatio=\"none\" shape-rendering=\"crispEdges\">")
             .arg(ancho, alto);
    s += QLatin1String("<rect x=\"0\" y=\"0\" width=\"113\" height=\"79\" fill=\"#ffffff\"/>");
    int i = 0;
    // Joins neighbouring bar modules into one rectangle, which avoids seams inside a wide bar and
    // keeps the markup short. A run also ends where guard and digit modules meet, because their
    // heights differ. The opening guard 101 gives two rectangles of width 1, at x = 11 and x = 13.
    while (i < EAN_MODULOS) {
        if (patron[i] != QLatin1Char('1')) {
            ++i;
            continue;
        }
        const bool guarda = es_guarda(i);
        int fin = i + 1;
        while (fin < EAN_MODULOS && patron[fin] == QLatin1Char('1') && es_guarda(fin) == guarda) ++fin;
        s += QStringLiteral("<rect x=\"%1\" y=\"0\" width=\"%2\" height=\"%3\" fill=\"#000000\"/>")
                 .arg(11 + i)
                 .arg(fin - i)
                 .arg(guarda ? 65 : 60);
        i = fin;
    }
    // x is the centre of the digit, since the text is anchored in its middle.
    const auto digito = [&](double x, QChar d) {
        s += QStringLiteral(
                 "<text x=\"%1\" y=\"77.5\" font-family=\"monospace\" font-size=\"11\" "
                 "text-anchor=\"middle\">%2</text>")
                 .arg(num(x), QString(d));
    };
    // The first digit has no bars above it, so it stands in the left quiet zone.
    digito(6, codigo[0]);
    // Each digit is centred under its own seven modules: the first starts after the quiet zone and
    // the guard, at 11 + 3 = 14, and its centre is 3.5 further on, at 17.5.
    for (int k = 0; k < 6; ++k) digito(17.5 + 7 * k, codigo[1 + k]);
    // The right half starts at module 50, so its first centre is 11 + 50 + 3.5 = 64.5.
    for (int k = 0; k < 6; ++k) digito(64.5 + 7 * k, codigo[7 + k]);
    s += QLatin1String("</svg>");
    return s;
}

// Numbers are taken as they are and text goes through parse_decimal; text that does not parse, a
// null or another type leaves the price at 0.
QString _fmt_precio(const QVariant& valor) {
    double x = 0;
    switch (valor.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        x = valor.toDouble();
        break;
    case QMetaType::QString:
        x = parse_decimal(valor.toString()).value_or(0.0);
        break;
    default:
        break;
    }
    // Infinity and NaN can arrive inside a Double, so they are caught here, before formatting.
    if (!std::isfinite(x)) x = 0;
    return fmt_money_ar(x);
}

QString generar_html(const std::vector<ArticuloEtiqueta>& articulos, const QString& formato, const QString& moneda,
                     bool mostrar_codigo_interno, const QString& titulo) {
    const FormatoEtiqueta& f = formato_etiqueta(formato);
    // Uses the key of the format found, not the one received, so an unknown key gets its label box
    // and its type sizes from the same format.
    const TamanosEtiqueta t = _tamanos(QString::fromLatin1(f.clave));
    const QString moneda_html = QLatin1String("<span class=\"moneda\">") + _escape(moneda) + QLatin1String("</span>");

    QString hoja;
    hoja.reserve(static_cast<qsizetype>(articulos.size()) * 3200);
    long long total = 0;
    bool primera = true;
    for (const auto& a : articulos) {
        QString etiqueta;
        // About one label's markup, mostly barcode; the reservation only saves reallocations and
        // does not limit the length.
        etiqueta.reserve(3200);
        etiqueta += QLatin1String("<div class=\"etiqueta\"><div class=\"desc\">");
        etiqueta += _escape(a.descripcion);
        etiqueta += QLatin1String("</div><div class=\"precio\">");
        etiqueta += moneda_html;
        etiqueta += _fmt_precio(a.precio_unitario);
        etiqueta += QLatin1String("</div><div class=\"codigo\">");
        etiqueta += ean13_svg(a.codigo_barras, t.barras_ancho_mm, t.barras_alto_mm);
        etiqueta += QLatin1String("</div>");
        if (mostrar_codigo_interno && !a.codigo.isEmpty())
            etiqueta += QLatin1String("<div class=\"interno\">Cod. ") + _escape(a.codigo) + QLatin1String("</div>");
        etiqueta += QLatin1String("</div>");

        // The label is complete at this point and is only appended again for each copy, so 50
        // copies of an article draw its barcode once.
        const int n = copias(a.cantidad);
        total += n;
        for (int c = 0; c < n; ++c) {
            // The newline goes between labels, not after each. It also separates them as
            // whitespace, which in a row of inline blocks takes up a little width.
            if (!primera) hoja += QLatin1Char('\n');
            hoja += etiqueta;
            primera = false;
        }
    }

    QString html;
    html.reserve(hoja.size() + 4000);
    html += QLatin1String("<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
    html += _escape(titulo);
    html += QLatin1String("</title>\n<style>\n");
    html += hoja_de_estilo(f, t);
    html += QLatin1String(
        "</style>\n</head>\n<body>\n<div class=\"barra-superior\">"
        "<button type=\"button\" onclick=\"window.print()\">Imprimir</button><b>");
    // Counts printed labels, not articles: two articles with 3 and 1 copies show 4.
    html += QString::number(total);
    html += QStringLiteral(
                "</b> etiqueta(s) &mdash; formato %1. Verificá en la vista previa que la escala esté al 100% "
                "(sin «ajustar a la página»), o el código de barras no se va a leer.")
                .arg(_escape(QString::fromUtf8(f.etiqueta)));
    html += QLatin1String("</div>\n<div class=\"hoja\">\n");
    html += hoja;
    html += QLatin1String("\n</div>\n</body>\n</html>\n");
    return html;
}

QString guardar_html(const std::vector<ArticuloEtiqueta>& articulos, const QString& path, const QString& formato,
                     const QString& moneda, bool mostrar_codigo_interno) {
    const QString carpeta = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder is already there, so only a real failure throws, and it
    // does so before the page is built.
    if (!QDir().mkpath(carpeta))
        throw std::runtime_error(QStringLiteral("No se pudo crear la carpeta %1").arg(carpeta).toStdString());
    escribir_archivo_entero(path, generar_html(articulos, formato, moneda, mostrar_codigo_interno).toUtf8());
    return path;
}

bool abrir_archivo(const QString& path, OsServices& os) {
    if (!QFileInfo::exists(path))
        throw std::runtime_error(QStringLiteral("No existe el archivo: %1").arg(path).toStdString());
    // Failing to start the browser is reported by the return value instead of an exception, since
    // the sheet is already on disk and can still be opened by hand.
    if (os.abrir_archivo(path)) return true;
    log_line(
        QStringLiteral("No se pudo abrir la hoja de etiquetas: no se pudo iniciar el navegador para %1").arg(path));
    return false;
}

std::vector<ArticuloEtiqueta> obtener_articulos(Db& conn, const std::vector<long long>& ids_pedidos) {
    std::vector<long long> ids = ids_pedidos;
    // Removing repeats here keeps an id from falling into two slices and coming back twice: 5, 3,
    // 5 becomes 3, 5. The order in which the caller listed the ids is lost, as the result goes by
    // description.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<ArticuloEtiqueta> salida;
    if (ids.empty()) return salida;

    // One bound parameter per id. A selection larger than SQLite lets one statement
    // bind is read in slices and merged in the same order.
    constexpr size_t POR_CONSULTA = 10000;
    // 25,000 ids are read as slices of 10,000, 10,000 and 5,000.
    for (size_t desde = 0; desde < ids.size(); desde += POR_CONSULTA) {
        const size_t hasta = std::min(ids.size(), desde + POR_CONSULTA);
        QVariantList params;
        params.reserve(static_cast<qsizetype>(hasta - desde));
        QString marcas;
        marcas.reserve(static_cast<qsizetype>(hasta - desde) * 2);
        for (size_t i = desde; i < hasta; ++i) {
            params << QVariant::fromValue<qlonglong>(ids[i]);
            marcas += (i == desde) ? QLatin1String("?") : QLatin1String(",?");
        }
        // Only question marks are put into the SQL text, one for each entry of params; the ids
        // themselves are bound.
        const auto filas = conn.query(QStringLiteral("SELECT id, codigo_barras, codigo, descripcion, precio_unitario "
                                                     "FROM articulos WHERE id IN (%1) ORDER BY descripcion, id")
                                          .arg(marcas),
                                      params);
        for (const Fila& r : filas) {
            ArticuloEtiqueta a;
            a.id = r[0].toLongLong();
            a.codigo_barras = r[1].isNull() ? QString() : r[1].toString();
            a.codigo = r[2].isNull() ? QString() : r[2].toString();
            a.descripcion = r[3].isNull() ? QString() : r[3].toString();
            a.precio_unitario = r[4].isNull() ? 0.0 : r[4].toDouble();
            a.cantidad = 1;
            salida.push_back(std::move(a));
        }
    }
    // A single slice is already in its final order. Several are each sorted on their own but
    // merely placed one after another, so they need a common sort.
    if (ids.size() > POR_CONSULTA) {
        // The database compares descriptions byte by byte in UTF-8; do the same.
        std::vector<std::pair<QByteArray, size_t>> claves;
        // Each key pairs the UTF-8 description with the record's index, so the conversion is done
        // once per record and not at every comparison.
        claves.reserve(salida.size());
        for (size_t i = 0; i < salida.size(); ++i) claves.emplace_back(salida[i].descripcion.toUtf8(), i);
        // Equal descriptions go by id, as in the query's ORDER BY. The comparison reads salida
        // through the saved indexes, so salida must not be changed until the sort has ended.
        std::stable_sort(claves.begin(), claves.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return salida[a.second].id < salida[b.second].id;
        });
        std::vector<ArticuloEtiqueta> ordenados;
        ordenados.reserve(salida.size());
        // Each index appears once in claves, so no record is moved from twice.
        for (const auto& c : claves) ordenados.push_back(std::move(salida[c.second]));
        salida = std::move(ordenados);
    }
    return salida;
}

}  // namespace pos
