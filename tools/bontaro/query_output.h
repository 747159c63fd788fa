// Runs one SELECT through a DataLayer on a database file and prints its rows as a table; the
// shared body of the "query" and "demo" commands.
#pragma once

#include <iosfwd>
#include <string>

namespace bontaro::tool {

// Opens `dbPath` as the shared database, runs `sql` through a DataLayer and prints the rows
// (or "(no rows)") followed by "(N rows)". Errors of the component go to `err`. Returns the
// exit code: 0 on success, 1 when the database could not be opened or the query failed.
int RunQueryAndPrint(const std::string& dbPath, const std::string& sql, std::ostream& out,
                     std::ostream& err);

}  // namespace bontaro::tool
