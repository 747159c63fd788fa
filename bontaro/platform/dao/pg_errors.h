// The PostgreSQL server's errors as the engine's error numbers: SQLSTATE codes (with the
// table and column the server names) mapped the way the SQLite backend maps its result codes.
#pragma once

#include <string>

#include "bontaro/platform/dao/dao_error.h"

namespace bontaro::dao::pg {

// What the server reported about one failure.
struct ServerError {
  std::string sqlstate;  // five characters; empty when the connection itself failed
  std::string message;   // primary message
  std::string table;     // PG_DIAG_TABLE_NAME, when given
  std::string column;    // PG_DIAG_COLUMN_NAME, when given
};

// The DaoError for `e` raised from `source` (not thrown).
DaoError MapServerError(const ServerError& e, const std::string& source);

}  // namespace bontaro::dao::pg
