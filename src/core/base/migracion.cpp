/*
 * Copies a shop from a file database into a server inside one transaction on the server, committed
 * only after the checks have passed. migrar_a_servidor refuses a server already in use, empties
 * its tables, copies rows in batches following the layout's order and compares row counts after
 * each table. It then rebuilds the summed tables from the copied lines and compares totals on both
 * sides. A refusal or database error is thrown before the commit, so the server keeps what it had.
 * The file is only queried with SELECT.
 */
#include "core/base/migracion.h"

#include "core/base/db.h"
#include "core/base/esquema.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace pos {

namespace {

// The tables copied row by row (in the layout's order) and those summed again from the copied
// lines (a file older than the sums has none to copy).
std::vector<QString> tablas(bool sumadas) {
    std::vector<QString> r;
    for (const TablaDelEsquema& t : tablas_del_esquema())
        if (t.sumada == sumadas) r.push_back(QLatin1String(t.nombre));
    return r;
}

// The money and quantities compared on both sides once the rows are in.
const char* const SUMAS[][2] = {
    {"ventas", "total"},
    {"detalle_ventas", "importe"},
    {"detalle_ventas", "cantidad"},
    {"compras", "total"},
    {"cta_cte_movimientos", "debe"},
    {"cta_cte_movimientos", "haber"},
    {"articulos", "stock"},
    {"cierres_caja", "total_ventas"},
    {"comprobantes_fiscales", "total"},
    {"movimientos_caja", "importe"},
    {"movimientos_stock", "cantidad"},
};

// Rows per INSERT: a few hundred rows travel in one round trip to the server.
constexpr int FILAS_POR_LOTE = 200;

QStringList columnas_del_archivo(Db& origen, const QString& tabla) {
    QStringList columnas;
    origen.recorrer(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {tabla},
                    [&](const FilaLeida& f) { columnas << f.texto(0); });
    return columnas;
}

QStringList columnas_del_servidor(Db& destino, const QString& tabla) {
    QStringList columnas;
    destino.recorrer(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                    "current_schema() AND table_name = ? ORDER BY ordinal_position"),
                     {tabla}, [&](const FilaLeida& f) { columnas << f.texto(0); });
    return columnas;
}

// Seeded rows elsewhere do not count: an empty business name with no articles, sales or cashiers
// still passes as a free database.
bool tiene_un_comercio(Db& destino) {
    const auto filas = [&](const char* tabla) {
        return destino.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabla))).toLongLong();
    };
    const bool con_nombre =
        !destino.scalar(QStringLiteral("SELECT 1 FROM configuracion WHERE clave = 'nombre_negocio' AND valor <> ''"))
             .isNull();
    return con_nombre || filas("articulos") > 0 || filas("ventas") > 0 || filas("cajeros") > 0;
}

// INSERT INTO tabla (a, b) VALUES (?, ?), (?, ?) … for `filas` rows.
QString insercion(const QString& tabla, const QStringList& columnas, int filas) {
    const QString marcas = QStringLiteral("(") + QStringList(columnas.size(), QStringLiteral("?")).join(',') + ')';
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(tabla, columnas.join(QStringLiteral(", ")), QStringList(filas, marcas).join(QStringLiteral(", ")));
}

// Copies the columns both sides have, matched by name, so an older file works and the server's
// extra columns are left to their defaults. Table and column names are written into the SQL; only
// the values are bound.
long long copiar_tabla(Db& origen, Db& destino, const QString& tabla) {
    const QStringList en_servidor = columnas_del_servidor(destino, tabla);
    QStringList columnas;
    for (const QString& c : columnas_del_archivo(origen, tabla))
        if (en_servidor.contains(c)) columnas << c;
    if (columnas.isEmpty()) return 0;  // a table the file does not have yet

    long long copiadas = 0;
    QVariantList lote;
    int en_lote = 0;
    const auto enviar = [&] {
        // The statement is sized by en_lote, so a short last batch has as many marks as values:
        // 450 rows go as 200, 200 and 50. After an exact multiple the final call finds nothing to
        // send.
        if (en_lote == 0) return;
        destino.exec(insercion(tabla, columnas, en_lote), lote);
        copiadas += en_lote;
        lote.clear();
        en_lote = 0;
    };
    // In id order, a credit note in ventas is inserted after the earlier sale its venta_origen_id
    // points to.
    const bool con_id = columnas.contains(QStringLiteral("id"));
    origen.recorrer(
        QStringLiteral("SELECT %1 FROM %2%3")
            .arg(columnas.join(QStringLiteral(", ")), tabla, con_id ? QStringLiteral(" ORDER BY id") : QString()),
        {}, [&](const FilaLeida& f) {
            for (int i = 0; i < columnas.size(); ++i) lote << f.valor(i);
            if (++en_lote == FILAS_POR_LOTE) enviar();
        });
    enviar();
    return copiadas;
}

double suma(Db& db, const char* tabla, const char* columna) {
    try {
        return db
            .scalar(
                QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM %2").arg(QLatin1String(columna), QLatin1String(tabla)))
            .toDouble();
    } catch (const DbError& e) {
        // Zero matches the sum of the emptied server table; any other database error is passed on
        // and ends the migration.
        if (e.causa() == DbError::Causa::falta_tabla) return 0;  // the file is older than the table
        throw;
    }
}

// A missing table counts as 0, the same as copiar_tabla returns for it, so the count check accepts
// it.
long long cuenta(Db& db, const QString& tabla) {
    try {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).toLongLong();
    } catch (const DbError& e) {
        if (e.causa() == DbError::Causa::falta_tabla) return 0;
        throw;
    }
}

}  // namespace

