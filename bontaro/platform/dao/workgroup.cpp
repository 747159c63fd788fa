// Workgroup files (SQLite) with users and Argon2 password hashes, and the marks a secured
// database carries.
#include "bontaro/platform/dao/workgroup.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <cerrno>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/dbengine.h"
#include "bontaro/platform/dao/server_uri.h"
#include "bontaro/platform/dao/sqlite_backend.h"

namespace bontaro::dao {

namespace {
// Source name given to the errors raised in this file, those of server URIs included.
const char* kSource = "DAO.Workspace";

void InitSodium() {
  // When the start fails, the exception leaves the flag unset, so the next call tries again
  // instead of going on without libsodium.
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw DaoError(kErrEngine, kSource, "libsodium cannot start.");
  });
}

std::string Hash(const std::string& password) {
  InitSodium();
  // The result is a NUL-terminated text that holds the algorithm, its limits and a random salt
  // beside the hash. So the accounts table needs no salt column, and hashing one password twice
  // gives two different texts.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw DaoError(kErrEngine, kSource, "Out of memory while hashing a password.");
  return out;
}

std::shared_ptr<sqlite::Connection> OpenWorkgroup(const std::string& path, bool write) {
  struct stat st {};
  // SQLite takes an empty file for a valid empty database, so size 0 is refused here together with
  // missing files and folders.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
    RaiseDao(kErrWorkgroupMissing, kSource);
  std::shared_ptr<sqlite::Connection> c;
  try {
    c = sqlite::Connection::Open(path, !write, false);
    // Names the table only a workgroup file is expected to have, so that another SQLite database
    // fails here with the same error as a missing file, not later in the caller's own query.
    sqlite::Statement probe(c, "SELECT \"Id\" FROM \"MSysWorkgroup\"");
  } catch (const DaoError&) {
    RaiseDao(kErrWorkgroupMissing, kSource);
  }
  return c;
}

