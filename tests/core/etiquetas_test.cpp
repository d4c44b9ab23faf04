/*
 * Exercises the label sheet from the arithmetic up: the EAN-13 check digit, the module pattern
 * built on it, the SVG drawn from that pattern, the HTML page that holds one drawing per label,
 * and the saved file handed to the browser. The later checks lean on the earlier ones: the
 * drawing's black modules are counted against the pattern, and the saved bytes are compared with
 * the page generated from the same arguments. Reading the articles from the database is checked
 * apart, on a temporary shop. Most cases sit in tables whose loops stream the input into the
 * failure message, so a failing row can be told from the others.
 */
#include "core/catalogo/etiquetas.h"

#include "core/base/db.h"
#include "fake_os.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace pos;
using pos::test::escribir_sql;
using pos::test::FakeOsServices;
using pos::test::TiendaTemporal;

namespace {

int contar(const QString& texto, const QString& trozo) { return static_cast<int>(texto.count(trozo)); }

// The quantity stays a QVariant so that a case can pass an int, a double, text or a null value
// just as it would reach the sheet; left out, it is one copy.
ArticuloEtiqueta articulo(const QString& barras, const QString& codigo, const QString& desc, double precio,
                          const QVariant& cantidad = 1) {
    ArticuloEtiqueta a;
    a.codigo_barras = barras;
    a.codigo = codigo;
    a.descripcion = desc;
    a.precio_unitario = precio;
    a.cantidad = cantidad;
    return a;
}

// Each <rect .../> of a drawing as (x, width, height).
struct Barra {
    int x, ancho, alto;
    // Lets whole vectors of bars be compared with EXPECT_EQ, so position, width, height and order
    // are checked together.
    bool operator==(const Barra&) const = default;
};
// Matches only black rectangles that start at y=0, so the white background is left out: a drawing
// with 31 rectangles gives 30 bars here. The pattern also fixes the order of the attributes; if
// the drawing writes them in another order, this returns an empty vector.
std::vector<Barra> barras_negras(const QString& svg) {
    static const QRegularExpression rect(
        QStringLiteral("<rect x=\"(\\d+)\" y=\"0\" width=\"(\\d+)\" height=\"(\\d+)\" fill=\"#000000\"/>"));
    std::vector<Barra> v;
    for (auto it = rect.globalMatch(svg); it.hasNext();) {
        const auto m = it.next();
        v.push_back({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()});
    }
    return v;
}

}  // namespace

// Weights alternate 1, 3, 1, 3 from the left, and the digit is what takes the sum up to the next
// multiple of ten. For 779000111222 the sum is 7+21+9+0+0+0+1+3+1+6+2+6 = 56, so the digit is 4.
// The codes with a single 1 at either end would swap their results if the weights were applied
// from the wrong side.
TEST(DigitoEan13, WeighsOddPositionsOneAndEvenThree) {
    struct Caso {
        const char* doce;
        const char* digito;
    };
    const Caso casos[] = {
        {"779000111222", "4"},  // the import template's code ends in 3, so it is not valid
        {"400638133393", "1"}, {"590123412345", "7"},
        {"978020137962", "4"}, {"000000000000", "0"},  // sum 0: (10 - 0) mod 10 is 0, not 10
        {"000000000001", "7"},                         // last position weighs 3
        {"100000000000", "9"},                         // first position weighs 1
    };
    for (const auto& c : casos) EXPECT_EQ(calcular_digito_ean13(QString::fromLatin1(c.doce)), c.digito) << c.doce;
}

TEST(DigitoEan13, RefusesAnythingButTwelveDigits) {
    const char* malos[] = {"",
                           "77900011122",
                           "7790001112223",
                           "77900011122A",
                           " 77900011122",
                           "779000111222 ",
                           "-77900011122",
                           "7790001112.2"};
    // A refusal must be std::invalid_argument with this exact text; another exception type leaves
    // the loop and fails the test. ADD_FAILURE does not stop the loop, so the remaining strings
    // are still tried.
    for (const char* m : malos) {
        try {
            calcular_digito_ean13(QString::fromUtf8(m));
            ADD_FAILURE() << "aceptó " << m;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Se esperaban 12 dígitos numéricos") << m;
        }
    }
    // Digits of other scripts are not barcode digits.
    EXPECT_THROW(calcular_digito_ean13(QString::fromUtf8("７７９０００１１１２２２")), std::invalid_argument);
    // Each of these strings is twelve QChars long and QChar::isDigit accepts every one of them, so
    // neither the length nor that function is enough: the check has to compare with '0' to '9'.
    EXPECT_THROW(calcular_digito_ean13(QString::fromUtf8("٧٧٩٠٠٠١١١٢٢٢")), std::invalid_argument);
}

