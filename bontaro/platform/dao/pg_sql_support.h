// The server-side part of the dialect translation for PostgreSQL (jet_emit_pg.h): the
// collations "bontaro_text" (texts compared ignoring letter case, accents not) and
// "bontaro_match" (deterministic, for Like), and the bontaro_* SQL functions the translated
// statements call (Nz, InStr, Val, CStr, CDate, CBool, Round, Weekday, DateSerial, DateAdd,
// DateDiff, DatePart and Like patterns held in a column or parameter), and the operators that
// compare a Yes/No column (boolean) with the engine's -1 and 0.
#pragma once

#include <string>
#include <vector>

#include "bontaro/platform/dao/backend.h"

namespace bontaro::dao::pg {

// The version of the definitions; a database holding an older one gets them again.
inline constexpr int kSqlSupportVersion = 1;

// The statements that create the definitions, each idempotent (CREATE ... IF NOT EXISTS,
// CREATE OR REPLACE).
const std::vector<std::string>& SqlSupportStatements();

// Creates the definitions in the database of `connection` (its current schema) unless they
// are there in this version. One transaction under an advisory lock, so that clients opening
// one database at once do not race. Needs the right to create in that schema (the owner of a
// database has it); raises the server's error mapped otherwise.
void InstallSqlSupport(backend::Connection& connection);

}  // namespace bontaro::dao::pg
