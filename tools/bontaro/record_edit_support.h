// What "bontaro set" and "bontaro delete" share: their arguments (DB, SELECT, --id N)
// and opening the database, loading the SELECT and moving to the record whose id is N.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace bontaro {
class DataLayer;
}
namespace CLI {
class App;
}

namespace bontaro::tool {

struct RecordEditArgs {
  std::string db;
  std::string sql;
  int32_t id = 0;
  std::string idField = "id";  // --id-field NAME: the column that --id N is looked up in
};

// Declares DB and SELECT (the first two arguments), "--id N" (required, a whole number) and
// "--id-field NAME" (not empty) on `app`, parsed into `args`.
void AddRecordEditArgs(CLI::App& app, RecordEditArgs& args);

// A DataLayer on `args.db` with the rows of `args.sql` loaded and the record whose "id" is
// `args.id` current (looked up in `args.idField`). nullptr after writing the reason to `err`
// (database, query, no such id).
std::shared_ptr<DataLayer> OpenAtRecord(const RecordEditArgs& args, const std::string& command,
                                        std::ostream& err);

}  // namespace bontaro::tool
