// What "bontaro calc" and "bontaro pivot" share: loading a SELECT from a database file into a
// DataLayer and printing records as a table.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "tools/bontaro/row_output.h"

namespace bontaro {
class DataLayer;
class clsOfflineRecord;
}  // namespace bontaro

namespace bontaro::tool {

// A DataLayer on `db` with the rows of `sql` loaded (the database is closed when it goes).
// nullptr after reporting the component's errors to `err` (see error_report.h).
std::shared_ptr<DataLayer> LoadQuery(const std::string& db, const std::string& sql,
                                     const std::string& command, std::ostream& err);

// Prints `records` in `format`: by default an aligned table followed by "(N rows)" /
// "(no rows)" (see PrintRows).
void PrintRecords(std::ostream& out, const std::vector<std::shared_ptr<clsOfflineRecord>>& records,
                  OutputFormat format = OutputFormat::Table);

}  // namespace bontaro::tool
