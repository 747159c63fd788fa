// The refresh table "sys_bontarodatalayer_refresh": one change token per query key, through
// which clients of one database learn of each other's insertions.
#pragma once

#include <memory>
#include <string>

namespace bontaro {
namespace dao {
class Database;
class Recordset;
}  // namespace dao

inline constexpr const char* kRefreshTableName = "sys_bontarodatalayer_refresh";

// The query key of a SQL text: the text with every double quote removed.
std::string RefreshQueryKey(const std::string& sql);

// The rows of the refresh table whose Query equals `key` (bound as a parameter), as an
// updatable dynaset that sees other users' changes, with the columns ID, Guid and Query.
// Engine errors are raised.
std::shared_ptr<dao::Recordset> OpenRefreshRows(const std::shared_ptr<dao::Database>& db,
                                                const std::string& key);

// Adds a row for `key` with a new token, or gives the first row of `rows` a new token, and
// returns the token as stored. Engine errors are raised.
std::string WriteNewRefreshToken(dao::Recordset& rows, const std::string& key);

// Creates the refresh table (auto-numbered "id", texts "Query" and "Guid") through a table
// manager unless this thread already knows it exists. "" on success, else
// "Could not create or update table sys_bontarodatalayer_refresh! " + description.
std::string EnsureRefreshTableExists();

}  // namespace bontaro
