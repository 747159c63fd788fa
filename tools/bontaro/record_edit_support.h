// What "bontaro set" and "bontaro delete" share: reading their arguments (DB, SELECT, --id N)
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

namespace bontaro::tool {

struct RecordEditArgs {
  std::string db;
  std::string sql;
  int32_t id = 0;
  std::string idField = "id";     // --id-field NAME: the column that --id N is looked up in
  std::vector<std::string> rest;  // arguments after DB, SELECT and --id N
};

// Splits `args` into DB, SELECT, "--id N" and "--id-field NAME" (anywhere) and the rest. False
// with `error` set when DB or SELECT is missing, --id is missing, repeated or not a whole
// number, or --id-field is repeated or empty.
bool ParseRecordEditArgs(const std::vector<std::string>& args, RecordEditArgs& parsed,
                         std::string& error);

// A DataLayer on `args.db` with the rows of `args.sql` loaded and the record whose "id" is
// `args.id` current (looked up in `args.idField`). nullptr after writing the reason to `err`
// (database, query, no such id).
std::shared_ptr<DataLayer> OpenAtRecord(const RecordEditArgs& args, const std::string& command,
                                        std::ostream& err);

// The error list as lines without their numbering line breaks at the start.
std::string ErrorText(const std::string& errorList);

}  // namespace bontaro::tool
