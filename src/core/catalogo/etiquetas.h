#pragma once
// Shelf labels: the EAN-13 check digit, the bars drawn as SVG, and the printable
// HTML sheet that the browser prints. No window code here.

#include <QString>
#include <QVariant>

#include <array>
#include <vector>

namespace pos {

class Db;
class OsServices;

// One article to print. Missing texts are empty, a missing price is 0.0.
struct ArticuloEtiqueta {
    long long id = 0;
    QString codigo_barras;
    QString codigo;
    QString descripcion;
    double precio_unitario = 0.0;
    // Copies to print: read as a whole number; anything that is not a number prints one.
    QVariant cantidad = 1;
};

// Most copies of one article on a sheet; the label window asks for 0 to this.
inline constexpr int MAX_COPIAS_ETIQUETA = 200;

struct FormatoEtiqueta {
    const char* clave;
    const char* etiqueta;  // as the user sees it
    double ancho_mm;
    double alto_mm;
};

// In the order the label window lists them.
inline constexpr std::array<FormatoEtiqueta, 3> FORMATOS{{
    {"grande", "Grande (2 x 6 = 12 por hoja)", 90.0, 45.0},
    {"mediana", "Mediana (3 x 7 = 21 por hoja)", 60.0, 38.0},
    {"chica", "Chica (4 x 9 = 36 por hoja)", 45.0, 30.0},
}};
inline constexpr const char* FORMATO_POR_DEFECTO = "mediana";

// The format of that key; any other key gives the default one.
const FormatoEtiqueta& formato_etiqueta(const QString& clave);

// Type sizes of a format (points) and its boxes (millimetres).
struct TamanosEtiqueta {
    double desc_pt;
    double precio_pt;
    double moneda_pt;
    double desc_alto_mm;
    double barras_ancho_mm;
    double barras_alto_mm;
};
// Any key other than "grande" and "chica" gets the "mediana" sizes.
TamanosEtiqueta _tamanos(const QString& formato);

// EAN-13 symbol: digit encodings (sets L, G, R), the parity of the six left digits
// chosen by the first digit, the guards. "1" is a bar module, "0" a space.
inline constexpr std::array<const char*, 10> EAN_L{"0001101", "0011001", "0010011", "0111101", "0100011",
                                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
inline constexpr std::array<const char*, 10> EAN_G{"0100111", "0110011", "0011011", "0100001", "0011101",
                                                   "0111001", "0000101", "0010001", "0001001", "0010111"};
inline constexpr std::array<const char*, 10> EAN_R{"1110010", "1100110", "1101100", "1000010", "1011100",
                                                   "1001110", "1010000", "1000100", "1001000", "1110100"};
inline constexpr std::array<const char*, 10> EAN_PARIDAD{"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                         "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
inline constexpr const char* EAN_GUARDA_LATERAL = "101";
inline constexpr const char* EAN_GUARDA_CENTRAL = "01010";
inline constexpr int EAN_MODULOS = 95;

// Check digit of 12 digits (0-9) as one character. Anything else throws
// std::invalid_argument "Se esperaban 12 dígitos numéricos".
QString calcular_digito_ean13(const QString& doce_digitos);
// Exactly 13 digits whose last one is the check digit of the first 12.
bool es_ean13_valido(const QString& codigo);
// The 95 modules of a valid code; throws std::invalid_argument for any other text.
QString _patron_ean13(const QString& codigo);

// Text made safe inside HTML: & < > and the double quote escaped, the single quote left.
QString _escape(const QString& texto);

// The barcode as SVG markup sized in millimetres. A code that is not a valid EAN-13
// (after trimming) is drawn as plain text, "SIN CODIGO" when empty: readable, not scannable.
QString ean13_svg(const QString& codigo, double ancho_mm = 32.0, double alto_mm = 14.0);

// Price on a label: "1.234,50". Anything that is not a finite number prints as 0,00.
QString _fmt_precio(const QVariant& valor);

// The whole label sheet as one HTML page, records in the order given.
QString generar_html(const std::vector<ArticuloEtiqueta>& articulos,
                     const QString& formato = QString::fromLatin1(FORMATO_POR_DEFECTO),
                     const QString& moneda = QStringLiteral("$"), bool mostrar_codigo_interno = true,
                     const QString& titulo = QStringLiteral("Etiquetas"));

// Writes the sheet to `path` (UTF-8, no byte-order mark), creating its folder, replacing
// any earlier file through a temporary name. Returns the path; throws on a file-system failure.
QString guardar_html(const std::vector<ArticuloEtiqueta>& articulos, const QString& path,
                     const QString& formato = QString::fromLatin1(FORMATO_POR_DEFECTO),
                     const QString& moneda = QStringLiteral("$"), bool mostrar_codigo_interno = true);

// Opens the sheet in the default browser. A missing file throws std::runtime_error
// "No existe el archivo: {path}"; a browser that does not start is logged and gives false.
bool abrir_archivo(const QString& path, OsServices& os);

// Label records of those articles, ordered by description, one copy each.
// Reads only; ids that name no article are skipped.
std::vector<ArticuloEtiqueta> obtener_articulos(Db& conn, const std::vector<long long>& ids);

}  // namespace pos
