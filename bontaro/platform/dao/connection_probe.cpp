// Other connections: descriptors listed in /proc, and SQLite's locks tested with a connection
// that asks for an exclusive lock without waiting.
#include "bontaro/platform/dao/connection_probe.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/sqlite_backend.h"

namespace bontaro::dao {

namespace {

bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// A plain connection (no lock file, no journal change) that never waits for a lock.
struct RawConnection {
  sqlite3* db = nullptr;
  explicit RawConnection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      sqlite3_close_v2(db);
      db = nullptr;
      return;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 0);
  }
  ~RawConnection() {
    if (db) sqlite3_close_v2(db);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
};

bool IsBusy(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

[[noreturn]] void RaiseInUse(const std::string& path) {
  throw DaoError(kErrFileInUse, "DAO.DBEngine",
                 "Could not use '" + path + "'; file already in use.");
}

}  // namespace

bool AnyProcessHasFileOpen(const std::string& path) {
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return false;
  Dir proc(opendir("/proc"));
  if (!proc) return false;
  while (const dirent* p = readdir(proc.get())) {
    if (!AllDigits(p->d_name)) continue;
    const std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
    Dir fds(opendir(fdDir.c_str()));
    if (!fds) continue;  // gone, or another user's process
    while (const dirent* f = readdir(fds.get())) {
      if (!AllDigits(f->d_name)) continue;
      struct stat st {};
      // stat follows the descriptor's link to the open file itself.
      if (stat((fdDir + "/" + f->d_name).c_str(), &st) == 0 && st.st_dev == target.st_dev &&
          st.st_ino == target.st_ino)
        return true;
    }
  }
  return false;
}

bool SqliteLocksHeld(const std::string& path) {
  RawConnection c(path);
  if (!c.db) return false;
  // In exclusive locking mode even a write-ahead-log database needs the file's exclusive lock,
  // which every other open connection of it blocks.
  const int rc = sqlite3_exec(c.db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT",
                              nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
  return IsBusy(rc);
}

bool HasOtherSqliteConnections(const std::string& path) {
  // The descriptor scan comes first, before the probe opens a descriptor of its own.
  return AnyProcessHasFileOpen(path) || SqliteLocksHeld(path);
}

void FoldWriteAheadLog(const std::string& path) {
  RawConnection c(path);
  if (!c.db) RaiseDao(kErrCannotOpen, "DAO.DBEngine");
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(c.db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  // One row: busy flag, frames in the log, frames copied (-1, -1 outside WAL mode).
  const bool blocked = rc == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
  const int ext = sqlite3_extended_errcode(c.db);
  const std::string message = sqlite3_errmsg(c.db);
  sqlite3_finalize(st);
  if (blocked || IsBusy(rc)) RaiseInUse(path);
  if (rc != SQLITE_ROW) sqlite::RaiseMapped(ext, message, "DAO.DBEngine");
}

}  // namespace bontaro::dao
