// The per-thread engine: opening (with the checks that give the engine's error numbers),
// creating and compacting database files, and the workgroup check of secured databases.
#include "bontaro/platform/dao/dbengine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/connection_probe.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/durable_file.h"
#include "bontaro/platform/dao/file_system.h"
#include "bontaro/platform/dao/lock_file.h"
#include "bontaro/platform/dao/server_uri.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/workgroup.h"

namespace bontaro::dao {

namespace {
const char* kSource = "DAO.DBEngine";

std::string FullPath(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// A server database through the backend interface (backend.h): DefaultPassword, when set, is
// the password of the login role, and DefaultUser that role when it is not the default
// "Admin" (the URI's user stays otherwise). The server checks them; a URI is never taken for
// a file name, so no message carries its password and no "file" of that name is made.
std::shared_ptr<Database> OpenOnServer(const std::string& uri, bool readOnly, bool create,
                                       const std::string& user, const std::string& password) {
  backend::OpenOptions options;
  options.readOnly = readOnly;
  options.create = create;
  if (user != "Admin") options.user = user;
  options.password = password;
  return Database::Open(uri, options);
}

// Compaction into a copy is for files; a server database compacts in place.
void RefuseServerUri(const std::string& location) {
  if (IsServerUri(location))
    throw DaoError(kErrCannotOpen, kSource,
                   "Could not open '" + RedactedUri(location) +
                       "': server databases are not opened as database files.");
}

// The checks that come before SQLite sees the file.
void CheckExistingDatabaseFile(const std::string& full) {
  struct stat st {};
  if (stat(full.c_str(), &st) != 0)
    throw DaoError(kErrFileNotFound, kSource, FileNotFoundText(full));
  if (!S_ISREG(st.st_mode) || st.st_size == 0)
    throw DaoError(kErrUnrecognizedFormat, kSource, UnrecognizedFormatText(full));
  if (access(full.c_str(), R_OK) != 0)
    throw DaoError(kErrCannotOpen, kSource,
                   "The database engine cannot open the file '" + full +
                       "'. It is already opened exclusively by another user, or you need "
                       "permission to view its data.");
}

[[noreturn]] void RaiseInUse(const std::string& path) {
  throw DaoError(kErrFileInUse, kSource, "Could not use '" + path + "'; file already in use.");
}

// SQLite's data version: it moves when another connection commits a change to the file.
int64_t DataVersion(const std::shared_ptr<sqlite::Connection>& c) {
  sqlite::Statement st(c, "PRAGMA data_version");
  return st.Step() ? sqlite3_column_int64(st.Handle(), 0) : 0;
}

std::shared_ptr<Database> OpenChecked(const std::string& full, bool readOnly) {
  try {
    return Database::Open(full, readOnly);
  } catch (const DaoError& e) {
    if (e.Number() == kErrUnrecognizedFormat)
      throw DaoError(kErrUnrecognizedFormat, kSource, UnrecognizedFormatText(full));
    throw;
  }
}
}  // namespace

Engine& DBEngine() {
  thread_local Engine engine;
  return engine;
}

void Engine::CheckAccess(Database& db) const {
  const std::string id = SecuredWorkgroupId(db);
  if (id.empty()) return;
  struct stat st {};
  if (systemDB_.empty() || stat(systemDB_.c_str(), &st) != 0)
    RaiseDao(kErrWorkgroupMissing, kSource);
  std::string workgroupId;
  try {
    workgroupId = WorkgroupId(systemDB_);
  } catch (const DaoError&) {
    RaiseDao(kErrWorkgroupMissing, kSource);
  }
  if (workgroupId != id)
    throw DaoError(kErrNoPermission, kSource,
                   "You do not have the necessary permissions to use the '" + db.Name() +
                       "' object. Have your system administrator or the person who created "
                       "this object establish the appropriate permissions for you.");
  if (!VerifyWorkgroupUser(systemDB_, defaultUser_, defaultPassword_))
    RaiseDao(kErrBadAccount, kSource);
}

std::shared_ptr<Database> Engine::OpenDatabase(const std::string& path, bool /*exclusive*/,
                                               bool readOnly, const std::string& /*connect*/) {
  if (IsServerUri(path)) return OpenOnServer(path, readOnly, false, defaultUser_, defaultPassword_);
  const std::string full = FullPath(path);
  CheckExistingDatabaseFile(full);
  // Writing needs the folder too (journal and log files beside the database), so a
  // read-only folder opens the database read-only, as a read-only file does.
  const std::string folder = std::filesystem::path(full).parent_path().string();
  const bool writable =
      access(full.c_str(), W_OK) == 0 && access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
  auto db = OpenChecked(full, readOnly || !writable);
  CheckAccess(*db);
  return db;
}

std::shared_ptr<Database> Engine::CreateDatabase(const std::string& path, const std::string& locale,
                                                 int32_t /*option*/) {
  if (IsServerUri(path)) {
    auto db = OpenOnServer(path, false, true, defaultUser_, defaultPassword_);
    db->SetMeta("Locale", locale);
    db->SetMeta("Version", "4.0");
    return db;
  }
  const std::string full = FullPath(path);
  struct stat st {};
  if (stat(full.c_str(), &st) == 0) RaiseDao(kErrDatabaseExists, kSource);
  const std::string folder = std::filesystem::path(full).parent_path().string();
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw DaoError(kErrInvalidPath, kSource,
                   "'" + folder +
                       "' is not a valid path. Make sure that the path name is "
                       "spelled correctly and that you are connected to the server on which the "
                       "file resides.");
  // O_EXCL: of two creators of one name, exactly one wins and the other gets 3204.
  const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) RaiseDao(kErrDatabaseExists, kSource);
    throw DaoError(kErrCannotOpen, kSource, "Cannot create the file '" + full + "'.");
  }
  ::close(fd);
  try {
    auto db = Database::Open(full, false);
    // A new file shares readers and a writer of several processes through the write-ahead
    // log, which needs shared memory that a network file system cannot give: there it keeps
    // the rollback journal.
    if (!OnNetworkFileSystem(full)) db->Connection().Exec("PRAGMA journal_mode=WAL");
    db->SetMeta("Locale", locale);
    db->SetMeta("Version", "4.0");
    return db;
  } catch (...) {
    ::unlink(full.c_str());
    throw;
  }
}

