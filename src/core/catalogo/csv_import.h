#pragma once
// Loading and refreshing the catalogue from a spreadsheet saved as CSV.
//
// The file is ";"-separated UTF-8 text whose first record names the columns.
// Each following record is one article, matched on its barcode: an existing
// barcode updates that article, a new one inserts it. An update writes only what the
// row gives: an optional column the file lacks, or a blank cell, keeps the article's
// value; an insert gives it the column's default. Departments and
// suppliers named in the file are found by name or created. A bad row is
// reported with its record number and reason and does not stop the others.
//
// The whole file is read and every row checked before the first write. The rows are then
// written in short units of work, each committed after about MS_POR_TRAMO_IMPORTACION, so
// that other tills' sales go in between; a unit that fails (a lost connection, a full disk)
// leaves the units before it written, and the summary names the line where it stopped.
// Importing the same file again completes it: a row that is already there changes nothing.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pos {

class Db;

// Columns of the template file, in order.
inline constexpr std::array<const char*, 13> PLANTILLA_COLUMNAS = {
    "codigo_barras", "codigo",        "descripcion",       "precio_unitario", "precio_costo", "stock", "stock_minimo",
    "precio_lista2", "precio_lista3", "fecha_vencimiento", "departamento",    "proveedor",    "iva"};

// Outcome of one import.
struct ResultadoImport {
    int insertados = 0;
    int actualizados = 0;
    int deptos_creados = 0;
    int provs_creados = 0;
    // (record number, reason), one per rejected row, in file order.
    std::vector<std::pair<int, QString>> errores;
    // Where a failure of the database stopped the import: the rows above this line are
    // written (and counted above), this one and those below are not.
    std::optional<int> interrumpida_en;
    QString motivo_interrupcion;

    bool interrumpida() const { return interrumpida_en.has_value(); }
    int total_procesados() const { return insertados + actualizados; }
    // Summary for a monospace text area: counts, then the detail of every error.
    QString resumen_texto() const;
};

// The file cannot be imported at all (empty, header without the required
// columns, a quote that never closes). what() is the Spanish message, UTF-8.
// Thrown before anything is written.
class ErrorImportCsv : public std::runtime_error {
public:
    explicit ErrorImportCsv(const QString& mensaje) : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}
    const QString& mensaje() const { return mensaje_; }

private:
    QString mensaje_;
};

// The file could not be read, or is not UTF-8.
class ErrorLecturaCsv : public std::runtime_error {
public:
    enum class Tipo { Lectura, Codificacion };
    ErrorLecturaCsv(Tipo tipo, const QString& detalle)
        : std::runtime_error(detalle.toStdString()), tipo_(tipo), detalle_(detalle) {}
    Tipo tipo() const { return tipo_; }
    // The system's error text for a read failure.
    const QString& detalle() const { return detalle_; }

private:
    Tipo tipo_;
    QString detalle_;
};

// Title and text the shop sees when the file is not UTF-8.
inline constexpr const char* TITULO_CODIFICACION_INVALIDA = "Codificación no válida";
inline constexpr const char* TEXTO_CODIFICACION_INVALIDA =
    "El archivo no está en UTF-8. Guardalo desde Excel como «CSV UTF-8 (delimitado por comas)» y volvé a intentar.";

// How long one unit of work of an import writes before it commits and lets other tills in.
inline constexpr int MS_POR_TRAMO_IMPORTACION = 50;

// Imports the decoded file text through the connection, in short units of work that this
// function begins (immediate) and commits. Throws ErrorImportCsv before touching the
// database for a structural problem. A failure of the database (a department or supplier
// that cannot be resolved, a lost transaction) rolls back the unit it happened in and stops
// the import there: the result says where and why. Row faults are collected in the result.
ResultadoImport importar_csv_texto(Db& conn, const QString& texto);
// The same from the file's UTF-8 bytes as leer_archivo_csv_utf8 gives them (a leading
// byte-order mark is skipped): a large file is not decoded to text and back. The bytes are
// parsed where they lie; given with std::move, they are not copied either.
// `ms_por_tramo` is the length of each unit of work (0 writes one row per unit).
ResultadoImport importar_csv_utf8(Db& conn, QByteArray utf8, int ms_por_tramo = MS_POR_TRAMO_IMPORTACION);

// Whole file bytes to text: strict UTF-8 (overlong forms, surrogates and
// truncated sequences are refused), a leading byte-order mark dropped, line
// breaks left as they are. nullopt when the bytes are not UTF-8.
std::optional<QString> decodificar_csv(const QByteArray& bytes);

// The largest file imported (the whole file is held in memory while it is checked and
// written). A larger list is refused before anything is read (split it in parts).
inline constexpr qint64 TAMANO_MAXIMO_CSV = 16LL << 20;

// Reads the whole file as decodificar_csv does. Throws ErrorLecturaCsv (also for a file
// larger than TAMANO_MAXIMO_CSV, with the reason in detalle()).
QString leer_archivo_csv(const QString& ruta);
// The same check, giving the file's bytes without the byte-order mark, for importar_csv_utf8.
QByteArray leer_archivo_csv_utf8(const QString& ruta);

// Header and one example row, ";"-separated, each ended by a line feed.
QString generar_plantilla_csv();
// Writes the template as UTF-8 with a byte-order mark. Throws std::runtime_error
// with the system's error text.
void guardar_plantilla_csv(const QString& ruta);

// Building blocks, exposed for the tests.

// Records of the text as the importer reads them (no header handling).
// Throws ErrorImportCsv on a quote that never closes.
std::vector<QStringList> _parsear_csv(const QString& texto);
// Header cell to its comparable name: "Código de Barras" -> "codigo_de_barras".
QString _normalizar_encabezado(const QString& celda);

}  // namespace pos
