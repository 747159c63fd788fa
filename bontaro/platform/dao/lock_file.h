// The lock file of a database: "X.ldb" beside "X.mdb" (same folder and base name, extension
// "ldb"). Every open connection holds a shared flock on it; the last one to close removes
// it. A lock file that nobody holds is stale and never blocks anything.
#pragma once

#include <string>

namespace bontaro::dao {

// The lock file path of `databasePath`: its extension replaced by ".ldb" (appended when the
// file name has none).
std::string LockFilePath(const std::string& databasePath);

// True when some connection (of this or another process) holds `databasePath` open, i.e. its
// lock file exists and is locked.
bool IsDatabaseInUse(const std::string& databasePath);

// Removes the lock file of `databasePath` when nobody holds it (a stale one); True when no
// lock file is left, False when a connection holds it.
bool RemoveStaleLockFile(const std::string& databasePath);

// One connection's hold on the lock file; released (and the file removed when this was the
// last holder) by the destructor.
class LockFile {
 public:
  // Creates the lock file when needed and takes a shared lock; raises DaoError 3051 when the
  // file cannot be created.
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
