// The narrow SQLite backend of the engine object model: connection, statement, column
// origin, error mapping. Nothing above this file calls the sqlite3 API except through it and
// type_mapping.h, so a second backend can follow behind the same classes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/runtime/variant.h"

namespace bontaro::dao::sqlite {

// SQL identifier in double quotes, inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

class Connection {
 public:
  // Opens an existing file (readOnly: without writing) or creates one (`create`); sets the
  // busy timeout (10 s) and checks that it is a database: 3343 for a file that is not one,
  // 3051 when it cannot be opened. The file's journal mode is kept as it is.
  static std::shared_ptr<Connection> Open(const std::string& path, bool readOnly, bool create);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* Handle() const { return db_; }
  const std::string& Path() const { return path_; }
  // Runs SQL without results (several statements allowed); raises the mapped error.
  void Exec(const std::string& sql);
  int64_t LastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }
  int32_t Changes() const { return sqlite3_changes(db_); }
  // Raises the DaoError that matches result code `rc` and the connection's message.
  [[noreturn]] void Raise(int rc, const std::string& source) const;
  // True when `name` is a table or view of the main schema (letter case ignored); `type`
  // receives "table" or "view".
  bool ObjectExists(const std::string& name, std::string* type = nullptr,
                    std::string* realName = nullptr);

  // Internal statement pool, so that statements run again and again (one per saved row) are
  // prepared once. TakeIdle hands out an idle statement prepared from exactly `sql` (reset,
  // bindings cleared) together with the note its last user attached, or nullptr; the caller
  // owns it until GiveBack. GiveBack keeps `stmt` for reuse (finalizing it when one for the
  // same text is idle already, and the least recently used beyond the pool size). Statements
  // in the pool hold no locks; SQLite re-prepares them itself when the schema changes.
  // `text` (when given) receives the pooled copy of the SQL text.
  sqlite3_stmt* TakeIdle(std::string_view sql, std::shared_ptr<void>& note,
                         std::string* text = nullptr);
  void GiveBack(std::string sql, sqlite3_stmt* stmt, std::shared_ptr<void> note) noexcept;
  // Finalizes every idle statement.
  void ClearStatementPool() noexcept;

 private:
  Connection() = default;
  struct IdleStatement {
    std::string sql;
    sqlite3_stmt* stmt;
    std::shared_ptr<void> note;
  };
  static constexpr size_t kPoolSize = 32;
  sqlite3* db_ = nullptr;
  std::string path_;
  // Idle statements, most recently returned last. A few dozen at most, searched from the end,
  // so taking and giving back allocate nothing.
  std::vector<IdleStatement> idle_;
};

class Statement {
 public:
  // Prepares one statement; raises the mapped error, and 3142 when anything but blanks,
  // comments and the closing ";" follows the first statement of `sql`.
  Statement(std::shared_ptr<Connection> connection, std::string_view sql);
  // Reuse: takes an idle prepared statement of the same text from the connection's pool when
  // there is one (errors a new prepare would raise then come from the first Step instead) and
  // gives it back to the pool when destroyed. For statements that are run, not inspected.
  enum ReuseTag { kReuse };
  Statement(std::shared_ptr<Connection> connection, std::string_view sql, ReuseTag);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Next row: True with a row, False when done; raises the mapped error.
  bool Step();
  void Reset();
  // Runs to completion (action statements).
  void Run() {
    while (Step()) {
    }
  }

  int ColumnCount() const { return sqlite3_column_count(stmt_); }
  std::string ColumnName(int i) const;
  std::string DeclType(int i) const;
  std::string OriginTable(int i) const;
  std::string OriginColumn(int i) const;
  std::string OriginDatabase(int i) const;
  int ParameterCount() const { return sqlite3_bind_parameter_count(stmt_); }
  // 1-based parameter name as written (":id"); empty for "?".
  std::string ParameterName(int i) const;
  // True for a read-only statement (a SELECT).
  bool IsReadOnly() const { return sqlite3_stmt_readonly(stmt_) != 0; }

  // Binds an already converted value by 1-based index: Boolean as -1/0, Date as ISO text,
  // Currency as REAL, byte arrays as BLOB, Empty/Null as NULL.
  void Bind(int index, const Variant& value);

  sqlite3_stmt* Handle() const { return stmt_; }
  Connection& Owner() const { return *connection_; }

  // How often SQLite has re-prepared the statement (after schema changes) so far: a note
  // made from its columns is stale once this count moved.
  int Reprepares() const { return sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0); }
  // What a user of a reused statement attached to it (kept with it in the pool); null for a
  // freshly prepared one.
  const std::shared_ptr<void>& Note() const { return note_; }
  void Note(std::shared_ptr<void> note) { note_ = std::move(note); }

 private:
  void PrepareNew(std::string_view sql);
  std::shared_ptr<Connection> connection_;
  sqlite3_stmt* stmt_ = nullptr;
  bool reuse_ = false;
  std::string sql_;  // the text, for a statement given back to the pool
  std::shared_ptr<void> note_;
};

// A savepoint that rolls back unless committed, so a multi-statement change is all or nothing.
class Savepoint {
 public:
  explicit Savepoint(Connection& c);
  ~Savepoint();
  void Commit();

 private:
  Connection& c_;
  bool done_ = false;
};

// Maps an SQLite result code and message to the engine's error number and raises it.
[[noreturn]] void RaiseMapped(int rc, const std::string& message, const std::string& source);

}  // namespace bontaro::dao::sqlite