// Unlike the digit calculation, which throws on malformed input, this answers false for a wrong
// length, a letter or blanks. Callers that want to accept surrounding blanks must trim first, as
// the drawing does.
TEST(DigitoEan13, ValidOnlyWithThirteenDigitsAndTheirCheckDigit) {
    struct Caso {
        const char* codigo;
        bool valido;
    };
    const Caso casos[] = {
        {"7790001112224", true},
        {"4006381333931", true},
        {"0000000000000", true},
        {"7790001112223", false},   // wrong check digit
        {"779000111222", false},    // 12 digits
        {"77900011122244", false},  // 14 digits
        {"77900O1112224", false},   // a letter O
        {"", false},
        {" 7790001112224", false},  // blanks are not trimmed here
        {"7790001112224\n", false},
    };
    for (const auto& c : casos) EXPECT_EQ(es_ean13_valido(QString::fromLatin1(c.codigo)), c.valido) << c.codigo;
}

TEST(PatronEan13, GuardsAndDigitSetsByTheFirstDigit) {
    // First digit 0: all six left digits in set L.
    const QString l0 = "0001101", r0 = "1110010", g0 = "0100111";
    // The code is 3 guard modules, 42 for six left digits, 5 for the centre, 42 for six right
    // digits and 3 more for the end guard: 95 in all. Set R is the complement of set L, and set G
    // is set R read backwards, which is how the three zeros above relate.
    EXPECT_EQ(_patron_ean13("0000000000000"), "101" + l0.repeated(6) + "01010" + r0.repeated(6) + "101");
    // First digit 5 chooses L G G L L G and has no bars itself; the check digit 5 is in set R.
    EXPECT_EQ(_patron_ean13("5000000000005"),
              "101" + l0 + g0 + g0 + l0 + l0 + g0 + "01010" + r0.repeated(5) + "1001110" + "101");
    for (const char* c : {"7790001112224", "4006381333931", "5901234123457"}) {
        // The centre guard starts at module 45, after the 3 modules of the first guard and the 6 x
        // 7 of the left digits. These three codes begin with 7, 4 and 5, so the layout is checked
        // with left halves that mix sets L and G.
        const QString p = _patron_ean13(QString::fromLatin1(c));
        EXPECT_EQ(p.size(), 95);
        EXPECT_TRUE(p.startsWith("101") && p.endsWith("101") && p.mid(45, 5) == "01010") << c;
    }
    EXPECT_THROW(_patron_ean13("7790001112223"), std::invalid_argument);
}

