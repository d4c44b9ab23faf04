#pragma once
// Generated shop data for the benchmarks.
#include <QString>

namespace pos {
class Db;
namespace bench {
// Inserts `n` articles with barcodes 7790000000000 + i and codes "ART" + i, in one transaction.
void generar_catalogo(Db& db, int n);
QString codigo_barras(int i);
// Inserts `n` weighed articles with internal codes "1" to "n" (their scale PLUs).
void generar_pesables(Db& db, int n);
// The default scale sticker (prefix 20, 5-digit PLU, weight in grams) of a PLU.
QString codigo_balanza(int plu, int gramos);
}  // namespace bench
}  // namespace pos
