// Runs one SELECT through a DataLayer on a database file and prints its rows as a table; the
// shared body of the "query" and "demo" commands.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "tools/bontaro/row_output.h"

namespace bontaro {
class clsOfflineRecordset;
}

namespace bontaro::tool {

// Opens `dbPath` as the shared database, runs `sql` through a DataLayer and prints the rows
// (or "(no rows)") followed by "(N rows)", or in the machine `format` (see PrintRows). Errors
// of the component go to `err`. Returns the exit code: 0 on success, 1 when the database could
// not be opened or the query failed. Messages name the tool's `command` ("query", "demo").
int RunQueryAndPrint(const std::string& command, const std::string& dbPath, const std::string& sql,
                     std::ostream& out, std::ostream& err,
                     OutputFormat format = OutputFormat::Table);

// Records 1 to RecordCount of `recordset`, in list order.
std::vector<std::shared_ptr<clsOfflineRecord>> RecordsOf(const clsOfflineRecordset& recordset);

}  // namespace bontaro::tool
