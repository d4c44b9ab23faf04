#pragma once
// Indexes that the reports, the expiry alert and the register summaries rely
// on. Created if missing at every start, so older databases get them too.

namespace pos {

class Db;

// Each index is its own step; a failure the database reports as operational
// (for example a file locked by another till) leaves it for the next start;
// false when one was left.
bool crear_indices_consultas(Db& db);

// The article table's secondary indexes (not its unique barcode and code): taken down
// and made again around a bulk load into an empty catalogue, inside its unit of work,
// since building an index from sorted rows costs a fraction of keeping it row by row.
void quitar_indices_articulos(Db& db);
void crear_indices_articulos(Db& db);

}  // namespace pos
