/*
 * Fills a shop database with made-up articles and builds the barcodes that refer to them. Fixed
 * random seeds let the same build produce the same rows on each run, so timings can be compared.
 * Codes follow from the loop index, so a caller can work out an article's barcode without a query.
 */
#include "catalogo.h"

#include "core/base/db.h"
#include "core/catalogo/etiquetas.h"

#include <random>

namespace pos::bench {

QString codigo_barras(int i) { return QString::number(7790000000000LL + i); }

void generar_catalogo(Db& db, int n) {
    static const char* const palabras[] = {"Arroz", "Yerba",  "Fideos", "Aceite",  "Galletitas", "Leche", "Azúcar",
                                           "Café",  "Harina", "Jabón",  "Gaseosa", "Queso",      "Dulce", "Té"};
    static const char* const marcas[] = {"La Serenísima", "Marolio", "Taragüí", "Molinos", "Arcor", "Ledesma"};
    std::mt19937 rng(42);
    Transaccion tx(db);
    for (int i = 0; i < n; ++i) {
        // Gives texts such as "Yerba Marolio 350g", with the weight from 100 to 999.
        const QString desc = QStringLiteral("%1 %2 %3g")
                                 .arg(QString::fromUtf8(palabras[rng() % std::size(palabras)]),
                                      QString::fromUtf8(marcas[rng() % std::size(marcas)]))
                                 .arg(100 + rng() % 900);
        db.exec(
            QStringLiteral("INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, stock, "
                           "precio_costo) VALUES (?, ?, ?, ?, ?, ?)"),
            {codigo_barras(i), QStringLiteral("ART%1").arg(i), desc, 100.0 + rng() % 5000, double(rng() % 50), 50.0});
    }
    tx.commit();
}

void generar_pesables(Db& db, int n) {
    static const char* const fiambres[] = {"Queso Cremoso", "Jamón Cocido", "Salame Milán", "Mortadela", "Bondiola"};
    std::mt19937 rng(43);
    // A single commit for all the rows; committing row by row would make large catalogues far
    // slower to generate.
    Transaccion tx(db);
    // Starts at 1 because the index is also the PLU. The 778 barcodes cannot meet the 779 ones of
    // the general catalogue.
    for (int i = 1; i <= n; ++i) {
        db.exec(QStringLiteral("INSERT INTO articulos (codigo_barras, codigo, descripcion, precio_unitario, stock, "
                               "precio_costo) VALUES (?, ?, ?, ?, ?, ?)"),
                {QString::number(7780000000000LL + i), QString::number(i),
                 QStringLiteral("%1 %2").arg(QString::fromUtf8(fiambres[rng() % std::size(fiambres)])).arg(i),
                 5000.0 + rng() % 10000, 100.0, 3000.0});
    }
    tx.commit();
}

// Both numbers are padded to five digits: PLU 12 and 350 g give "20" "00012" "00350", then the
// check digit. Padding does not cut, so a value above 99999 would lengthen the code.
QString codigo_balanza(int plu, int gramos) {
    const QString doce =
        QStringLiteral("20%1%2").arg(plu, 5, 10, QLatin1Char('0')).arg(gramos, 5, 10, QLatin1Char('0'));
    return doce + calcular_digito_ean13(doce);
}

}  // namespace pos::bench
