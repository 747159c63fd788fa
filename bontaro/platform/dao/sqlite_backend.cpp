// SQLite connection and statement wrappers, and the mapping of SQLite's result codes to the
// engine's error numbers.
#include "bontaro/platform/dao/sqlite_backend.h"

#include <sys/stat.h>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_functions.h"
#include "bontaro/platform/dao/sql_scan.h"
#include "bontaro/platform/dao/type_mapping.h"

namespace bontaro::dao::sqlite {

namespace {
constexpr int kBusyTimeoutMs = 10000;

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}
}  // namespace

// A quote inside the name is doubled, so a"b becomes "a""b"; otherwise the name would end early.
std::string QuoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('"');
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Ends in a throw on all paths, which Step relies on: it has no return after this call. rc should
// be the extended code, whose low eight bits hold the primary one: SQLITE_CONSTRAINT_UNIQUE is
// 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. Codes without a case keep kErrEngine and
// SQLite's own message.
void RaiseMapped(int rc, const std::string& message, const std::string& source) {
  const int primary = rc & 0xff;
  int32_t number = kErrEngine;
  std::string description = message;
  switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      number = kErrLocked;
      description = DaoErrorDescription(kErrLocked) + " (" + message + ")";
      break;
    case SQLITE_READONLY:
      number = kErrReadOnly;
      description = DaoErrorDescription(kErrReadOnly);
      break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      number = kErrUnrecognizedFormat;
      break;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      number = kErrCannotOpen;
      break;
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
        number = kErrDuplicateKey;
        description = DaoErrorDescription(kErrDuplicateKey);
      } else if (rc == SQLITE_CONSTRAINT_NOTNULL) {
        // "NOT NULL constraint failed: Table.Field" names the column as the engine's text does.
        number = kErrRequired;
        const size_t colon = message.rfind(": ");
        const std::string qualified = colon == std::string::npos ? "" : message.substr(colon + 2);
        // For Orders.Date the first dot gives table Orders and column Date. Without a dot SQLite's
        // message is kept.
        const size_t dot = qualified.find('.');
        if (dot != std::string::npos)
          description = RequiredText(qualified.substr(0, dot), qualified.substr(dot + 1));
      } else {
        number = 3317;  // validation rule violated
      }
      break;
    // SQLITE_ERROR covers many faults, so the wording of the message has to tell them apart. Text
    // that matches none of these keeps kErrEngine.
    case SQLITE_ERROR:
      if (Contains(message, "no such table")) {
        number = kErrInputTable;
      } else if (Contains(message, "already exists")) {
        number = kErrObjectExists;
      } else if (Contains(message, "no such column")) {
        number = kErrTooFewParameters;
      } else if (Contains(message, "syntax error") || Contains(message, "incomplete input")) {
        number = kErrSyntax;
      } else if (Contains(message, "duplicate column name")) {
        number = kErrFieldDefinedTwice;
      }
      break;
    default:
      break;
  }
  throw DaoError(number, source, description);
}

namespace {
// "file:" URI of an absolute path, with the characters that URIs reserve escaped.
std::string FileUri(const std::string& path) {
  // The percent sign is escaped as well, or SQLite would decode one that is part of the path. A
  // question mark (0x3F) becomes %3F: the high half is 3 and the low half 15, digit F. Open can
  // then add ?immutable=1 as the real query.
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char ch : path) {
    if (ch == '?' || ch == '#' || ch == '%' || ch < 0x20) {
      uri += '%';
      uri += hex[ch >> 4];
      uri += hex[ch & 15];
    } else {
      uri += static_cast<char>(ch);
    }
  }
  return uri;
}

// A file that is missing, or that stat cannot reach, counts as having no bytes.
bool FileHasBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}
}  // namespace

