// The narrow backend interface of the engine object model: one connection to a database, one
// prepared statement, column metadata, transactions and savepoints, schema reading and the SQL
// of schema changes, function and collation registration. Each database product (an SQLite
// file, a PostgreSQL server) implements it in files of its own; errors of every backend are
// raised as DaoError with the engine's numbers. Nothing in this header names a product API.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/platform/dao/column_meta.h"
#include "bontaro/platform/dao/server_uri.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::dao::backend {

// One prepared statement. Bind, then Step through the rows (an action statement: Run).
class Statement {
 public:
  virtual ~Statement() = default;
  // Next row: True with a row, False when done. Raises the mapped DaoError.
  virtual bool Step() = 0;
  // Back before the first row; the bindings stay.
  virtual void Reset() = 0;
  void Run() {
    while (Step()) {
    }
  }

  // Result columns, known once prepared: name, type code, size, origin table and column,
  // required (NOT NULL), auto-numbered, part of the origin table's key.
  virtual int ColumnCount() const = 0;
  virtual const ColumnMeta& Column(int i) const = 0;
  // Column `i` (0-based) of the current row, typed by the column's type code.
  virtual Variant Value(int i) const = 0;

  // Number of parameters; Bind sets the 1-based parameter `index` (Empty and Null bind NULL).
  virtual int ParameterCount() const = 0;
  virtual void Bind(int index, const Variant& value) = 0;
  // True for a statement that reads only (a SELECT).
  virtual bool IsReadOnly() const = 0;
  // Rows changed by the last completed run of an action statement.
  virtual int64_t Changes() const = 0;
};

// A table or view of the database.
struct ObjectInfo {
  std::string name;
  bool view = false;
};

// An index of a table, as the engine's Index object shows it.
struct IndexInfo {
  std::string name;
  std::vector<std::string> columns;
  bool primary = false;
  bool unique = false;
};

// A scalar SQL function implemented by the client program, and a text comparison (negative,
// zero, positive like strcmp).
using ScalarFunction = std::function<Variant(const std::vector<Variant>& args)>;
using Collation = std::function<int(std::string_view a, std::string_view b)>;

class Connection {
 public:
  virtual ~Connection() = default;

  // "sqlite" or "postgresql".
  virtual std::string_view Kind() const = 0;
  // Where the database is, fit for logs and messages: a path, or a server URI without its
  // password.
  virtual std::string DisplayName() const = 0;

  // Prepares exactly one statement written in this backend's SQL (a statement kept after its
  // connection is closed raises 3420 when run): DaoError 3142 when a second
  // one follows, the mapped error when it does not prepare.
  virtual std::unique_ptr<Statement> Prepare(std::string_view sql) = 0;
  // Runs SQL without results (a script of several statements is allowed).
  virtual void Exec(const std::string& sql) = 0;

  // Transactions (one at a time) and named savepoints inside or outside one.
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;
  virtual void Savepoint(const std::string& name) = 0;
  virtual void ReleaseSavepoint(const std::string& name) = 0;
  virtual void RollbackToSavepoint(const std::string& name) noexcept = 0;

  // The auto-numbered key given to the last row inserted through this connection; 0 when
  // none. A backend without a connection-wide rowid learns it from the statement that
  // InsertReturningKey made.
  virtual int64_t LastInsertId() const = 0;
  // `insertSql` (an INSERT) changed so that running it yields the new row's `keyColumn` for
  // LastInsertId (PostgreSQL: RETURNING; SQLite: unchanged).
  virtual std::string InsertReturningKey(const std::string& insertSql,
                                         const std::string& keyColumn) const = 0;

  // After rows with explicit values were inserted into the auto-numbered `column` of
  // `table`: the next generated number follows the largest one stored (PostgreSQL moves the
  // column's sequence; SQLite needs nothing).
  virtual void SyncAutoNumber(const std::string& table, const std::string& column) = 0;

  // Identifier in this backend's quoting; a name from data never reaches SQL otherwise.
  virtual std::string QuoteIdentifier(std::string_view name) const = 0;
  // Text of the 1-based positional parameter `index` ("?1", "$1").
  virtual std::string Placeholder(int index) const = 0;

  // Schema reading: tables and views (not the backend's own), a table's columns, its indexes,
  // a view's SELECT text. `found` is False when there is no such table or view.
  virtual std::vector<ObjectInfo> Objects() = 0;
  virtual std::vector<ColumnMeta> TableColumns(const std::string& table, bool& found) = 0;
  virtual std::vector<IndexInfo> Indexes(const std::string& table) = 0;
  virtual std::string ViewSql(const std::string& view, bool& found) = 0;
  // Schema changing: the column type of a type code in CREATE / ALTER TABLE (with the
  // auto-numbering clause when `autoIncrement`).
  virtual std::string ColumnTypeSql(int32_t type, int32_t size, bool autoIncrement) const = 0;

  // Compaction in place: the database gives free space back and refreshes its statistics
  // (PostgreSQL: VACUUM (FULL, ANALYZE), waiting at most `lockTimeoutMs` for each table's
  // lock, 3218 after that; SQLite: VACUUM). Runs outside a transaction.
  virtual void Compact(int lockTimeoutMs) = 0;

  // Change notification without a query: Listen subscribes this connection to `channel`
  // (False when the backend has no notifications: SQLite); Notify sends `payload` to every
  // listener of `channel`, delivered when the sender's transaction commits; TakeNotifications
  // returns the payloads that arrived for `channel` since the last call, reading only what the
  // server has already sent.
  virtual bool Listen(const std::string& channel) = 0;
  virtual void Notify(const std::string& channel, const std::string& payload) = 0;
  virtual std::vector<std::string> TakeNotifications(const std::string& channel) = 0;

  // Registers a client function or a text comparison for this connection's SQL. False when
  // the backend cannot run client code (a server): the SQL translation then uses the
  // server's own functions and collations.
  virtual bool RegisterFunction(const std::string& name, int argumentCount, ScalarFunction fn) = 0;
  virtual bool RegisterCollation(const std::string& name, Collation compare) = 0;

  // Users of a database whose users are the server's own (its login roles): CreateUser adds
  // one (3012 when the name is taken), ChangePassword replaces one's password (3029 when there
  // is no such user). The password leaves the client only hashed. A database whose users live
  // in a workgroup file (SQLite) raises 3251.
  virtual void CreateUser(const std::string& name, const std::string& password) = 0;
  virtual void ChangePassword(const std::string& name, const std::string& password) = 0;
};

// How to open a database.
struct OpenOptions {
  bool readOnly = false;
  bool create = false;  // SQLite: create the file; PostgreSQL: create the database on the server
  // Credentials given by the caller (settings, workgroup arguments). An empty password leaves
  // it to the URI or libpq's own sources (PGPASSFILE, the service file).
  std::string user;
  std::string password;
};

// Opens a database: a server URI opens the PostgreSQL backend, anything else an SQLite file.
// Raises the engine's open errors (3024, 3051, 3343, 3029, ...).
std::unique_ptr<Connection> Open(const std::string& location, const OpenOptions& options);

}  // namespace bontaro::dao::backend
