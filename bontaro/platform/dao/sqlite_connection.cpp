// SQLite implementation of the backend interface, over sqlite::Connection and
// sqlite::Statement: column types from the declared types, origins from SQLite's column
// metadata, client functions and collations registered with sqlite3_create_function_v2 and
// sqlite3_create_collation_v2.
#include "bontaro/platform/dao/sqlite_connection.h"

#include <strings.h>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/schema_reader.h"
#include "bontaro/platform/dao/sql_scan.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/sqlite_function_values.h"
#include "bontaro/platform/dao/type_mapping.h"

namespace bontaro::dao::sqlite {

namespace {

// Describes its result columns once, while being constructed, and serves Column and Value from
// that list. A reader of values therefore depends on columns_ matching the prepared statement
// column for column. It uses the plain constructor of sqlite::Statement, so these statements do
// not come from the pool.
class SqliteStatement final : public backend::Statement {
 public:
  // Members are initialised in declaration order: c_ copies the pointer first, then st_ takes the
  // moved one. With st_ declared before c_, the copy would be made from an emptied pointer and
  // Changes would dereference null.
  SqliteStatement(std::shared_ptr<Connection> c, std::string_view sql)
      : c_(c), st_(std::move(c), sql) {
    const int n = st_.ColumnCount();
    columns_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      ColumnMeta& m = columns_[static_cast<size_t>(i)];
      m.name = st_.ColumnName(i);
      // The declared type has to go in first, because Origin later overwrites some of the same
      // members, such as the size, with those of the table definition. A computed column like
      // count(*) has no origin table and keeps what this step gave it.
      ApplyDeclaredType(st_.DeclType(i), m);
      m.table = st_.OriginTable(i);
      m.column = st_.OriginColumn(i);
      if (!m.table.empty()) Origin(m);
    }
  }

  bool Step() override { return st_.Step(); }
  void Reset() override { st_.Reset(); }
  int ColumnCount() const override { return static_cast<int>(columns_.size()); }
  const ColumnMeta& Column(int i) const override { return columns_[static_cast<size_t>(i)]; }
  Variant Value(int i) const override {
    // Columns count from 0 here, while Bind and ParameterName count from 1. The column's metadata
    // goes along because SQLite's storage classes have none for dates or Booleans.
    return ReadValue(st_.Handle(), i, columns_[static_cast<size_t>(i)]);
  }
  int ParameterCount() const override { return st_.ParameterCount(); }
  void Bind(int index, const Variant& value) override { st_.Bind(index, value); }
  bool IsReadOnly() const override { return st_.IsReadOnly(); }
  // The count belongs to the connection, so read it before another INSERT, UPDATE or DELETE runs
  // there.
  int64_t Changes() const override { return c_->Changes(); }

 private:
  // Required, auto-numbered and key from the origin table's definition.
  void Origin(ColumnMeta& m) {
    bool found = false;
    // Runs for each column with an origin table, so a query of five table columns reads
    // definitions five times while it is prepared.
    const TableMeta t = ReadTable(*c_, m.table, found);
    if (!found) return;
    for (const auto& col : t.columns) {
      // SQLite ignores letter case in column names, so the spelling in the query's metadata need
      // not equal the one in the definition.
      if (strcasecmp(col.name.c_str(), m.column.c_str()) != 0) continue;
      m.required = col.required;
      m.autoIncrement = col.autoIncrement;
      m.primaryKey = col.primaryKey;
      m.attributes = col.attributes;
      m.size = col.size;
    }
  }

  std::shared_ptr<Connection> c_;
  sqlite::Statement st_;
  std::vector<ColumnMeta> columns_;
};

// Adapter from the backend interface to the shared sqlite::Connection. Inside this class the names
// Savepoint and QuoteIdentifier mean its own methods, so the namespace's versions need the
// sqlite:: prefix.
class SqliteConnection final : public backend::Connection {
 public:
  explicit SqliteConnection(std::shared_ptr<sqlite::Connection> c) : c_(std::move(c)) {}
  const std::shared_ptr<sqlite::Connection>& Underlying() const { return c_; }