// The width 113 is 11 quiet modules, the 95 of the pattern and 7 more quiet ones. The 31
// rectangles are one white background, two bars for each of the twelve drawn digits and two for
// each of the three guards: 1 + 24 + 6. Neighbouring black modules must therefore be merged into
// one rectangle.
TEST(BarrasSvg, ValidCodeIsThirtyOneRectanglesInA113By79Box) {
    const QString svg = ean13_svg("7790001112224", 44.0, 13.0);
    EXPECT_EQ(contar(svg, "<rect"), 31);
    EXPECT_EQ(contar(svg, "<rect x=\"0\" y=\"0\" width=\"113\" height=\"79\" fill=\"#ffffff\"/>"), 1);
    EXPECT_TRUE(
        svg.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"44mm\" height=\"13mm\" "
                       "viewBox=\"0 0 113 79\" preserveAspectRatio=\"none\" shape-rendering=\"crispEdges\">"));
    EXPECT_TRUE(svg.endsWith("</svg>"));

    const auto barras = barras_negras(svg);
    ASSERT_EQ(barras.size(), 30u);
    // Six guard bars, one module wide and 65 high, at the guards' bar modules.
    std::vector<Barra> guardas;
    for (const auto& b : barras)
        if (b.alto == 65) guardas.push_back(b);
    // A guard bar's x is its module plus the 11 quiet ones. The ones of the centre guard 01010 are
    // modules 46 and 48, hence 57 and 59; the end guard's are 92 and 94, hence 103 and 105.
    const std::vector<Barra> esperadas{{11, 1, 65}, {13, 1, 65}, {57, 1, 65}, {59, 1, 65}, {103, 1, 65}, {105, 1, 65}};
    EXPECT_EQ(guardas, esperadas);
    // Bars left to right, never overlapping, inside the 95 modules; the black modules
    // add up to the pattern's.
    int negros = 0, ultimo_fin = 0;
    // Each bar must start at or after the end of the one before it. Without overlaps, the widths
    // can be added up and compared with the count of ones in the pattern; with them, a module
    // could be counted twice and hide another that was not drawn.
    for (const auto& b : barras) {
        EXPECT_GE(b.x, ultimo_fin);
        EXPECT_TRUE(b.alto == 60 || b.alto == 65);
        ultimo_fin = b.x + b.ancho;
        negros += b.ancho;
    }
    EXPECT_LE(ultimo_fin, 11 + 95);
    EXPECT_EQ(negros, _patron_ean13("7790001112224").count('1'));

    // The digits under the bars: the first in the quiet zone, then under each group of seven.
    EXPECT_EQ(contar(svg, "<text "), 13);
    // Each digit is centred on its seven modules. The second digit sits at 11 + 3 + 3.5 = 17.5,
    // and the last, sixth of the right group, at 11 + 50 + 35 + 3.5 = 99.5. The first digit has no
    // bars of its own, so it goes at 6, left of the first guard.
    EXPECT_TRUE(
        svg.contains("<text x=\"6\" y=\"77.5\" font-family=\"monospace\" font-size=\"11\" "
                     "text-anchor=\"middle\">7</text>"));
    EXPECT_TRUE(svg.contains("<text x=\"17.5\" y=\"77.5\""));
    EXPECT_TRUE(
        svg.contains("<text x=\"99.5\" y=\"77.5\" font-family=\"monospace\" font-size=\"11\" "
                     "text-anchor=\"middle\">4</text>"));
}

TEST(BarrasSvg, ViewBoxDoesNotDependOnTheSize) {
    const QString base = ean13_svg("4006381333931", 1, 1);
    for (const auto& f : FORMATOS) {
        const auto t = _tamanos(QString::fromLatin1(f.clave));
        QString svg = ean13_svg("4006381333931", t.barras_ancho_mm, t.barras_alto_mm);
        EXPECT_TRUE(svg.contains("viewBox=\"0 0 113 79\"")) << f.clave;
        // Only the outer size is written in mm, so this replacement leaves the rectangles' own
        // widths and heights alone. After it, the drawings of all formats must be identical text:
        // the printed size scales the picture and never changes its modules.
        svg.replace(QRegularExpression("width=\"[0-9.]+mm\" height=\"[0-9.]+mm\""), "width=\"1mm\" height=\"1mm\"");
        EXPECT_EQ(svg, base) << f.clave;
    }
    EXPECT_TRUE(ean13_svg("4006381333931").contains("width=\"32mm\" height=\"14mm\""));
    EXPECT_TRUE(ean13_svg("4006381333931", 34.5, 10.25).contains("width=\"34.5mm\" height=\"10.25mm\""));
}

TEST(BarrasSvg, InvalidCodeFallsBackToText) {
    struct Caso {
        const char* codigo;
        const char* texto;
        bool apretado;  // longer than the box holds at size 14: squeezed to fit, never cut
    };
    // The length that decides the squeezing is that of the trimmed text before escaping: the case
    // with < and & grows to 25 characters once escaped and is still not squeezed. The limit lies
    // between 11 and 12 characters.
    const Caso casos[] = {
        {"7790001112223", "7790001112223", true},  // import template: check digit should be 4
        {"779000111222", "779000111222", true},    // 12 digits
        {"ABC123", "ABC123", false},
        {"4006381333932", "4006381333932", true},  // wrong check digit
        {"", "SIN CODIGO", false},
        {"   ", "SIN CODIGO", false},
        {" 12<3&\"x\" ", "12&lt;3&amp;&quot;x&quot;", false},  // trimmed and escaped; 7 characters
        {"12345678901", "12345678901", false},                 // 11 still fit
    };
    for (const auto& c : casos) {
        const QString svg = ean13_svg(QString::fromLatin1(c.codigo), 44.0, 13.0);
        // The squeezed text is 96 units wide and centred at 50, so it runs from 2 to 98 in a box
        // of 100. Comparing the whole string also proves that nothing else is drawn for a code
        // that cannot be scanned.
        EXPECT_EQ(svg, QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"44mm\" height=\"13mm\" "
                                      "viewBox=\"0 0 100 30\" preserveAspectRatio=\"xMidYMid meet\">"
                                      "<text x=\"50\" y=\"20\" text-anchor=\"middle\" font-family=\"monospace\" "
                                      "font-size=\"14\"%2>%1</text></svg>")
                           .arg(QString::fromLatin1(c.texto),
                                c.apretado ? " textLength=\"96\" lengthAdjust=\"spacingAndGlyphs\"" : ""))
            << c.codigo;
        EXPECT_FALSE(svg.contains("<rect")) << c.codigo;
    }
    // Blanks around a valid code are trimmed before checking it.
    EXPECT_EQ(contar(ean13_svg(" 7790001112224 \t"), "<rect"), 31);
}

