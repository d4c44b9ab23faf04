#pragma once
// The articles table: its rows as the counter reads them, and every statement on it.

#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pos {

class Db;

// An article as read for selling.
struct ArticuloVenta {
    int id = 0;
    QString codigo;
    QString descripcion;
    double precio_unitario = 0.0;  // list 1
    std::optional<double> stock;
    double precio_costo = 0.0;
    double precio_lista2 = 0.0;
    double precio_lista3 = 0.0;
    // What the promotions by department or by supplier look at.
    std::optional<int> departamento_id{};
    std::optional<int> proveedor_id{};
};

// An article row of the selling columns (id, codigo, descripcion, precio_unitario, stock,
// precio_costo, precio_lista2, precio_lista3, departamento_id, proveedor_id), nulls read as 0
// (the last two as none).
ArticuloVenta articulo_desde_fila(const QVariantList& fila);
// Exact match on barcode or internal code; nullopt when none.
std::optional<ArticuloVenta> buscar_articulo_por_codigo(Db& db, const QString& codigo);
// The article a scale sticker names: internal code equal to the PLU as printed
// ("00123"), else to the PLU without its leading zeros ("123"); nullopt when none.
std::optional<ArticuloVenta> buscar_articulo_por_plu(Db& db, const QString& plu);
// Every article, in the order the database returns them (search window).
std::vector<ArticuloVenta> cargar_articulos(Db& db);
// One department's articles by description (department window).
std::vector<ArticuloVenta> cargar_articulos_departamento(Db& db, int departamento_id);
// The article's stock now; nullopt when it has none or no longer exists.
std::optional<double> stock_articulo(Db& db, int articulo_id);

// In-memory filter of the lookup windows: rows whose lower-case code or
// description contains `filtro` in lower case. Accents count; the filter is
// used as given (the caller decides whether to trim it).
std::vector<const ArticuloVenta*> filtrar_articulos(const std::vector<ArticuloVenta>& articulos, const QString& filtro);

// The same filter for a window that filters at every keystroke: the code and description
// are folded once, and while the text only grows the previous matches are narrowed
// instead of the whole list read again. The articles must outlive it, unchanged.
class FiltroArticulos {
public:
    explicit FiltroArticulos(const std::vector<ArticuloVenta>& articulos);
    std::vector<const ArticuloVenta*> filtrar(const QString& filtro);

private:
    const std::vector<ArticuloVenta>& articulos_;
    // Every article's folded code, a line break, folded description and a line break, in
    // UTF-8 one after the other: a search runs through one buffer (memmem) instead of a
    // hundred thousand strings, and a match of whole UTF-8 characters never spans two fields.
    std::string claves_;
    std::vector<size_t> inicios_;  // where each article's key starts; one more for the end
    std::string ultimo_;           // folded text of the previous call, in UTF-8
    std::vector<int> coinciden_;   // its matches, by position
};

// ---------------------------------------------------------------- the catalogue (back office)

// One row of the article manager's list.
struct ArticuloLista {
    int id = 0;
    QString codigo_barras;
    QString codigo;
    QString descripcion;
    QString departamento;  // empty: the article has no department
    std::optional<int> departamento_id;
    double precio_unitario = 0.0;
    double stock = 0.0;
    double stock_minimo = 0.0;
    // Drawn as low stock: stock at or under its minimum (0 of 0 included).
    bool stock_bajo() const { return stock <= stock_minimo; }
};

// Every article by description in byte order (capitals, then small letters, then
// accented letters). A non-empty `busqueda` keeps the rows whose barcode, internal
// code or description is LIKE "%busqueda%": ASCII letters fold case, accented ones
// do not, and "%" or "_" typed by the user work as wildcards.
std::vector<ArticuloLista> listar_articulos(Db& db, const QString& busqueda = {});

// The database's LIKE, reproduced: `patron` against `texto` with "%" for any run of
// characters, "_" for exactly one, ASCII letters matched without case and every other
// character exactly. A null text never matches, as NULL LIKE anything is not true.
bool coincide_like(const QString& texto, const QString& patron);

// The manager's list between keystrokes. The catalogue is read once and read again only
// when the database changed since (a commit of another till, or a write on this
// connection); every keystroke filters it with LIKE "%busqueda%" on barcode, internal
// code and description, so the result is the query's, at a fraction of its cost.
class ListaArticulos {
public:
    std::vector<ArticuloLista> buscar(Db& db, const QString& busqueda);
    // Forces the next search to read the catalogue again.
    void invalidar() { version_.reset(); }

private:
    std::vector<ArticuloLista> todas_;
    std::optional<std::pair<long long, long long>> version_;
};

// An article as the form edits it.
struct Articulo {
    std::optional<int> id;  // absent: not stored yet
    QString codigo_barras;
    QString codigo;
    QString descripcion;
    double precio_costo = 0.0;
    double precio_unitario = 0.0;
    double precio_lista2 = 0.0;
    double precio_lista3 = 0.0;
    double stock = 0.0;
    double stock_minimo = 0.0;
    std::optional<int> departamento_id;
    std::optional<int> proveedor_id;
    QString fecha_vencimiento;  // empty: does not expire
    double iva = 21.0;          // VAT rate in percent, one of fiscal::alicuotas()
    // Names read with the row, for the form's choosers; empty when none.
    QString departamento;
    QString proveedor;
};

