#pragma once
// Generated shop data for the benchmarks.
#include <QString>

namespace pos {
class Db;
namespace bench {
// Inserts `n` articles with barcodes 7790000000000 + i and codes "ART" + i, in one transaction.
void generar_catalogo(Db& db, int n);
QString codigo_barras(int i);
}  // namespace bench
}  // namespace pos