// The ampersand has to be replaced before the others. Done last, it would also catch the ones just
// written, and "<" would end as "&amp;lt;" instead of "&lt;". A line break turns into a blank so
// that words stay apart, while ESC and form feed are dropped without one.
TEST(Escape, FourCharactersAmpersandFirstSingleQuoteKept) {
    struct Caso {
        const char* entrada;
        const char* salida;
    };
    const Caso casos[] = {
        {"A & B", "A &amp; B"},
        {"<b>", "&lt;b&gt;"},
        {"\"Don\" Pepe's", "&quot;Don&quot; Pepe's"},
        {"&lt;", "&amp;lt;"},  // escaped once, not twice
        {"Ñandú ½", "Ñandú ½"},
        {"", ""},
        {"Leche\x1b@ 1L\x0c", "Leche@ 1L"},  // control characters never reach the sheet
        {"dos\nlíneas", "dos líneas"},
    };
    for (const auto& c : casos) EXPECT_EQ(_escape(QString::fromUtf8(c.entrada)), QString::fromUtf8(c.salida));
}

// Dots group thousands and a comma marks the decimals, always two. Rounding comes before grouping,
// so 999999.999 carries into a seventh digit and gets a second dot. Text is read with a decimal
// point only, so "1,5" counts as unreadable, and what is unreadable, null or not finite prints as
// 0,00 instead of failing.
TEST(PrecioEtiqueta, ArgentineGroupingAndDecimals) {
    struct Caso {
        QVariant valor;
        const char* texto;
    };
    const Caso casos[] = {
        {1000.0, "1.000,00"},
        {0.5, "0,50"},
        {1000000.25, "1.000.000,25"},
        {2500, "2.500,00"},
        {999.5, "999,50"},
        {-12.5, "-12,50"},
        {2.675, "2,67"},  // rounded from the stored double
        {999999.999, "1.000.000,00"},
        {QVariant::fromValue<qlonglong>(123456), "123.456,00"},
        {QVariant(), "0,00"},
        {QStringLiteral("1234.5"), "1.234,50"},
        {QStringLiteral("doce"), "0,00"},
        {QStringLiteral("1,5"), "0,00"},
        {std::numeric_limits<double>::quiet_NaN(), "0,00"},
        {std::numeric_limits<double>::infinity(), "0,00"},
    };
    for (const auto& c : casos) EXPECT_EQ(_fmt_precio(c.valor), c.texto) << c.valor.toString().toStdString();
}

TEST(Formatos, UnknownKeyMeansMediana) {
    EXPECT_STREQ(formato_etiqueta("chica").etiqueta, "Chica (4 x 9 = 36 por hoja)");
    EXPECT_STREQ(formato_etiqueta("grande").etiqueta, "Grande (2 x 6 = 12 por hoja)");
    // Keys are compared with case, so "Grande" falls back to mediana just like an empty or unknown
    // key. Both lookups must fall back alike, or the name shown and the sizes printed would belong
    // to different formats.
    for (const char* k : {"mediana", "", "Grande", "enorme"}) {
        EXPECT_STREQ(formato_etiqueta(k).clave, "mediana") << k;
        EXPECT_EQ(_tamanos(k).precio_pt, 22) << k;
    }
    EXPECT_EQ(_tamanos("grande").barras_ancho_mm, 55.0);
    EXPECT_EQ(_tamanos("chica").barras_alto_mm, 10.0);
}