// A workgroup file made here, owner only (0600: it holds the password hashes), and only when
// no file has the name; SQLite then fills the empty file and gives its journal the same mode.
// Removed again unless the creation completes (Keep).
class NewPrivateFile {
 public:
  explicit NewPrivateFile(const std::string& path) : path_(path) {
    // O_EXCL makes the existence check and the creation one step, and it also refuses a symbolic
    // link at that name. When the open fails the constructor throws, so the destructor never runs
    // and a file that was already there is not unlinked.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) RaiseDao(errno == EEXIST ? kErrDatabaseExists : kErrCannotOpen, kSource);
    ::close(fd);
  }
  ~NewPrivateFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  // A copy would unlink the same path a second time, possibly after Keep was called on the other
  // object.
  NewPrivateFile(const NewPrivateFile&) = delete;
  NewPrivateFile& operator=(const NewPrivateFile&) = delete;
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

std::string ColText(sqlite3_stmt* st, int i) {
  // The pointer belongs to the statement and lasts only until its next step, hence the copy into a
  // string. A NULL column reads as "".
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return t ? t : "";
}

// A user name as names are compared: Unicode case folding after canonical composition, so
// "Jürgen", "JÜRGEN" and a decomposed "ju\u0308rgen" are one name. SQLite's NOCASE folds ASCII
// only, so the comparison happens here. A name that is not valid UTF-8 compares as its bytes.
std::string FoldedName(const std::string& name) {
  utf8proc_uint8_t* folded = nullptr;
  const auto n = utf8proc_map(
      reinterpret_cast<const utf8proc_uint8_t*>(name.data()),
      static_cast<utf8proc_ssize_t>(name.size()), &folded,
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
  // A negative result is an error code and comes without a buffer, so there is nothing to free on
  // this path.
  if (n < 0) return name;
  std::string out(reinterpret_cast<const char*>(folded), static_cast<size_t>(n));
  // utf8proc allocates the result with malloc, so free must release it, not delete.
  std::free(folded);
  return out;
}

// What FindAccount hands to its callers. The rowid lets a later UPDATE or DELETE hit exactly the
// row found, however the caller spelled the name.
struct Account {
  int64_t rowid;
  std::string hash;
};

// The account whose name equals `user` ignoring letter case.
std::optional<Account> FindAccount(const std::shared_ptr<sqlite::Connection>& c,
                                   const std::string& user) {
  const std::string wanted = FoldedName(user);
  // Reads the rows one by one, because the folded comparison cannot be put into the SQL text. The
  // cost grows with the number of users, as each stored name is folded again on every call.
  sqlite::Statement q(c, "SELECT rowid, \"Name\", \"Hash\" FROM \"MSysAccounts\"");
  while (q.Step()) {
    if (FoldedName(ColText(q.Handle(), 1)) == wanted)
      return Account{sqlite3_column_int64(q.Handle(), 0), ColText(q.Handle(), 2)};
  }
  return std::nullopt;
}
// The server database a URI names, logged in with the engine's credentials.
std::shared_ptr<Database> OpenServer(const std::string& uri) {
  return DBEngine().OpenDatabase(uri);
}
}  // namespace

void AddDatabaseUser(Database& db, const std::string& user, const std::string& password) {
  db.Backend().CreateUser(user, password);
}

void SetDatabaseUserPassword(Database& db, const std::string& user, const std::string& password) {
  db.Backend().ChangePassword(user, password);
}

void CreateWorkgroup(const std::string& path, const std::string& user,
                     const std::string& password) {
  if (IsServerUri(path))
    throw DaoError(3251, kSource,
                   "Operation is not supported for this type of object. The users of '" +
                       RedactedUri(path) + "' are the server's roles; there is no workgroup file.");
  InitSodium();
  // Declared before the connection and the savepoint, so on an exception it is destroyed last: the
  // savepoint and the connection end first, and only then is the unfinished file unlinked.
  NewPrivateFile created(path);
  auto c = sqlite::Connection::Open(path, false, true);
  unsigned char id[16];
  randombytes_buf(id, sizeof id);
  // 16 bytes give 32 digits, plus one place for the terminating NUL that sodium_bin2hex writes.
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, id, sizeof id);
  std::string idText(hex);
  // sodium_bin2hex writes lowercase; the id is stored in capitals, so byte 0x3f ends up as "3F".
  for (char& ch : idText) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Both tables and their first rows take effect together at Commit.
  sqlite::Savepoint sp(*c);
  c->Exec("CREATE TABLE \"MSysWorkgroup\" (\"Id\" TEXT NOT NULL)");
  c->Exec(
      "CREATE TABLE \"MSysAccounts\" (\"Name\" TEXT PRIMARY KEY COLLATE NOCASE, \"Hash\" TEXT "
      "NOT NULL)");
  {
    sqlite::Statement ins(c, "INSERT INTO \"MSysWorkgroup\" (\"Id\") VALUES (?1)");
    ins.Bind(1, Variant(idText));
    ins.Run();
  }
  {
    sqlite::Statement ins(c, "INSERT INTO \"MSysAccounts\" (\"Name\", \"Hash\") VALUES (?1, ?2)");
    ins.Bind(1, Variant(user));
    ins.Bind(2, Variant(Hash(password)));
    ins.Run();
  }
  sp.Commit();
  // Must stay after the commit: an error in any earlier step then still removes the file, and a
  // new attempt does not fail because the name is taken.
  created.Keep();
}

