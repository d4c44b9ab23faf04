#pragma once
// Every change of an article's stock is a movement: what changed it (a sale, a credit note, a
// purchase, an edit, an import, an adjustment, a count), how much, and the stock it left.
//
// The database writes the movement itself, in the same statement as the change (a trigger on
// the stock, on either engine), so no path can change the stock without its history. What the
// trigger cannot know, the cause and the voucher, a unit of work states first with CausaDeStock;
// a change made without one is recorded as "sin_causa", which the tests never allow.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pos {

class Db;

namespace causa_stock {
inline constexpr const char* SALDO_INICIAL = "saldo_inicial";  // what a shop had when the history began
inline constexpr const char* VENTA = "venta";
inline constexpr const char* SIN_STOCK = "sin_stock";  // a sale of more than there was: the stock back to 0
inline constexpr const char* NOTA_CREDITO = "nota_credito";
inline constexpr const char* COMPRA = "compra";
inline constexpr const char* EDICION = "edicion";
inline constexpr const char* IMPORTACION = "importacion";
inline constexpr const char* AJUSTE = "ajuste";
inline constexpr const char* RECUENTO = "recuento";
inline constexpr const char* SIN_CAUSA = "sin_causa";  // a change nobody explained: a fault
}  // namespace causa_stock

// The words a person reads for each cause ("Venta", "Nota de crédito", …).
QString nombre_causa_stock(const QString& causa);

// What the stock changes of a unit of work come from.
struct OrigenStock {
    QString causa;
    std::optional<int> venta_id;   // the sale or credit note
    std::optional<int> compra_id;  // the purchase
    QString motivo;                // an adjustment's reason, a voucher's number
};

// While it lives (inside a unit of work), the stock changes of this connection are recorded
// with `origen` and the connection's actor (Db::actor). It must end before its unit commits
// (an inner block, or an optional reset before the commit). Not nested: the innermost wins
// until it ends, then none.
class CausaDeStock {
public:
    CausaDeStock(Db& db, const OrigenStock& origen);
    ~CausaDeStock();
    CausaDeStock(const CausaDeStock&) = delete;
    CausaDeStock& operator=(const CausaDeStock&) = delete;

private:
    Db& db_;
};

// A sale, inside its unit's CausaDeStock (venta): the quantity leaves; when there was less than
// that, the stock stays at 0 and a movement of its own (sin_stock) says how much was missing,
// so the history adds up.
void descontar_por_venta(Db& db, int articulo_id, double cantidad, int venta_id);
// Adds `cantidad` (negative takes away) to a stock that is kept; inside the caller's unit of
// work and its CausaDeStock.
void sumar_stock(Db& db, int articulo_id, double cantidad);

// Artículos → "Ajuste de stock": the reasons a shop gives ("Otro" needs its own words).
const QStringList& motivos_de_ajuste();
// Adds (positive) or removes (negative) `cantidad` of an article with its reason, as one unit
// of work with its movement and its line in the audit trail; returns the stock it left. Refused
// (Rechazo) for a quantity of 0, an article that is gone or keeps no stock, or an empty reason.
double ajustar_stock(Db& db, int articulo_id, double cantidad, const QString& motivo);

struct MovimientoStock {
    long long id = 0;
    QString fecha;
    QString causa;
    double cantidad = 0;
    double stock_resultante = 0;
    QString cajero;
    QString terminal;
    std::optional<int> venta_id;
    std::optional<int> compra_id;
    QString motivo;
};

// An article's history, oldest first, between two days (both included) and of one cause
// (empty: every cause).
std::vector<MovimientoStock> historial_stock(Db& db, int articulo_id, const QDate& desde, const QDate& hasta,
                                             const QString& causa = {});
// The stock the article had when `dia` began (the one its last earlier movement left; 0 before
// its first).
double stock_al_comenzar(Db& db, int articulo_id, const QDate& dia);
// Every cause, in the order a person picks them from a list.
QStringList causas_de_stock();

}  // namespace pos