namespace {

// Counts opening tags with exactly this class attribute, so the .etiqueta rules in the style sheet
// do not add to the result.
int etiquetas_en(const QString& html) { return contar(html, "<div class=\"etiqueta\">"); }

// Cuts from the bar's opening tag to the first closing div, adding 6 for the length of "</div>".
// This holds only while the bar contains no nested div; one inside would end the cut too early.
QString barra_superior(const QString& html) {
    const int i = html.indexOf("<div class=\"barra-superior\">");
    return html.mid(i, html.indexOf("</div>", i) - i + 6);
}

}  // namespace

// Fractions are cut, not rounded, so 2.9 gives 2 copies. Text is trimmed and read as a number, and
// zero, negative, null and unreadable quantities still print one label. As 1e12 does not fit in a
// 32-bit int, the limit has to be applied before narrowing the value. The top bar must show the
// number after these corrections, not the one requested.
TEST(HojaHtml, CopiesAreWholeNumbersAndAtLeastOne) {
    struct Caso {
        QVariant cantidad;
        int etiquetas;
    };
    const Caso casos[] = {
        {3, 3},
        {0, 1},
        {-4, 1},
        {QStringLiteral("muchas"), 1},
        {QVariant(), 1},
        {QStringLiteral(" 2 "), 2},
        {2.9, 2},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {1e12, MAX_COPIAS_ETIQUETA},  // a sheet never grows without bound
    };
    for (const auto& c : casos) {
        const QString html = generar_html({articulo("7790001112224", "", "Yerba", 10, c.cantidad)});
        EXPECT_EQ(etiquetas_en(html), c.etiquetas) << c.cantidad.toString().toStdString();
        EXPECT_TRUE(barra_superior(html).contains(QStringLiteral("<b>%1</b> etiqueta(s)").arg(c.etiquetas)));
    }
}

TEST(HojaHtml, LabelsInOrderCopiesTogetherCountedInTheTopBar) {
    const QString html =
        generar_html({articulo("7790001112224", "A1", "Yerba", 2500, 2), articulo("", "", "Pan", 0.5, 1),
                      articulo("4006381333931", "B2", "Azúcar", 1000, 3)},
                     "chica");
    const int yerba = html.indexOf(">Yerba<"), pan = html.indexOf(">Pan<"), azucar = html.indexOf(">Azúcar<");
    EXPECT_LT(yerba, pan);
    EXPECT_LT(pan, azucar);
    EXPECT_EQ(contar(html, ">Yerba<"), 2);
    EXPECT_EQ(contar(html, ">Azúcar<"), 3);
    EXPECT_EQ(etiquetas_en(html), 6);

    EXPECT_EQ(barra_superior(html),
              QString::fromUtf8("<div class=\"barra-superior\"><button type=\"button\" onclick=\"window.print()\">"
                                "Imprimir</button><b>6</b> etiqueta(s) &mdash; formato Chica (4 x 9 = 36 por hoja). "
                                "Verificá en la vista previa que la escala esté al 100% (sin «ajustar a la página»), "
                                "o el código de barras no se va a leer.</div>"));

    // One whole label: description, price with its raised sign, bars, internal code.
    const QString pan_label = QStringLiteral(
                                  "<div class=\"etiqueta\"><div class=\"desc\">Pan</div><div class=\"precio\">"
                                  "<span class=\"moneda\">$</span>0,50</div><div class=\"codigo\">%1</div></div>")
                                  .arg(ean13_svg("", 34.0, 10.0));
    // Pan has neither barcode nor internal code, so its label carries the SIN CODIGO drawing and
    // no internal line at all.
    EXPECT_TRUE(html.contains(pan_label));
    EXPECT_TRUE(html.contains("<span class=\"moneda\">$</span>2.500,00</div>"));
    EXPECT_TRUE(html.contains("</div><div class=\"interno\">Cod. A1</div></div>"));
    // Labels one per line inside the sheet, copies next to each other.
    const int hoja = html.indexOf("<div class=\"hoja\">\n");
    ASSERT_GE(hoja, 0);
    // The 19 is the length of the opening tag with its line break, and the cut stops before the
    // break that precedes the closing div, so splitting gives no empty line at either end. It
    // works only because a label, drawing included, contains no line break: 2 + 1 + 3 copies make
    // 6 lines, with Pan at index 2.
    const QString dentro = html.mid(hoja + 19, html.indexOf("\n</div>\n</body>") - hoja - 19);
    const QStringList lineas = dentro.split('\n');
    ASSERT_EQ(lineas.size(), 6);
    EXPECT_EQ(lineas[2], pan_label);
    EXPECT_EQ(lineas[0], lineas[1]);
    for (const QString& l : lineas) EXPECT_TRUE(l.startsWith("<div class=\"etiqueta\">") && l.endsWith("</div>"));
}