void AddWorkgroupUser(const std::string& path, const std::string& user,
                      const std::string& password) {
  // The temporary pointer from OpenServer lives until the end of this statement, so the database
  // stays open while the role is created.
  if (IsServerUri(path)) return AddDatabaseUser(*OpenServer(path), user, password);
  // Argon2 is slow by design. Hashing before the transaction begins keeps other writers from
  // waiting for it.
  const std::string hash = Hash(password);
  auto c = OpenWorkgroup(path, true);
  // The check and the insert in one write transaction, so two programs cannot add the
  // same user side by side.
  c->Exec("BEGIN IMMEDIATE");
  try {
    // The NOCASE primary key would catch only names that differ in ASCII case; this lookup also
    // finds "JÜRGEN" when "Jürgen" exists.
    if (FindAccount(c, user)) throw DaoError(kErrObjectExists, kSource, ObjectExistsText(user));
    sqlite::Statement ins(c, "INSERT INTO \"MSysAccounts\" (\"Name\", \"Hash\") VALUES (?1, ?2)");
    ins.Bind(1, Variant(user));
    ins.Bind(2, Variant(hash));
    ins.Run();
    c->Exec("COMMIT");
  } catch (...) {
    // Called directly with its result ignored, so a failing rollback cannot replace the error that
    // is being passed on.
    sqlite3_exec(c->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SetWorkgroupPassword(const std::string& path, const std::string& user,
                          const std::string& password) {
  if (IsServerUri(path)) return SetDatabaseUserPassword(*OpenServer(path), user, password);
  auto c = OpenWorkgroup(path, true);
  const auto account = FindAccount(c, user);
  if (!account) RaiseDao(kErrBadAccount, kSource);
  sqlite::Statement up(c, "UPDATE \"MSysAccounts\" SET \"Hash\" = ?2 WHERE rowid = ?1");
  up.Bind(1, Variant(static_cast<long long>(account->rowid)));
  up.Bind(2, Variant(Hash(password)));
  up.Run();
  // The lookup and the update are separate steps. When another program deletes the row between
  // them, the update changes nothing, and that is reported like an unknown user.
  if (c->Changes() == 0) RaiseDao(kErrBadAccount, kSource);
}

void RemoveWorkgroupUser(const std::string& path, const std::string& user) {
  auto c = OpenWorkgroup(path, true);
  const auto account = FindAccount(c, user);
  if (!account) RaiseDao(kErrItemNotFound, kSource);
  sqlite::Statement del(c, "DELETE FROM \"MSysAccounts\" WHERE rowid = ?1");
  del.Bind(1, Variant(static_cast<long long>(account->rowid)));
  del.Run();
  // Zero changes means the row went away after the lookup, which counts as absent too.
  if (c->Changes() == 0) RaiseDao(kErrItemNotFound, kSource);
}

std::vector<std::string> WorkgroupUsers(const std::string& path) {
  auto c = OpenWorkgroup(path, false);
  // The sort uses the column's NOCASE collation: "anna" comes before "Bert", while letters outside
  // ASCII follow by their byte values.
  sqlite::Statement q(c, "SELECT \"Name\" FROM \"MSysAccounts\" ORDER BY \"Name\"");
  std::vector<std::string> names;
  while (q.Step()) names.push_back(ColText(q.Handle(), 0));
  return names;
}

std::string WorkgroupId(const std::string& path) {
  auto c = OpenWorkgroup(path, false);
  sqlite::Statement q(c, "SELECT \"Id\" FROM \"MSysWorkgroup\"");
  // The table can exist without a row; that file counts as no workgroup file either.
  if (!q.Step()) RaiseDao(kErrWorkgroupMissing, kSource);
  return ColText(q.Handle(), 0);
}

bool VerifyWorkgroupUser(const std::string& path, const std::string& user,
                         const std::string& password) {
  // Needed here because this path does not go through Hash, which starts libsodium for the other
  // callers.
  InitSodium();
  auto c = OpenWorkgroup(path, false);
  const auto account = FindAccount(c, user);
  // An unknown user and a wrong password give the same false; only a file that cannot be used as a
  // workgroup raises an error.
  if (!account) return false;
  // Takes salt and limits from the stored text, so existing hashes still verify after the limits
  // in Hash are changed.
  return crypto_pwhash_str_verify(account->hash.c_str(), password.data(), password.size()) == 0;
}

void SecureDatabase(Database& db, const std::string& workgroupPath, const std::string& owner,
                    const std::string& password) {
  // A server checks its users itself; marks stored there would protect nothing.
  if (db.OnServer())
    throw DaoError(3251, kSource,
                   "Operation is not supported for this type of object. A server database is "
                   "secured by the server's roles.");
  // Both the id and the credentials are checked before the first mark is written, so a refused
  // call leaves the database as it was.
  const std::string id = WorkgroupId(workgroupPath);
  if (!VerifyWorkgroupUser(workgroupPath, owner, password)) RaiseDao(kErrBadAccount, kSource);
  db.SetMeta("WorkgroupId", id);
  // Stored as the caller spelled it, which may differ in case from the account's name, since the
  // check above compares folded names.
  db.SetMeta("Owner", owner);
}

bool IsSecured(const Database& db) {
  // The workgroup id alone decides; the owner mark plays no part.
  return !SecuredWorkgroupId(db).empty();
}

std::string SecuredWorkgroupId(const Database& db) {
  return db.GetMeta("WorkgroupId");
}

std::string DatabaseOwner(const Database& db) {
  return db.GetMeta("Owner");
}

}  // namespace bontaro::dao
