// DBCompacter: compacts a database file by its path. The engine compacts only from one file
// into a new one, so the procedure makes a compacted copy under a fresh name, puts the
// uncompacted file aside under another fresh name (which it reports) and gives the copy the
// database's name. It has no connection of its own and does not touch the open database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/object.h"

namespace bontaro {

class DBCompacter : public Object {
 public:
  static std::shared_ptr<DBCompacter> Create();

  // Compacts the file strDatabaseFullPath (which must end in ".mdb", lower case). Refuses while
  // any other connection, of any program, has it open; a stale lock file (S + ".ldb") of this
  // component that nobody holds is removed. The write-ahead log is folded in first, so the
  // compacted file and the original both hold every committed change. On success the
  // uncompacted file stays under S + "_" + GUID + ".mdb" (RenamedOriginalDatabaseName) and the
  // path holds the compacted database, with the original's owner, group and mode, flushed to
  // disk. Every failure is appended to ErrorStatus; the result is False then, and no new file
  // is left behind before the renaming step.
  bool CompactAndRepair(ByRef<std::string> strDatabaseFullPath);

  // Numbered list of failure texts ("1) ...", CR LF, "2) ..."), kept across calls.
  std::string ErrorStatus() const { return errorText_; }
  // Appends an entry with the next number; never clears the list.
  void ErrorStatus(ByRef<std::string> value);

  // Full path under which the last CompactAndRepair put the uncompacted file aside; empty until
  // that step was reached.
  std::string RenamedOriginalDatabaseName() const { return renamedOriginal_; }

 private:
  DBCompacter() = default;

  std::string errorText_;
  int32_t errorCounter_ = 0;
  std::string renamedOriginal_;
};

}  // namespace bontaro