// One format key drives both the style sheet and the size of each drawing. Checking the CSS and
// the bars in the same page catches a format whose label size changed while its bars kept those of
// another.
TEST(HojaHtml, EveryFormatSizesItsLabelsTypeAndBars) {
    struct Caso {
        const char* formato;
        const char* etiqueta;
        const char* desc;
        const char* precio;
        const char* moneda;
        const char* barras;
    };
    const Caso casos[] = {
        {"grande", "width: 90mm; height: 45mm;",
         ".desc { font-size: 12pt; font-weight: bold; line-height: 1.1; height: 9mm;", ".precio { font-size: 30pt;",
         ".precio .moneda { font-size: 14pt; vertical-align: super;", "width=\"55mm\" height=\"16mm\""},
        {"mediana", "width: 60mm; height: 38mm;",
         ".desc { font-size: 9pt; font-weight: bold; line-height: 1.1; height: 7mm;", ".precio { font-size: 22pt;",
         ".precio .moneda { font-size: 11pt; vertical-align: super;", "width=\"44mm\" height=\"13mm\""},
        {"chica", "width: 45mm; height: 30mm;",
         ".desc { font-size: 7pt; font-weight: bold; line-height: 1.1; height: 6mm;", ".precio { font-size: 16pt;",
         ".precio .moneda { font-size: 8pt; vertical-align: super;", "width=\"34mm\" height=\"10mm\""},
    };
    const std::vector<ArticuloEtiqueta> uno{articulo("7790001112224", "", "Yerba", 10)};
    for (const auto& c : casos) {
        const QString html = generar_html(uno, c.formato);
        for (const char* trozo : {c.etiqueta, c.desc, c.precio, c.moneda, c.barras})
            EXPECT_TRUE(html.contains(QString::fromLatin1(trozo))) << c.formato << ": " << trozo;
    }
    // A key that is not one of the three prints exactly like mediana.
    EXPECT_EQ(generar_html(uno, "gigante"), generar_html(uno, "mediana"));
    EXPECT_EQ(generar_html(uno, ""), generar_html(uno));
}

// An empty list still gives a complete page with a count of 0.
TEST(HojaHtml, PageHeadStyleAndPrintRules) {
    const QString html = generar_html({}, "mediana", "$", true, "Góndola <3> & \"más\"");
    EXPECT_TRUE(
        html.startsWith("<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<title>Góndola &lt;3&gt; &amp; &quot;más&quot;</title>\n<style>\n"));
    // The margins and the label sizes together make the promised grid. A4 less 8mm on each side
    // leaves 194 x 281mm; chica needs 4 x (45 + 1) = 184mm across and 9 x (30 + 1) = 279mm down.
    // That leaves 2mm of height, so the body padding and the top bar must disappear in print, and
    // border-box must keep padding and border inside the label's size.
    for (const char* regla :
         {"* { box-sizing: border-box; }",
          "body { margin: 0; padding: 8mm; font-family: Arial, Helvetica, sans-serif; background: #ffffff; "
          "color: #000000; }",
          ".barra-superior { padding: 8px 10px; margin-bottom: 8mm; border: 1px solid #333; background: #f2f2f2; "
          "font-size: 12px; }",
          ".barra-superior button { font-size: 13px; padding: 4px 14px; margin-right: 10px; cursor: pointer; }",
          ".hoja { display: block; }",
          "padding: 2mm; margin: 0 1mm 1mm 0; border: 1px dashed #999; overflow: hidden; text-align: center;",
          "break-inside: avoid;", "line-height: 1; margin-bottom: 1mm; white-space: nowrap; }", "margin-right: 1px; }",
          ".codigo svg { display: block; margin: 0 auto; }",
          ".interno { font-size: 6pt; color: #444; margin-top: 0.5mm; }",
          "@media print {\n  body { padding: 0; }\n  .barra-superior { display: none; }\n"
          "  .etiqueta { border: 1px dashed #cccccc; }\n}",
          "@page { size: A4; margin: 8mm; }"})
        EXPECT_TRUE(html.contains(QString::fromLatin1(regla))) << regla;
    EXPECT_TRUE(html.contains("<b>0</b> etiqueta(s)"));
    EXPECT_TRUE(html.endsWith("</body>\n</html>\n"));
}