// The article with its department's and supplier's names; nullopt when no such id.
std::optional<Articulo> obtener_articulo(Db& db, int id);

// Inserts (no id) or updates (id) the article in one unit of work; returns its id.
// A department deleted meanwhile leaves the article without department. A repeated
// barcode or internal code throws a DbError that es_integridad().
int guardar_articulo(Db& db, const Articulo& articulo);

// Deletes the article. One that a sale line or a purchase line still refers to is
// refused with a Rechazo ("No se puede eliminar") and stays as it was.
void eliminar_articulo(Db& db, int id);

// Whether another article (all of them when `excepto` is absent) has this barcode.
bool codigo_barras_en_uso(Db& db, const QString& codigo_barras, std::optional<int> excepto = std::nullopt);

// A shop-internal EAN-13 code nobody else has right now: 779, nine random digits and
// the check digit, drawn again while taken. `digito` returns 0..9 (a seeded generator
// in tests); without it a uniform pseudo-random one is used. Throws Rechazo if no free
// code turns up after many draws, which only a catalogue full of 779 codes can cause.
QString generar_ean13(Db& db, std::optional<int> excepto = std::nullopt, const std::function<int()>& digito = {});

// Multiplies the sale price (list 1 only) by `factor`, rounded by the database to
// 2 decimals, for every article or one department's; one unit of work, committed.
// Returns the number of changed rows. When any price in scope would leave the range a
// sale price may take (a reduction down to $ 0.00, an increase past PRECIO_MAXIMO) the
// change is refused whole with a Rechazo and no price moves.
int actualizar_precios_masivo(Db& db, double factor, std::optional<int> departamento_id = std::nullopt);

// ---------------------------------------------------------------- the form's rules

// The fields of the article form, in the order the form shows and checks them.
enum class CampoArticulo {
    codigo_barras,
    codigo,
    descripcion,
    precio_costo,
    precio_unitario,
    precio_lista2,
    precio_lista3,
    stock,
    stock_minimo,
    fecha_vencimiento,
};

// What the user typed (the form trims nothing; the checks do).
struct TextosArticulo {
    QString codigo_barras, codigo, descripcion;
    QString precio_costo, precio_unitario, precio_lista2, precio_lista3;
    QString stock, stock_minimo;
    QString fecha_vencimiento;
};

struct FaltaArticulo {
    CampoArticulo campo;
    QString texto;  // the message, as the box shows it
};

// The first fault in the form's order, or the article the texts describe (ids and
// names left empty for the caller). Costs and list prices left empty count as 0;
// sale price, stock and minimum stock are required.
struct LecturaArticulo {
    std::optional<FaltaArticulo> falta;
    Articulo articulo;
};
LecturaArticulo leer_articulo(const TextosArticulo& textos);

// The numbers of an article and the range each may take, wherever they come from (the
// form, a supplier's CSV): a sale price the counter can charge (at least one cent, at most
// PRECIO_MAXIMO), list prices 0 (uses the sale price) or such a price, a cost from 0 to
// PRECIO_MAXIMO, stock and minimum stock 0 or from a gram (0.001) up to NUMERO_MAXIMO.
enum class NumeroArticulo { precio_costo, precio_unitario, precio_lista2, precio_lista3, stock, stock_minimo };
bool numero_articulo_en_rango(NumeroArticulo numero, double valor);
// The range as a phrase for a message: "entre 0.01 y 1000000000".
QString rango_numero_articulo(NumeroArticulo numero);

// Expiry typed as YYYY-MM-DD: three groups of 4, 2 and 2 ASCII digits, month 1..12,
// day 1..31 (the month's own length is not checked). Empty is valid (no expiry).
bool es_fecha_vencimiento_valida(const QString& texto);

// ---- buying: what purchase entry reads and writes on an article

// An article as purchase entry shows it: its cost and first-list sale price (absent as 0).
struct ArticuloCompra {
    int id = 0;
    QString codigo;
    QString descripcion;
    double precio_costo = 0.0;
    double precio_unitario = 0.0;
};
// Up to `limite` articles whose code, description or barcode contains the trimmed text,
// by description; none for an empty text.
std::vector<ArticuloCompra> buscar_articulos_compra(Db& db, const QString& texto, int limite = 20);
// The article whose barcode equals the text (a scan), else the one whose description or
// internal code does (the first one the database returns when several do); nullopt when none.
std::optional<ArticuloCompra> articulo_por_descripcion_o_codigo(Db& db, const QString& texto);
std::optional<ArticuloCompra> articulo_compra(Db& db, int articulo_id);
// Adds a purchase's quantity to the stock and makes its cost the article's cost,
// inside the caller's unit of work.
void ingresar_mercaderia(Db& db, int articulo_id, double cantidad, double precio_costo);
// Sets the first-list sale price, inside the caller's unit of work.
void fijar_precio_venta(Db& db, int articulo_id, double precio);

}  // namespace pos

namespace pos {
// Leaves the department's articles without department, inside the caller's unit of work.
void quitar_departamento_de_articulos(Db& db, int departamento_id);
}  // namespace pos
