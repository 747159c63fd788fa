// The lock file of a database: "X.ldb" beside "X.mdb" (same folder and base name, extension
// "ldb"; a database whose own extension is ".ldb" gets "X.ldb.ldb", so the lock file is never
// the database). Every open connection holds a shared flock on it. The last one to close
// removes it, but only a file this component created (it starts with the component's mark)
// and only while it is still the very file that was locked (device and inode): an unrelated
// file of that name is locked and left as it is. A lock file that nobody holds is stale and
// never blocks anything.
#pragma once

#include <string>

namespace bontaro::dao {

// The lock file path of `databasePath`: its extension replaced by ".ldb" (appended when the
// file name has none or its extension is ".ldb" in any letter case).
std::string LockFilePath(const std::string& databasePath);

// True when some connection holds `databasePath` open: a connection of this component in any
// process (its lock file is locked), or any other program's SQLite connection (see
// connection_probe.h).
bool IsDatabaseInUse(const std::string& databasePath);

// Removes the lock file of `databasePath` when nobody holds it and this component made it (a
// stale one, e.g. left by a crash). True when no connection holds the lock file (a foreign
// file of that name is left in place), False when a connection holds it.
bool RemoveStaleLockFile(const std::string& databasePath);

// One connection's hold on the lock file; released (and the file removed when this was the
// last holder of a file this component made) by the destructor.
class LockFile {
 public:
  // Creates the lock file when needed (with the component's mark) and takes a shared lock; an
  // existing file is only opened for reading and never written. Raises DaoError 3051 when the
  // file can be neither created nor opened.
  explicit LockFile(const std::string& databasePath);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace bontaro::dao