// Every text that comes from outside is covered: description, internal code, currency sign and
// barcode. The barcode is escaped by the drawing's text fallback, so the page must pass it on raw;
// escaping it before as well would print "&amp;lt;".
TEST(HojaHtml, TextsAreEscapedOnceAndSingleQuotesKept) {
    const QString html = generar_html(
        {articulo("<svg onload=x>", "A&B\"1'", "Leche \"La Vaquita\" <1L> & Cía. d'Oro", 10)}, "mediana", "U$S<");
    EXPECT_TRUE(html.contains("<div class=\"desc\">Leche &quot;La Vaquita&quot; &lt;1L&gt; &amp; Cía. d'Oro</div>"));
    EXPECT_TRUE(html.contains("<div class=\"interno\">Cod. A&amp;B&quot;1'</div>"));
    EXPECT_TRUE(html.contains("<span class=\"moneda\">U$S&lt;</span>10,00"));
    EXPECT_TRUE(html.contains(">&lt;svg onload=x&gt;</text>"));
    EXPECT_FALSE(html.contains("<svg onload"));
}

// The line needs both the option and a code. Looking for "Cod. " as well as the div catches a
// label text left on its own when the code is empty.
TEST(HojaHtml, InternalCodeLineOnlyWhenAskedAndPresent) {
    struct Caso {
        const char* codigo;
        bool mostrar;
        bool linea;
    };
    const Caso casos[] = {{"A1", true, true}, {"A1", false, false}, {"", true, false}, {"", false, false}};
    for (const auto& c : casos) {
        const QString html = generar_html({articulo("7790001112224", QString::fromLatin1(c.codigo), "Yerba", 10)},
                                          "mediana", "$", c.mostrar);
        EXPECT_EQ(html.contains("<div class=\"interno\">"), c.linea) << c.codigo << c.mostrar;
        EXPECT_EQ(html.contains("Cod. "), c.linea) << c.codigo << c.mostrar;
    }
}

TEST(GuardarHtml, CreatesTheFolderAndReplacesTheFileWhole) {
    TiendaTemporal tienda;
    const QString ruta = QDir(tienda.paths().etiquetas_dir).filePath("sub/etiquetas.html");
    EXPECT_EQ(guardar_html({articulo("7790001112224", "A1", "Café ñandú", 2500, 2)}, ruta, "grande"), ruta);
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The same QFile is opened again below, and open fails on a file that is already open. Closing
    // it also leaves no handle on the sheet while it is being replaced.
    f.close();
    // The page declares its charset in a meta tag, so the file is plain UTF-8 with no byte order
    // mark in front.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes, generar_html({articulo("7790001112224", "A1", "Café ñandú", 2500, 2)}, "grande").toUtf8());

    // The second sheet is shorter, one label instead of two. If the file were overwritten in place
    // without being cut, the end of the first one would remain and "ñandú" would still be found.
    guardar_html({articulo("", "", "Pan", 1)}, ruta, "chica", "$", false);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString segunda = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(segunda.contains(">Pan<"));
    EXPECT_FALSE(segunda.contains("ñandú"));
    // Nothing left behind but the sheet.
    EXPECT_EQ(QDir(QFileInfo(ruta).path()).entryList(QDir::Files), QStringList{"etiquetas.html"});
}

TEST(GuardarHtml, FileSystemFailureThrows) {
    TiendaTemporal tienda;
    // Puts a plain file under the name the folder needs, so the folder cannot be created. This
    // makes the save fail without depending on permissions.
    tienda.escribir("etiquetas", "no soy una carpeta");
    const QString ruta = QDir(tienda.dir()).filePath("etiquetas/etiquetas.html");
    EXPECT_THROW(guardar_html({articulo("", "", "Pan", 1)}, ruta), std::runtime_error);
}

// The two failures are treated differently: a file that does not exist is reported to the caller
// before the system is asked to open anything, whereas a failure to open an existing one must not
// escape, since the sheet is already saved.
TEST(AbrirArchivo, MissingFileFailsAndBrowserFailureIsOnlyLogged) {
    TiendaTemporal tienda;
    FakeOsServices os;
    const QString ruta = QDir(tienda.dir()).filePath("etiquetas.html");
    try {
        abrir_archivo(ruta, os);
        ADD_FAILURE() << "abrió un archivo que no existe";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "No existe el archivo: " + ruta);
    }
    EXPECT_TRUE(os.abiertos.isEmpty());

    guardar_html({}, ruta);
    abrir_archivo(ruta, os);
    EXPECT_EQ(os.abiertos, QStringList{ruta});
    os.abrir_falla = true;
    EXPECT_NO_THROW(abrir_archivo(ruta, os));
    // The fake records the path even when told to fail, so a count of 2 proves that the second
    // call did reach the system and its failure was swallowed.
    EXPECT_EQ(os.abiertos.size(), 2);
}