std::shared_ptr<Connection> Connection::Open(const std::string& path, bool readOnly, bool create) {
  // Held by a shared_ptr from the start, so an exception below runs the destructor, which closes
  // the handle.
  std::shared_ptr<Connection> c(new Connection());
  c->path_ = path;
  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (create) flags |= SQLITE_OPEN_CREATE;
  // SQLite takes no mutex for this connection, so two threads must not use it at the same time.
  flags |= SQLITE_OPEN_NOMUTEX;
  // Opens `name` and reads the schema, which proves that the file is a database; the result
  // code of that read.
  auto attempt = [&](const std::string& name, int how) {
    // Matters on the second attempt, which would otherwise leak the first handle.
    if (c->db_) sqlite3_close_v2(c->db_);
    c->db_ = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &c->db_, how, nullptr);
    // A failed open can still yield a handle, which holds the message; the destructor closes it.
    if (rc != SQLITE_OK) {
      const std::string msg = c->db_ ? sqlite3_errmsg(c->db_) : "cannot open";
      RaiseMapped(rc, msg, "DAO.DBEngine");
    }
    // Makes the sqlite3_exec below return extended codes; the retry test compares against two of
    // them.
    sqlite3_extended_result_codes(c->db_, 1);
    sqlite3_busy_timeout(c->db_, kBusyTimeoutMs);
    // What the dialect translation writes: the text collation and the dialect's functions.
    const int registered = jet::RegisterFunctions(c->db_);
    if (registered != SQLITE_OK) RaiseMapped(registered, sqlite3_errmsg(c->db_), "DAO.DBEngine");
    return sqlite3_exec(c->db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  };
  int check = attempt(path, flags);
  // A write-ahead-log database in a folder that this user cannot write: its shared-memory
  // file cannot be made. With no log beside it, the file alone holds every committed change,
  // so it is read as an unchanging file (no locks, no side files).
  if (readOnly && (check == SQLITE_READONLY_DIRECTORY || check == SQLITE_READONLY_CANTINIT) &&
      !FileHasBytes(path + "-wal"))
    check = attempt(FileUri(path) + "?immutable=1", flags | SQLITE_OPEN_URI);
  if (check != SQLITE_OK) {
    const int primary = check & 0xff;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
      throw DaoError(kErrUnrecognizedFormat, "DAO.DBEngine", UnrecognizedFormatText(path));
    RaiseMapped(check, sqlite3_errmsg(c->db_), "DAO.DBEngine");
  }
  return c;
}

Connection::~Connection() {
  // Pooled statements go first: while statements remain, sqlite3_close_v2 keeps the connection
  // open until the last one is finalized.
  ClearStatementPool();
  if (db_) sqlite3_close_v2(db_);
}

// The entry leaves the pool, so two Statements with the same text cannot share one sqlite3_stmt.
// Texts must match byte for byte. The note kept with the statement moves to the new user.
sqlite3_stmt* Connection::TakeIdle(std::string_view sql, std::shared_ptr<void>& note,
                                   std::string* text) {
  for (size_t i = idle_.size(); i-- > 0;) {
    if (idle_[i].sql != sql) continue;
    sqlite3_stmt* stmt = idle_[i].stmt;
    note = std::move(idle_[i].note);
    if (text) *text = std::move(idle_[i].sql);
    idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(i));
    return stmt;
  }
  return nullptr;
}

void Connection::GiveBack(std::string sql, sqlite3_stmt* stmt,
                          std::shared_ptr<void> note) noexcept {
  // The reset ends a read that the statement may still hold open, and clearing the bindings keeps
  // old values from reaching the next user.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  try {
    bool idle = !db_;
    for (const auto& e : idle_) idle = idle || e.sql == sql;
    if (idle) {
      sqlite3_finalize(stmt);  // one idle statement per text is enough
      return;
    }
    // Returned statements go to the back, so the front one has been idle longest.
    if (idle_.size() >= kPoolSize) {
      sqlite3_finalize(idle_.front().stmt);
      idle_.erase(idle_.begin());
    }
    idle_.push_back({std::move(sql), stmt, std::move(note)});
  } catch (...) {
    sqlite3_finalize(stmt);  // no room to keep it: prepared again when next needed
  }
}