// Negative widths align the names left, padded to 22 and 30 characters, so the figures line up.
// Only the server's sum is shown, since an accepted one is within half a cent of the file's.
QString ResumenMigracion::texto() const {
    QStringList l;
    l << QStringLiteral("Comercio copiado al servidor.") << QString();
    for (const TablaMigrada& t : tablas)
        l << QStringLiteral("  %1 %2").arg(t.nombre + QLatin1Char(':'), -22).arg(t.filas);
    l << QString() << QStringLiteral("Sumas comparadas (archivo = servidor):");
    for (const SumaComparada& s : sumas)
        l << QStringLiteral("  %1 %2").arg(s.que + QLatin1Char(':'), -30).arg(s.en_servidor, 0, 'f', 2);
    return l.join(QLatin1Char('\n'));
}

ResumenMigracion migrar_a_servidor(Db& origen, Db& destino) {
    if (!destino.en_servidor() || origen.en_servidor()) throw UsoIndebido("se migra de un archivo a un servidor");
    ResumenMigracion resumen;
    // Opened before looking for an existing shop, so that check, the deletes and the copy form one
    // unit.
    Transaccion tx(destino, Transaccion::Modo::inmediata);
    if (tiene_un_comercio(destino)) {
        throw Rechazo(QStringLiteral("Base de datos en uso"),
                      QStringLiteral("La base de datos del servidor %1 ya tiene un comercio (artículos, ventas, "
                                     "cajeros o nombre del negocio). No se copió nada: indicá en pos_config.ini una "
                                     "base vacía.")
                          .arg(destino.ruta()));
    }
    // What the program's first start left there (its seeds) gives way to the shop's rows.
    const std::vector<QString> copiadas_en_orden = tablas(false);
    const std::vector<QString> sumadas = tablas(true);
    for (const QString& t : sumadas) destino.exec(QStringLiteral("DELETE FROM %1").arg(t));
    // Emptied in the reverse of the copy order, so that rows referring to an earlier table go
    // before the rows they refer to.
    for (auto it = copiadas_en_orden.rbegin(); it != copiadas_en_orden.rend(); ++it)
        destino.exec(QStringLiteral("DELETE FROM %1").arg(*it));
    // The rows come with their sums and their stock history already made: the server's triggers
    // would make them twice.
    destino.exec(QStringLiteral("ALTER TABLE detalle_ventas DISABLE TRIGGER resumen_al_vender"));
    // PostgreSQL undoes ALTER TABLE with the transaction, so a refusal midway also leaves both
    // triggers as they were.
    destino.exec(QStringLiteral("ALTER TABLE articulos DISABLE TRIGGER stock_movido"));
    for (const QString& tabla : copiadas_en_orden) {
        const long long copiadas = copiar_tabla(origen, destino, tabla);
        const long long en_archivo = cuenta(origen, tabla);
        // Both the rows sent and the rows now in the server's table must equal the file's: 500 in
        // the file and 499 on the server stops the migration here.
        if (copiadas != en_archivo || cuenta(destino, tabla) != en_archivo) {
            throw Rechazo(QStringLiteral("Copia incompleta"),
                          QStringLiteral("La tabla %1 tiene %2 filas en el archivo y quedaron %3 en el servidor. "
                                         "No se copió nada.")
                              .arg(tabla)
                              .arg(en_archivo)
                              .arg(cuenta(destino, tabla)));
        }
        resumen.tablas.push_back({tabla, copiadas});
    }
    destino.exec(QStringLiteral("ALTER TABLE detalle_ventas ENABLE TRIGGER resumen_al_vender"));
    destino.exec(QStringLiteral("ALTER TABLE articulos ENABLE TRIGGER stock_movido"));
    conservar_balanza_de_tienda_con_articulos(destino);
    // Needs the sale lines already copied, and must run before the summed tables are counted
    // below.
    rellenar_resumen_ventas(destino);
    for (const QString& t : sumadas) resumen.tablas.push_back({t, cuenta(destino, t)});
    // Rows inserted with their own ids do not advance PostgreSQL's sequences, so a later insert
    // could otherwise be given an id already taken.
    destino.ajustar_contadores();
    for (const auto& [tabla, columna] : SUMAS) {
        SumaComparada s{QStringLiteral("%1.%2").arg(QLatin1String(tabla), QLatin1String(columna)),
                        suma(origen, tabla, columna), suma(destino, tabla, columna)};
        // The same numbers added in another order may differ in the last bits, never by a cent.
        if (std::abs(s.en_archivo - s.en_servidor) >= 0.005) {
            // With 1500.00 in the file, 1500.0000001 on the server passes and 1500.01 is refused.
            throw Rechazo(QStringLiteral("Copia con diferencias"),
                          QStringLiteral("La suma de %1 da %2 en el archivo y %3 en el servidor. No se copió nada.")
                              .arg(s.que)
                              .arg(s.en_archivo, 0, 'f', 2)
                              .arg(s.en_servidor, 0, 'f', 2));
        }
        resumen.sumas.push_back(s);
    }
    tx.commit();
    return resumen;
}

}  // namespace pos
