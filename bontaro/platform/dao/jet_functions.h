// The collation and functions that the dialect translation writes (jet_emit.h), registered on
// every connection of the engine: texts compared ignoring letter case (BONTARO_TEXT), Like
// patterns, & concatenation, and the dialect's functions (IIf, Nz, Len, Left, ..., Format),
// each computed by the component's own runtime, so that a function in SQL gives what the same
// function gives in the component. Dates come and go as the ISO texts the engine stores.
#pragma once

#include <sqlite3.h>

namespace bontaro::dao::jet {

// Registers the collation and the functions on `db`; SQLite's result code.
int RegisterFunctions(sqlite3* db);

}  // namespace bontaro::dao::jet
