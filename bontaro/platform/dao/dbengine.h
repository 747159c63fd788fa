// The engine object of this thread: opens, creates and compacts databases and keeps the
// workgroup credentials used to open secured databases.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/platform/dao/type_codes.h"

namespace bontaro::dao {

class Database;

class Engine {
 public:
  // Opens an existing database. 3024 "Could not find file '<path>'." when missing; 3343
  // "Unrecognized database format '<path>'." for a directory, an empty, foreign or corrupt
  // file; 3051 when it cannot be read; for a secured database 3028 when SystemDB is missing
  // or no workgroup file, 3033 when it is another workgroup, 3029 when DefaultUser /
  // DefaultPassword are not a user of it. `readOnly` opens without writing, and so does a
  // file or folder that this user cannot write (then without a lock file; writes raise 3027).
  // The file's journal mode is kept. A "postgresql://" URI opens that server database
  // (backend.h), with DefaultPassword as the password when set and DefaultUser as the role
  // when it is not "Admin": 3029 for a refused login, 3024 for a server or database that
  // cannot be reached, with the server's reason and never the password.
  std::shared_ptr<Database> OpenDatabase(const std::string& path, bool exclusive = false,
                                         bool readOnly = false, const std::string& connect = "");
  // Creates a new, empty database and returns it open. `locale` (e.g. dbLangGeneral) is
  // stored with it; `option` (dbVersion40 = 64) is accepted. The file uses the write-ahead
  // log on a local file system and the rollback journal on a network one. 3204 "Database
  // already exists." when the file exists (it is not touched), 3044 when the folder does not
  // exist. A server URI creates that database on the server (3204 when it exists), with the
  // definitions its SQL needs (pg_sql_support.h).
  std::shared_ptr<Database> CreateDatabase(const std::string& path,
                                           const std::string& locale = dbLangGeneral,
                                           int32_t option = dbVersion40);
  // Writes a compacted copy of `source` to `target` (VACUUM INTO), after folding the source's
  // write-ahead log into it, so that both files hold every committed change. The copy keeps
  // the source's journal mode, owner, group and mode, and is flushed with its folder. 3045
  // while another connection of any program has the source open (or opens it during the
  // copy), 3024 for a missing source, 3204 when the target exists, 3343 for a source that is
  // no database; secured sources need the credentials as OpenDatabase. A failure leaves no
  // target file behind. A non-empty `locale` replaces the copy's locale; the other arguments
  // are accepted.
  void CompactDatabase(const std::string& source, const std::string& target,
                       const std::string& locale = "", int32_t options = 0,
                       const std::string& password = "");

  // Workgroup file used for secured database files; a server database ignores it (the server
  // checks DefaultUser / DefaultPassword as its login role).
  std::string SystemDB() const { return systemDB_; }
  void SystemDB(const std::string& value) { systemDB_ = value; }
  // User name used for secured databases ("Admin" by default).
  std::string DefaultUser() const { return defaultUser_; }
  void DefaultUser(const std::string& value) { defaultUser_ = value; }
  // Password used for secured databases; write-only, kept in memory only.
  void DefaultPassword(const std::string& value) { defaultPassword_ = value; }

  // Engine version text.
  std::string Version() const { return "4.0"; }

 private:
  friend Engine& DBEngine();
  Engine() = default;
  void CheckAccess(Database& db) const;
  std::string systemDB_;
  std::string defaultUser_ = "Admin";
  std::string defaultPassword_;
};

// This thread's engine, created on first use.
Engine& DBEngine();

}  // namespace bontaro::dao