struct LeerArticulos : ::testing::Test {
    TiendaTemporal tienda;
    // Members are initialised in the order they are declared, so the reference must stay after
    // tienda; placed before it, it would be taken from an object not yet constructed. The
    // framework builds a new fixture for each test, so rows do not carry over between them.
    Db& db = tienda.db();
};

TEST_F(LeerArticulos, ThoseIdsByDescriptionWithNullsReplaced) {
    const int yerba = tienda.agregar_articulo("7790001112224", "A1", "Yerba", 2500, 5);
    const int azucar = tienda.agregar_articulo("4006381333931", "B2", "Azúcar", 999.5, 5);
    const int otro = tienda.agregar_articulo("5901234123457", "C3", "Aceite", 10, 5);
    escribir_sql(
        db,
        "INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario) VALUES (NULL, NULL, 'Pan', 0)");
    // Has to be read before any other insert, because the connection remembers only the last id.
    const int pan = static_cast<int>(db.last_insert_id());

    // The ids are given in an order that is not the expected one, so the result cannot simply
    // follow the request. Aceite is in the table but not asked for; if it slipped in, it would
    // sort first and move every index below.
    const auto filas = obtener_articulos(db, {yerba, pan, azucar, 9999, yerba});
    ASSERT_EQ(filas.size(), 3u);  // the unknown id is skipped, the repeated one read once
    EXPECT_EQ(filas[0].descripcion, "Azúcar");
    EXPECT_EQ(filas[1].descripcion, "Pan");
    EXPECT_EQ(filas[2].descripcion, "Yerba");
    EXPECT_EQ(filas[1].id, pan);
    EXPECT_TRUE(filas[1].codigo_barras.isEmpty());
    EXPECT_TRUE(filas[1].codigo.isEmpty());
    EXPECT_EQ(filas[2].codigo_barras, "7790001112224");
    EXPECT_EQ(filas[2].codigo, "A1");
    EXPECT_EQ(filas[0].precio_unitario, 999.5);
    for (const auto& f : filas) EXPECT_EQ(f.cantidad, QVariant(1));
    // The read must leave no transaction open on the connection, or the caller's next one would
    // begin inside it.
    EXPECT_FALSE(db.en_transaccion());
    (void)otro;

    EXPECT_TRUE(obtener_articulos(db, {}).empty());
}

TEST_F(LeerArticulos, LargeSelectionStillOrderedByDescription) {
    // More ids than one statement binds: read in slices, one order for all.
    std::vector<long long> ids;
    // A single transaction covers the whole load, so there is one commit instead of 12000.
    Transaccion carga(db);
    // 7919 shares no factor with 12000, so the product modulo 12000 visits each number once, in
    // scrambled order: 0, 7919, 3838 and so on. Descriptions are thus unique and unrelated to the
    // ids, and a result sorted only within each slice would fail. Padding to five digits makes
    // text order match numeric order.
    for (int i = 0; i < 12000; ++i) {
        db.exec("INSERT INTO articulos (codigo, descripcion, precio_unitario) VALUES (?, ?, 1)",
                {QStringLiteral("C%1").arg(i), QStringLiteral("Art %1").arg((i * 7919) % 12000, 5, 10, QChar('0'))});
        ids.push_back(db.last_insert_id());
    }
    carga.commit();
    escribir_sql(db, "INSERT INTO articulos (codigo, descripcion) VALUES ('Z', 'Ñoquis')");  // beyond ASCII sorts last
    ids.push_back(db.last_insert_id());
    const auto filas = obtener_articulos(db, ids);
    ASSERT_EQ(filas.size(), 12001u);
    // The strict comparison rules out repeated rows as well as wrong order. The loop stops before
    // the last row, which is checked by name below, and ASSERT ends at the first bad pair instead
    // of reporting thousands.
    for (size_t i = 1; i + 1 < filas.size(); ++i) ASSERT_LT(filas[i - 1].descripcion, filas[i].descripcion) << i;
    EXPECT_EQ(filas.back().descripcion, "Ñoquis");
}
