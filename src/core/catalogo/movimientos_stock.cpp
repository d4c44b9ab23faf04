/*
 * Changes the stock of articles under a declared cause and reads back their history. The cause,
 * its details and the current actor are placed in the database before the UPDATE that alters the
 * stock: as transaction settings on a server, as the row of contexto_stock in a file. CausaDeStock
 * holds a cause for the length of a scope and removes it at the end, so it belongs inside an open
 * transaction. ajustar_stock goes through the whole cycle, while the sale helper switches causes
 * midway when the stock falls below zero. The history functions only read movimientos_stock.
 */
#include "core/catalogo/movimientos_stock.h"

#include "core/base/auditoria.h"
#include "core/base/db.h"
#include "core/base/errores.h"
#include "core/base/formato.h"
#include "core/base/log.h"

#include <cmath>

namespace pos {

namespace {

// An absent value is bound as SQL NULL in the table row; the server settings hold text, so there
// o_vacio gives an empty string instead.
QVariant o_nulo(const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant o_nulo(const QString& v) { return v.isEmpty() ? QVariant() : QVariant(v); }
QString o_vacio(const std::optional<int>& v) { return v ? QString::number(*v) : QString(); }

// The server keeps the cause in settings of the transaction (gone at its end); the file, where
// one writer at a time holds the lock, in the one row of contexto_stock.
const char* const AJUSTES_DEL_SERVIDOR[] = {"tolvane.causa",  "tolvane.venta_id", "tolvane.compra_id",
                                            "tolvane.motivo", "tolvane.terminal", "tolvane.cajero_id",
                                            "tolvane.cajero", "tolvane.fecha"};

}  // namespace

QString nombre_causa_stock(const QString& causa) {
    static const std::pair<const char*, const char*> nombres[] = {
        {causa_stock::SALDO_INICIAL, "Saldo inicial"},
        {causa_stock::VENTA, "Venta"},
        {causa_stock::SIN_STOCK, "Venta sin stock"},
        {causa_stock::NOTA_CREDITO, "Nota de crédito"},
        {causa_stock::COMPRA, "Compra"},
        {causa_stock::EDICION, "Edición del artículo"},
        {causa_stock::IMPORTACION, "Importación"},
        {causa_stock::AJUSTE, "Ajuste"},
        {causa_stock::RECUENTO, "Recuento"},
        {causa_stock::SIN_CAUSA, "Sin causa"},
    };
    for (const auto& [clave, nombre] : nombres)
        if (causa == QLatin1String(clave)) return QString::fromUtf8(nombre);
    // An unknown cause is shown by its raw key, so a row carrying one still has a label.
    return causa;
}

namespace {

// Replaces the whole context, not just the cause: fields absent from the new origin are cleared,
// so nothing from an earlier cause is left beside it.
void fijar_causa(Db& db, const OrigenStock& o) {
    const Actor& a = db.actor();
    if (db.en_servidor()) {
        // Paired by position with AJUSTES_DEL_SERVIDOR; a setting added or moved in one list needs
        // the same change in the other.
        const QString valores[] = {
            o.causa,  o_vacio(o.venta_id),    o_vacio(o.compra_id), o.motivo, a.terminal, o_vacio(a.cajero_id),
            a.cajero, marca_de_tiempo_ahora()};
        // The third argument of set_config, true, limits the setting to the current transaction.
        // Outside one it would be gone as soon as its own statement ended.
        for (size_t i = 0; i < std::size(AJUSTES_DEL_SERVIDOR); ++i)
            db.scalar(QStringLiteral("SELECT set_config(?, ?, true)"),
                      {QLatin1String(AJUSTES_DEL_SERVIDOR[i]), valores[i]});
        return;
    }
    // The unit's time once, as every row the program writes carries it (the till's clock).
    db.exec(QStringLiteral("INSERT INTO contexto_stock (id, fecha, causa, venta_id, compra_id, motivo, terminal, "
                           "cajero_id, cajero) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
                           "fecha = excluded.fecha, causa = excluded.causa, venta_id = excluded.venta_id, "
                           "compra_id = excluded.compra_id, motivo = excluded.motivo, terminal = excluded.terminal, "
                           "cajero_id = excluded.cajero_id, cajero = excluded.cajero"),
            {marca_de_tiempo_ahora(), o.causa, o_nulo(o.venta_id), o_nulo(o.compra_id), o_nulo(o.motivo),
             o_nulo(a.terminal), o_nulo(a.cajero_id), o_nulo(a.cajero)});
}

}  // namespace

// Open the Transaccion first and let this object end before the commit. Scopes do not nest: a
// second one overwrites the first cause, and its end clears the cause instead of bringing the
// first one back.
CausaDeStock::CausaDeStock(Db& db, const OrigenStock& origen) : db_(db) { fijar_causa(db, origen); }

// Everything is caught because a destructor may run while another exception is unwinding, and one
// escaping from it would end the program.
CausaDeStock::~CausaDeStock() {
    try {
        if (db_.en_servidor()) {
            // Emptying the cause alone ends the scope; the other settings keep their values until
            // they are replaced or the transaction finishes.
            db_.scalar(QStringLiteral("SELECT set_config('tolvane.causa', '', true)"));
        } else if (db_.unidades_abiertas() > 0) {
            db_.exec(QStringLiteral("DELETE FROM contexto_stock"));
        } else {
            // Ended after its unit was committed (a misuse the tests catch): the cause must not
            // outlive it, even at the price of a unit of its own.
            Transaccion tx(db_);
            db_.exec(QStringLiteral("DELETE FROM contexto_stock"));
            tx.commit();
        }
    } catch (...) {
        // The unit is failing and rolls the cause back with it.
    }
}

// A negative amount takes stock away. An article whose stock is NULL is not tracked: the condition
// leaves it alone, and no error tells the caller that no row changed.
void sumar_stock(Db& db, int articulo_id, double cantidad) {
    db.exec(QStringLiteral("UPDATE articulos SET stock = stock + ? WHERE id = ? AND stock IS NOT NULL"),
            {cantidad, articulo_id});
}

void descontar_por_venta(Db& db, int articulo_id, double cantidad, int venta_id) {
    // The subtraction runs under the cause the caller has set. RETURNING gives the new stock from
    // the same statement, so no second read is needed.
    const auto quedo = db.registro(QStringLiteral("UPDATE articulos SET stock = stock - ? WHERE id = ? AND stock IS "
                                                  "NOT NULL RETURNING stock"),
                                   {cantidad, articulo_id});
    // No row means the article is gone or its stock is not tracked. With 3 in stock and 5 sold,
    // the row returns -2: the reason then says 2 more were sold than there were, and the stock is
    // raised to 0.
    if (!quedo || quedo->real("stock") >= 0) return;
    // The shelf had more than the screen said: the stock stays at 0, and the history says why.
    // Then the sale's own cause again, for its next lines.
    fijar_causa(db, {causa_stock::SIN_STOCK, venta_id, std::nullopt,
                     QStringLiteral("Se vendió %1 más de lo que había").arg(fmt_cantidad(-quedo->real("stock")))});
    // Must stand between the two changes of cause: earlier, the correction would run as a plain
    // sale; later, the following lines of the sale would run as lacking stock.
    db.exec(QStringLiteral("UPDATE articulos SET stock = 0 WHERE id = ?"), {articulo_id});
    fijar_causa(db, {causa_stock::VENTA, venta_id, std::nullopt, {}});
}

// Suggestions only: ajustar_stock accepts any reason that is not blank, whether or not it is in
// this list.
const QStringList& motivos_de_ajuste() {
    static const QStringList motivos = {QStringLiteral("Rotura"),
                                        QStringLiteral("Vencido"),
                                        QStringLiteral("Faltante / robo"),
                                        QStringLiteral("Consumo interno"),
                                        QStringLiteral("Devolución a proveedor"),
                                        QStringLiteral("Otro")};
    return motivos;
}

// Returns the stock after the adjustment. Each refusal is a Rechazo carrying a title and a text
// for the user, and leaves the stock unchanged.
double ajustar_stock(Db& db, int articulo_id, double cantidad, const QString& motivo) {
    const QString titulo = QStringLiteral("Ajuste de stock");
    // Amounts of either sign below half a thousandth count as zero. This check and the next come
    // before the transaction, so bad input never opens one.
    if (std::fabs(cantidad) < 0.0005) throw Rechazo(titulo, QStringLiteral("Indicá cuánto agregar o quitar."));
    if (motivo.trimmed().isEmpty()) throw Rechazo(titulo, QStringLiteral("Indicá el motivo del ajuste."));
    // Immediate, so that no other writer can change the stock between reading the old value for
    // the audit and updating it.
    Transaccion tx(db, Transaccion::Modo::inmediata);
    const auto articulo =
        db.registro(QStringLiteral("SELECT descripcion, codigo, stock FROM articulos WHERE id = ?"), {articulo_id});
    if (!articulo) throw Rechazo(titulo, QStringLiteral("El artículo ya no existe."));
    // Without this refusal the update would match no row, and the audit would record an adjustment
    // that never took place.
    if (articulo->es_nulo("stock"))
        throw Rechazo(titulo, QStringLiteral("«%1» no lleva stock.").arg(articulo->texto("descripcion")));
    const double antes = articulo->real("stock");
    {
        // The inner block ends the cause while the transaction is still open. Were it to last
        // until the end of the function, it would be cleared after the commit, in a transaction of
        // its own.
        const CausaDeStock causa(db, {causa_stock::AJUSTE, std::nullopt, std::nullopt, motivo.trimmed()});
        sumar_stock(db, articulo_id, cantidad);
    }
    // Read back instead of computed, so the audit and the caller get the value the table really
    // holds.
    const double despues =
        db.scalar(QStringLiteral("SELECT stock FROM articulos WHERE id = ?"), {articulo_id}).toDouble();
    // Written before the commit, so the adjustment and its audit entry are kept or lost together.
    auditar(db, {QStringLiteral("ajuste_stock"), QStringLiteral("articulo"), articulo_id,
                 QStringLiteral("Ajuste de %1 (%2): %3 %4, %5")
                     .arg(articulo->texto("descripcion"), articulo->texto("codigo"),
                          cantidad > 0 ? QStringLiteral("+") : QStringLiteral("-"), fmt_cantidad(std::fabs(cantidad)),
                          motivo.trimmed()),
                 fmt_cantidad(antes), fmt_cantidad(despues)});
    tx.commit();
    return despues;
}

std::vector<MovimientoStock> historial_stock(Db& db, int articulo_id, const QDate& desde, const QDate& hasta,
                                             const QString& causa) {
    // A best seller's year is tens of thousands of rows: read by position, in the order of the
    // SELECT below.
    enum Columna { ID, FECHA, CAUSA, CANTIDAD, STOCK_RESULTANTE, CAJERO, TERMINAL, VENTA_ID, COMPRA_ID, MOTIVO };
    // Keeps a missing sale or purchase apart from one whose id is 0.
    const auto entero_o_nulo = [](const FilaLeida& f, int i) {
        return f.es_nulo(i) ? std::nullopt : std::optional<int>(static_cast<int>(f.entero(i)));
    };
    std::vector<MovimientoStock> r;
    // Both days are included: the upper bound is the start of the day after `hasta`, so a movement
    // late on the last day still counts. An empty `causa` turns that filter off. Numbered
    // parameters let the fourth value be used twice while being bound once.
    db.recorrer(QStringLiteral("SELECT id, fecha, causa, cantidad, stock_resultante, cajero, terminal, venta_id, "
                               "compra_id, motivo FROM movimientos_stock WHERE articulo_id = ?1 AND fecha >= ?2 "
                               "AND fecha < ?3 AND (?4 = '' OR causa = ?4) ORDER BY id"),
                {articulo_id, desde.toString(Qt::ISODate), hasta.addDays(1).toString(Qt::ISODate), causa},
                [&](const FilaLeida& f) {
                    MovimientoStock m;
                    m.id = f.entero(ID);
                    m.fecha = f.texto(FECHA);
                    m.causa = f.texto(CAUSA);
                    m.cantidad = f.real(CANTIDAD);
                    m.stock_resultante = f.real(STOCK_RESULTANTE);
                    m.cajero = f.texto(CAJERO);
                    m.terminal = f.texto(TERMINAL);
                    m.venta_id = entero_o_nulo(f, VENTA_ID);
                    m.compra_id = entero_o_nulo(f, COMPRA_ID);
                    m.motivo = f.texto(MOTIVO);
                    r.push_back(std::move(m));
                });
    return r;
}

// The balance left by the last movement before the day, taken by id and not by time, as the
// history is. With no earlier movement the result is 0.
double stock_al_comenzar(Db& db, int articulo_id, const QDate& dia) {
    return db
        .scalar(QStringLiteral("SELECT stock_resultante FROM movimientos_stock WHERE articulo_id = ? AND fecha < ? "
                               "ORDER BY id DESC LIMIT 1"),
                {articulo_id, dia.toString(Qt::ISODate)})
        .toDouble();
}

// Holds the same ten causes as the table in nombre_causa_stock, in another order; a new cause has
// to be added to both, or it is missing here or shows its raw key.
QStringList causas_de_stock() {
    return {QLatin1String(causa_stock::VENTA),         QLatin1String(causa_stock::SIN_STOCK),
            QLatin1String(causa_stock::NOTA_CREDITO),  QLatin1String(causa_stock::COMPRA),
            QLatin1String(causa_stock::AJUSTE),        QLatin1String(causa_stock::RECUENTO),
            QLatin1String(causa_stock::EDICION),       QLatin1String(causa_stock::IMPORTACION),
            QLatin1String(causa_stock::SALDO_INICIAL), QLatin1String(causa_stock::SIN_CAUSA)};
}

}  // namespace pos