void Connection::ClearStatementPool() noexcept {
  for (auto& e : idle_) sqlite3_finalize(e.stmt);
  idle_.clear();
}

void Connection::Exec(const std::string& sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    if (err) sqlite3_free(err);
    RaiseMapped(sqlite3_extended_errcode(db_), msg, "DAO.Database");
  }
}

// The text is that of the connection's latest error, so call this before another SQLite call on
// the connection.
void Connection::Raise(int rc, const std::string& source) const {
  RaiseMapped(rc, sqlite3_errmsg(db_), source);
}

// The pointer made from this owns nothing, so the statement does not keep the connection alive.
// Names match whatever their letter case, and realName receives the stored spelling. Both output
// pointers may be null.
bool Connection::ObjectExists(const std::string& name, std::string* type, std::string* realName) {
  Statement st(std::shared_ptr<Connection>(std::shared_ptr<Connection>{}, this),
               "SELECT type, name FROM sqlite_master WHERE type IN ('table','view') AND "
               "name = ?1 COLLATE NOCASE",
               Statement::kReuse);
  st.Bind(1, Variant(name));
  if (!st.Step()) return false;
  if (type) *type = reinterpret_cast<const char*>(sqlite3_column_text(st.Handle(), 0));
  if (realName) *realName = reinterpret_cast<const char*>(sqlite3_column_text(st.Handle(), 1));
  return true;
}

Statement::Statement(std::shared_ptr<Connection> connection, std::string_view sql)
    : connection_(std::move(connection)) {
  PrepareNew(sql);
}

Statement::Statement(std::shared_ptr<Connection> connection, std::string_view sql, ReuseTag)
    : connection_(std::move(connection)), reuse_(true) {
  stmt_ = connection_->TakeIdle(sql, note_, &sql_);
  if (stmt_) return;
  // Kept for GiveBack, which files the statement under this text; on a pool hit TakeIdle has
  // filled sql_ already.
  sql_ = sql;
  PrepareNew(sql);
}

void Statement::PrepareNew(std::string_view sql) {
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(connection_->Handle(), sql.data(), static_cast<int>(sql.size()),
                                    &stmt_, &tail);
  if (rc != SQLITE_OK)
    connection_->Raise(sqlite3_extended_errcode(connection_->Handle()), "DAO.Database");
  // Blank or comment-only text prepares without error but yields no statement.
  if (!stmt_)
    throw DaoError(kErrSyntax, "DAO.Database", "Invalid SQL statement; the text is empty.");
  // Exactly one statement comes from a text: SQLite would leave a second one in the tail,
  // and whoever runs the text next (a view's CREATE, a save) would run it too.
  const char* end = sql.data() + sql.size();
  // SELECT 1; -- done passes, while SELECT 1; SELECT 2 is refused. This runs inside a constructor,
  // and one that throws gets no destructor call, so the statement must be finalized here.
  if (tail && !OnlyBlanksAndComments(std::string_view(tail, static_cast<size_t>(end - tail)))) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    RaiseDao(kErrCharactersAfterEnd, "DAO.Database");
  }
}

Statement::~Statement() {
  if (!stmt_) return;
  if (reuse_)
    connection_->GiveBack(std::move(sql_), stmt_, std::move(note_));
  else
    sqlite3_finalize(stmt_);
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Code and message are read before the reset, which may change the connection's error state. The
  // reset also lets go of locks held by the failed statement.
  const int ext = sqlite3_extended_errcode(connection_->Handle());
  const std::string msg = sqlite3_errmsg(connection_->Handle());
  sqlite3_reset(stmt_);
  RaiseMapped(ext, msg, "DAO.Database");
}

// Bound values survive a reset, so a parameter that should change must be bound again.
void Statement::Reset() {
  sqlite3_reset(stmt_);
}

namespace {
// SQLite returns null where there is nothing to name, for example the origin table of a computed
// column or the name of a plain ? parameter.
std::string Text(const char* s) {
  return s ? std::string(s) : std::string();
}
}  // namespace