void Engine::CompactDatabase(const std::string& source, const std::string& target,
                             const std::string& locale, int32_t /*options*/,
                             const std::string& /*password*/) {
  RefuseServerUri(source);
  RefuseServerUri(target);
  const std::string src = FullPath(source);
  const std::string dst = FullPath(target);
  CheckExistingDatabaseFile(src);
  struct stat original {};
  if (stat(src.c_str(), &original) != 0)
    throw DaoError(kErrFileNotFound, kSource, FileNotFoundText(src));
  struct stat st {};
  if (stat(dst.c_str(), &st) == 0) RaiseDao(kErrDatabaseExists, kSource);
  // A connection that stays open would go on writing into the file that the caller puts
  // aside, and the copy would miss those writes.
  if (IsDatabaseInUse(src)) RaiseInUse(src);
  const bool writable = access(src.c_str(), W_OK) == 0;
  // The copy is made from the file alone once every committed change is in it, so the kept
  // original is complete without its "-wal" file as well.
  if (writable) FoldWriteAheadLog(src);
  bool copied = false;
  try {
    bool wal = false;
    {
      std::shared_ptr<sqlite::Connection> c;
      try {
        c = sqlite::Connection::Open(src, !writable, false);
      } catch (const DaoError& e) {
        if (e.Number() == kErrUnrecognizedFormat)
          throw DaoError(kErrUnrecognizedFormat, kSource, UnrecognizedFormatText(src));
        throw;
      }
      sqlite3_busy_timeout(c->Handle(), 0);
      // The same credentials as for opening a secured database.
      {
        sqlite::Statement probe(c, "SELECT count(*) FROM sqlite_master WHERE name = 'MSysDb'");
        probe.Step();
        if (sqlite3_column_int(probe.Handle(), 0) > 0) {
          sqlite::Statement id(c,
                               "SELECT \"Value\" FROM \"MSysDb\" WHERE \"Name\" = 'WorkgroupId'");
          if (id.Step() && sqlite3_column_text(id.Handle(), 0) &&
              *sqlite3_column_text(id.Handle(), 0)) {
            auto db = OpenChecked(src, true);
            CheckAccess(*db);
          }
        }
      }
      {
        sqlite::Statement mode(c, "PRAGMA journal_mode");
        wal = mode.Step() &&
              sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode.Handle(), 0)),
                              "wal") == 0;
      }
      const int64_t before = DataVersion(c);
      copied = true;  // from here on a (partial) copy may exist
      sqlite::Statement vacuum(c, "VACUUM INTO ?1");
      vacuum.Bind(1, Variant(dst));
      vacuum.Run();
      // Another connection committed while the copy was read.
      if (DataVersion(c) != before) RaiseInUse(src);
    }
    if (!locale.empty() || wal) {
      auto c = sqlite::Connection::Open(dst, false, false);
      // The copy keeps the original's journal mode (VACUUM INTO writes a rollback journal).
      if (wal) c->Exec("PRAGMA journal_mode=WAL");
      if (!locale.empty()) {
        auto db = Database::Open(dst, false);
        db->SetMeta("Locale", locale);
      }
    }
    // Someone opened the original while it was copied.
    if (IsDatabaseInUse(src)) RaiseInUse(src);
    AdoptOwnerModeAndFlush(dst, original);
    FlushFolderOf(dst);
  } catch (...) {
    // A failed compaction leaves no new file behind.
    if (copied) {
      for (const char* side : {"", "-wal", "-shm", "-journal"}) ::unlink((dst + side).c_str());
    }
    throw;
  }
}

}  // namespace bontaro::dao
