#pragma once
// Indexes that the reports, the expiry alert and the register summaries rely
// on. Created if missing at every start, so older databases get them too.

namespace pos {

class Db;

// Each index is its own step; a failure the database reports as operational
// (for example a file locked by another till) leaves it for the next start;
// false when one was left.
bool crear_indices_consultas(Db& db);

}  // namespace pos