std::string Statement::ColumnName(int i) const {
  return Text(sqlite3_column_name(stmt_, i));
}
std::string Statement::DeclType(int i) const {
  return Text(sqlite3_column_decltype(stmt_, i));
}
std::string Statement::OriginTable(int i) const {
  return Text(sqlite3_column_table_name(stmt_, i));
}
std::string Statement::OriginColumn(int i) const {
  return Text(sqlite3_column_origin_name(stmt_, i));
}
std::string Statement::OriginDatabase(int i) const {
  return Text(sqlite3_column_database_name(stmt_, i));
}
// Parameters count from 1, as in Bind, while the column calls above count from 0.
std::string Statement::ParameterName(int i) const {
  return Text(sqlite3_bind_parameter_name(stmt_, i));
}

void Statement::Bind(int index, const Variant& v) {
  int rc = SQLITE_OK;
  switch (v.VarType()) {
    case vbEmpty:
    case vbNull:
      rc = sqlite3_bind_null(stmt_, index);
      break;
    case vbBoolean:
      // True goes in as -1, so SQL that compares the value with 1 will not match it.
      rc = sqlite3_bind_int(stmt_, index, v.AsBoolean() ? -1 : 0);
      break;
    case vbByte:
      rc = sqlite3_bind_int(stmt_, index, v.AsByte());
      break;
    case vbInteger:
      rc = sqlite3_bind_int(stmt_, index, v.AsInteger());
      break;
    case vbLong:
      rc = sqlite3_bind_int(stmt_, index, v.AsLong());
      break;
    case vbLongLong:
      rc = sqlite3_bind_int64(stmt_, index, v.AsLongLong());
      break;
    case vbSingle:
      rc = sqlite3_bind_double(stmt_, index, v.AsSingle());
      break;
    case vbDouble:
      rc = sqlite3_bind_double(stmt_, index, v.AsDouble());
      break;
    case vbCurrency:
      // The scaled integer counts ten-thousandths: 125000 gives 12.5.
      rc = sqlite3_bind_double(stmt_, index, static_cast<double>(v.AsCurrency().scaled) / 10000.0);
      break;
    case vbDate: {
      const std::string iso = DateToIso(v.AsDate());
      // The string is local to this case, so SQLITE_TRANSIENT makes SQLite take its own copy.
      rc = sqlite3_bind_text(stmt_, index, iso.data(), static_cast<int>(iso.size()),
                             SQLITE_TRANSIENT);
      break;
    }
    case vbString: {
      const std::string_view s = v.AsString();
      rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    case vbByteArray: {
      const auto& b = v.AsBytes();
      // A null pointer would bind SQL NULL, so an empty array passes a non-null one with length 0
      // and stays a zero-length blob.
      rc = sqlite3_bind_blob(stmt_, index, b.empty() ? "" : static_cast<const void*>(b.data()),
                             static_cast<int>(b.size()), SQLITE_TRANSIENT);
      break;
    }
    default:
      throw DaoError(kErrConversion, "DAO.Parameter", DaoErrorDescription(kErrConversion));
  }
  if (rc != SQLITE_OK) connection_->Raise(rc, "DAO.Parameter");
}

// Starts a transaction when none is open, and nests inside one otherwise. With nested Savepoints
// the shared name refers to the latest, so they must end in reverse order.
Savepoint::Savepoint(Connection& c) : c_(c) {
  c_.Exec("SAVEPOINT bontaro_change");
}

Savepoint::~Savepoint() {
  // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so RELEASE must follow.
  // The result is ignored because a destructor should not throw.
  if (!done_) {
    sqlite3_exec(c_.Handle(), "ROLLBACK TO bontaro_change; RELEASE bontaro_change", nullptr,
                 nullptr, nullptr);
  }
}

void Savepoint::Commit() {
  c_.Exec("RELEASE bontaro_change");
  // Set after the release, so if that throws the destructor still rolls back.
  done_ = true;
}

}  // namespace bontaro::dao::sqlite
