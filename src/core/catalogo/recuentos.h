#pragma once
// Artículos → "Recuento de inventario": counting the goods with the scanner.
//
// A count covers every article that keeps stock, a department's or a supplier's. It lives in
// the database from the moment it is opened, so several tills count it at once (the shelves
// split between people) and it can be left and continued another day. Each scan is a short
// unit of work of its own that adds to the article's line.
//
// What an article should have is the stock at the moment its count began (its first scan):
// a sale made after that is not in the difference, and applying the count adds the difference
// to the stock of that moment, so the sales made while counting stay. (A sale of a unit that
// was not counted yet, between two scans of the same article, counts as missing: the program
// cannot know from which part of the shelf it came.)
//
// Applying the count writes, in one unit of work, one "recuento" movement per article whose
// count differs, and treats the articles nobody counted as the shop chooses: left as they are,
// or set to 0 (then they are lines of the count too, so its report shows them).

#include <QString>

#include <optional>
#include <vector>

namespace pos {

class Db;

enum class AlcanceRecuento { todos, departamento, proveedor };
enum class EstadoRecuento { abierto, aplicado, descartado };
// What applying does with the articles of the count that nobody counted.
enum class SinContar { dejar, a_cero };

struct Recuento {
    int id = 0;
    AlcanceRecuento alcance = AlcanceRecuento::todos;
    std::optional<int> filtro_id;  // the department or supplier
    QString descripcion;           // "Todos los artículos", "Departamento Lácteos", …
    EstadoRecuento estado = EstadoRecuento::abierto;
    QString abierto_en;
    QString abierto_por;
    QString cerrado_en;
    QString cerrado_por;
    long long escaneos = 0;  // scans and corrections so far, from every till
};

struct LineaRecuento {
    int articulo_id = 0;
    QString codigo;
    QString descripcion;
    double contado = 0;
    double esperado = 0;      // the stock when its count began
    double costo = 0;         // the article's cost now; once applied, the cost it was applied at
    bool sin_contar = false;  // nobody counted it: set to 0 when the count was applied
    long long orden = 0;      // the count's scan that last changed it (Recuento::escaneos then)
    double diferencia() const;
    double valor() const { return diferencia() * costo; }
};

// The count's totals: the differences valued at cost, and what is left to count.
struct ResumenRecuento {
    int contados = 0;
    int con_diferencia = 0;
    double valor_faltante = 0;  // negative differences, at cost (a positive amount)
    double valor_sobrante = 0;
    int sin_contar = 0;           // articles of the count with stock that nobody counted yet
    double valor_sin_contar = 0;  // their stock at cost: what setting them to 0 would write off
};

// "Todos los artículos", "Departamento …", "Proveedor …"; "Abierto", "Aplicado", "Descartado".
QString nombre_estado(EstadoRecuento estado);

// Opens a count of the articles the scope names (filtro_id: the department or supplier) and
// returns its id; one line of the audit trail. Refused (Rechazo) when the department or
// supplier is gone, or when another count of the same scope is still open.
int abrir_recuento(Db& db, AlcanceRecuento alcance, std::optional<int> filtro_id = std::nullopt);
std::optional<Recuento> recuento(Db& db, int id);
// The counts, newest first; only the open ones, or every one.
std::vector<Recuento> recuentos(Db& db, bool solo_abiertos);

// Adds `cantidad` (negative takes back a wrong scan) to the article's count and returns its
// line. Refused (Rechazo) when the count is no longer open, the article is outside its scope
// or keeps no stock, or the count would go below 0.
LineaRecuento contar(Db& db, int recuento_id, int articulo_id, double cantidad);
// Sets the article's count to `cantidad` (a correction); the same refusals.
LineaRecuento fijar_conteo(Db& db, int recuento_id, int articulo_id, double cantidad);
// The counted lines, the last counted first (and, once applied with "set to 0", the articles
// nobody counted).
std::vector<LineaRecuento> lineas_recuento(Db& db, int recuento_id);
ResumenRecuento resumen_recuento(Db& db, int recuento_id);

// Applies an open count: the difference of every counted article is added to its stock (one
// "recuento" movement each) and the articles nobody counted are left or set to 0; the costs
// are kept with the lines for the report; one line of the audit trail. One unit of work.
// Refused (Rechazo) when the count is not open (another till applied or discarded it).
ResumenRecuento aplicar_recuento(Db& db, int recuento_id, SinContar sin_contar);
// Discards an open count without touching the stock; one line of the audit trail.
void descartar_recuento(Db& db, int recuento_id);

// The count as an 80-column page for the office printer: its lines with their differences
// and the totals.
QString texto_recuento(const Recuento& recuento, const std::vector<LineaRecuento>& lineas,
                       const ResumenRecuento& resumen);

}  // namespace pos