  std::string_view Kind() const override { return "sqlite"; }
  std::string DisplayName() const override { return c_->Path(); }
  std::unique_ptr<backend::Statement> Prepare(std::string_view sql) override {
    return std::make_unique<SqliteStatement>(c_, sql);
  }
  void Exec(const std::string& sql) override { c_->Exec(sql); }
  // IMMEDIATE takes the write lock at once, so a competing writer is met here, where the busy
  // timeout can wait for it. A plain BEGIN would put that off to the first write, where a
  // transaction that has already read may fail without waiting. SQLite refuses a BEGIN inside a
  // transaction; nesting goes through the savepoint methods.
  void Begin() override { c_->Exec("BEGIN IMMEDIATE"); }
  void Commit() override { c_->Exec("COMMIT"); }
  // Calls sqlite3_exec directly because Exec raises and this method must not throw. The result is
  // dropped: after some errors SQLite has already rolled back by itself, and a second ROLLBACK
  // then merely reports that no transaction is active.
  void Rollback() noexcept override {
    sqlite3_exec(c_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Savepoint(const std::string& name) override {
    c_->Exec("SAVEPOINT " + QuoteIdentifier(name));
  }
  void ReleaseSavepoint(const std::string& name) override {
    c_->Exec("RELEASE " + QuoteIdentifier(name));
  }
  // ROLLBACK TO undoes the changes but leaves the savepoint open; ReleaseSavepoint is still needed
  // to take it off the stack.
  void RollbackToSavepoint(const std::string& name) noexcept override {
    const std::string sql = "ROLLBACK TO " + QuoteIdentifier(name);
    sqlite3_exec(c_->Handle(), sql.c_str(), nullptr, nullptr, nullptr);
  }
  int64_t LastInsertId() const override { return c_->LastInsertRowid(); }
  std::string InsertReturningKey(const std::string& insertSql, const std::string&) const override {
    return insertSql;  // the rowid of the insertion is the connection's
  }
  // Nothing to do here: SQLite's AUTOINCREMENT also takes explicitly inserted rowids into account
  // when it picks the next number.
  void SyncAutoNumber(const std::string&, const std::string&) override {}
  std::string QuoteIdentifier(std::string_view name) const override {
    // Without the qualifier this would call itself without end.
    return sqlite::QuoteIdentifier(name);
  }
  // The number in the text is the index for Bind: Placeholder(3) gives "?3", filled by Bind(3,
  // value). Repeating "?3" in the SQL reuses that one value.
  std::string Placeholder(int index) const override { return "?" + std::to_string(index); }

  std::vector<backend::ObjectInfo> Objects() override {
    // The underscore is escaped because LIKE takes a bare one for any character: unescaped, a user
    // table named "sqlitex1" would be hidden along with internal ones such as sqlite_sequence.
    sqlite::Statement st(c_,
                         "SELECT name, type = 'view' FROM sqlite_master WHERE type IN "
                         "('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY "
                         "name COLLATE NOCASE");
    std::vector<backend::ObjectInfo> out;
    while (st.Step())
      out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st.Handle(), 0)),
                     sqlite3_column_int(st.Handle(), 1) != 0});
    return out;
  }
  std::vector<ColumnMeta> TableColumns(const std::string& table, bool& found) override {
    return ReadTable(*c_, table, found).columns;
  }
  std::vector<backend::IndexInfo> Indexes(const std::string& table) override {
    bool found = false;
    std::vector<backend::IndexInfo> out;
    // The loop may run over a member of the returned object because binding to a data member keeps
    // the whole temporary alive. An accessor function in its place would not give that guarantee
    // before C++23.
    for (const auto& i : ReadTable(*c_, table, found).indexes)
      out.push_back({i.name, i.columns, i.primary, i.unique});
    return out;
  }
  std::string ViewSql(const std::string& view, bool& found) override {
    sqlite::Statement st(c_,
                         "SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE "
                         "NOCASE");
    st.Bind(1, Variant(view));
    // An empty result has two meanings, told apart by `found`: no such view, or a view whose
    // stored SQL is null.
    found = st.Step();
    if (!found) return {};
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.Handle(), 0));
    return t ? ViewSelectText(t) : std::string();
  }
  std::string ColumnTypeSql(int32_t type, int32_t size, bool autoIncrement) const override {
    // The type and size are ignored because SQLite accepts AUTOINCREMENT on nothing but an INTEGER
    // PRIMARY KEY. The text thus already makes the column the table's key, and a caller must not
    // add a second PRIMARY KEY.
    if (autoIncrement) return "INTEGER PRIMARY KEY AUTOINCREMENT";
    return DeclaredTypeFor(type, size);
  }

  // VACUUM needs the file to itself and fails inside a transaction, so the caller picks how long
  // to wait for other users. Both ways out restore 10000 ms, the timeout set by Connection::Open;
  // a change there has to be repeated here.
  void Compact(int lockTimeoutMs) override {
    sqlite3_busy_timeout(c_->Handle(), lockTimeoutMs);
    try {
      c_->Exec("VACUUM");
    } catch (...) {
      sqlite3_busy_timeout(c_->Handle(), 10000);
      throw;
    }
    sqlite3_busy_timeout(c_->Handle(), 10000);
  }
  // A file has no notifications; sharing clients use the refresh table.
  bool Listen(const std::string&) override { return false; }
  void Notify(const std::string&, const std::string&) override {}
  std::vector<std::string> TakeNotifications(const std::string&) override { return {}; }

  bool RegisterFunction(const std::string& name, int argumentCount,
                        backend::ScalarFunction fn) override {
    // SQLite owns the holder from the call on and deletes it through the last callback when the
    // function is replaced, the connection closes or the registration itself fails. Deleting it
    // here after an error would free it twice.
    auto* holder = new backend::ScalarFunction(std::move(fn));
    const int rc = sqlite3_create_function_v2(
        c_->Handle(), name.c_str(), argumentCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC, holder,
        [](sqlite3_context* ctx, int argc, sqlite3_value** argv) {
          auto& f = *static_cast<backend::ScalarFunction*>(sqlite3_user_data(ctx));
          std::vector<Variant> args;
          args.reserve(static_cast<size_t>(argc));
          for (int i = 0; i < argc; ++i) args.push_back(ArgumentValue(argv[i], false));
          // A C++ exception must not unwind through SQLite's C frames, so it becomes an SQL error
          // that fails the running statement with the exception's text.
          try {
            if (!SetResult(ctx, f(args))) sqlite3_result_error(ctx, "unsupported result type", -1);
          } catch (const std::exception& e) {
            sqlite3_result_error(ctx, e.what(), -1);
          }
        },
        nullptr, nullptr, [](void* p) { delete static_cast<backend::ScalarFunction*>(p); });
    if (rc != SQLITE_OK) c_->Raise(rc, "DAO.Database");
    return true;
  }
  bool RegisterCollation(const std::string& name, backend::Collation compare) override {
    auto* holder = new backend::Collation(std::move(compare));
    const int rc = sqlite3_create_collation_v2(
        c_->Handle(), name.c_str(), SQLITE_UTF8, holder,
        [](void* p, int na, const void* a, int nb, const void* b) {
          // The texts come with byte lengths and no promised terminator, hence the views. The
          // comparison must give a stable order, since indexes built with this collation are
          // searched by it.
          return (*static_cast<backend::Collation*>(p))(
              std::string_view(static_cast<const char*>(a), static_cast<size_t>(na)),
              std::string_view(static_cast<const char*>(b), static_cast<size_t>(nb)));
        },
        [](void* p) { delete static_cast<backend::Collation*>(p); });
    if (rc != SQLITE_OK) c_->Raise(rc, "DAO.Database");
    return true;
  }

  // A database file's users are those of its workgroup file (workgroup.h).
  void CreateUser(const std::string&, const std::string&) override { RaiseNoServerUsers(); }
  void ChangePassword(const std::string&, const std::string&) override { RaiseNoServerUsers(); }

 private:
  [[noreturn]] static void RaiseNoServerUsers() {
    throw DaoError(3251, "DAO.Database",
                   "Operation is not supported for this type of object. The users of a "
                   "database file are kept in its workgroup file.");
  }

  std::shared_ptr<sqlite::Connection> c_;
};

}  // namespace

std::shared_ptr<Connection> SqliteOf(const backend::Connection& c) {
  // SqliteConnection is local to this file, so other code needs this function to get at the
  // wrapped connection.
  const auto* s = dynamic_cast<const SqliteConnection*>(&c);
  return s ? s->Underlying() : nullptr;
}

std::unique_ptr<backend::Connection> OpenBackend(const std::string& path,
                                                 const backend::OpenOptions& options) {
  return std::make_unique<SqliteConnection>(
      Connection::Open(path, options.readOnly, options.create));
}

}  // namespace bontaro::dao::sqlite
