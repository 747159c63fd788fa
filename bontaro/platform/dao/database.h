// Database: one open database, an SQLite file (in the journal mode it was made with, and a
// 10 s busy timeout) or a PostgreSQL server database, with its saved queries, tables and
// action queries; it reaches the database only through the backend interface (backend.h),
// and an SQLite file's fast paths through the SQLite connection behind it. While a file is
// open, its lock file ("X.ldb" beside "X.mdb") is held with a shared advisory lock; a file
// that this user cannot write, or one in a read-only folder, is opened without a lock file.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/runtime/object.h"

namespace bontaro::dao {

class QueryDef;
class QueryDefs;
class Recordset;
class TableDef;
class TableDefs;
class LockFile;
namespace sqlite {
class Connection;
}
namespace backend {
class Connection;
struct OpenOptions;
}  // namespace backend

class Database : public Object, public std::enable_shared_from_this<Database> {
 public:
  ~Database() override;

  // Full (absolute) path of the file; for a server database its URI without the password.
  std::string Name() const { return name_; }
  // Locale text stored when the file was created (dbLangGeneral for files this engine made;
  // empty for files made by other programs).
  std::string Connect() const { return locale_; }
  std::string Locale() const { return locale_; }
  // True when the file was opened read-only (not writable by this user).
  bool ReadOnly() const { return readOnly_; }

  // An unsaved query (empty name) or a saved one, stored at once as a VIEW (3012 when a table
  // or query of that name exists). The SQL, in the engine's dialect, is translated and
  // checked by the engine.
  std::shared_ptr<QueryDef> CreateQueryDef(const std::string& name = "",
                                           const std::string& sql = "");
  std::shared_ptr<dao::QueryDefs> QueryDefs();
  std::shared_ptr<dao::TableDefs> TableDefs();
  // A new, unstored table definition.
  std::shared_ptr<TableDef> CreateTableDef(const std::string& name = "");
  // Opens a recordset over a table or query name or a SELECT text (types and options as
  // QueryDef::OpenRecordset).
  std::shared_ptr<Recordset> OpenRecordset(const std::string& source, int32_t type = dbOpenDynaset,
                                           int32_t options = 0);
  // Runs one action statement of the engine's dialect (translated, jet_translate.h);
  // RecordsAffected gives the rows it changed. Engine errors are raised; a second statement
  // in `sql` is refused with 3142 before anything runs.
  void Execute(const std::string& sql, int32_t options = 0);
  int32_t RecordsAffected() const { return recordsAffected_; }
  // Runs a script of several statements that the program itself wrote (a schema set-up);
  // never for a client's text, which goes through Execute. Engine errors are raised; the
  // statements before a failing one stay applied unless the caller's transaction ends.
  void ExecuteScript(const std::string& script);

  // One transaction: BeginTrans, then CommitTrans or Rollback (3034 without BeginTrans).
  void BeginTrans();
  void CommitTrans();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }

  // Closes open recordsets, the connection and the lock file (removed when no other
  // connection holds it). Later calls raise 3420. Closing twice is harmless.
  void Close();
  bool IsOpen() const { return backend_ != nullptr; }
  // True when a table or saved query `name` exists (letter case ignored); 3420 once closed.
  bool HasObject(const std::string& name) const;

  // Change notification on a server database. Listen subscribes this connection to `channel`
  // (once; False for a file, which has none); call it outside a transaction, whose rollback
  // would take it back. Notify sends `payload` to every listener of `channel`, delivered
  // when the current transaction commits (at once outside one).
  bool Listen(const std::string& channel);
  void Notify(const std::string& channel, const std::string& payload);
  // The payloads that arrived on `channel` after the position `seen` (0 at first), reading
  // only what the server already sent, and `seen` moved past them. Every reader of this
  // connection sees each payload, so several objects can watch one channel; `lost` is set
  // when some were dropped since `seen` (more than kNotificationsKept arrived).
  std::vector<std::string> NotificationsSince(const std::string& channel, uint64_t& seen,
                                              bool& lost);
  static constexpr size_t kNotificationsKept = 64;

  // Internal: the backend connection (3420 once closed).
  backend::Connection& Backend() const;
  // Internal: True for a database on a server (no SQLite connection behind it).
  bool OnServer() const { return backend_ && !connection_; }
  // Internal: the SQLite connection of a file, for its fast paths (3420 once closed, 3251 for
  // a server database).
  sqlite::Connection& Connection() const;
  std::shared_ptr<sqlite::Connection> SharedConnection() const;
  void Register(const std::shared_ptr<Recordset>& rs);
  // Internal: opens an SQLite file, or a server database for a server URI (backend::Open).
  static std::shared_ptr<Database> Open(const std::string& path, bool readOnly);
  static std::shared_ptr<Database> Open(const std::string& location,
                                        const backend::OpenOptions& options);
  // Internal: metadata kept in the engine table "MSysDb" (locale, workgroup id, owner).
  std::string GetMeta(const std::string& key) const;
  void SetMeta(const std::string& key, const std::string& value);
  // Internal: `sql` of the engine's dialect in the backend's SQL (jet_translate.h),
  // comparisons of columns that hold no texts in any table written without the letter case
  // rule.
  // `parameterNames` as TranslateSql gives them (a server database only).
  std::string Translate(const std::string& sql, std::vector<std::string>* parameterNames = nullptr);
  // Internal: stores the view `name` over the SELECT `sql` (one statement) and checks it;
  // the caller holds the savepoint that takes it back on failure.
  void CreateView(const std::string& name, const std::string& sql);

 private:
  Database();
  std::string name_;
  std::string locale_;
  bool readOnly_ = false;
  bool inTransaction_ = false;
  int32_t recordsAffected_ = 0;
  std::unique_ptr<backend::Connection> backend_;
  std::shared_ptr<sqlite::Connection> connection_;  // the file's; null on a server
  std::unique_ptr<LockFile> lock_;
  std::vector<std::weak_ptr<Recordset>> recordsets_;
  // The last payloads of each channel listened to, and how many arrived in all.
  struct ChannelNotifications {
    std::deque<std::string> kept;
    uint64_t arrived = 0;
  };
  std::unordered_map<std::string, ChannelNotifications> notifications_;
  bool IsNonTextColumn(std::string_view name);
  void ReadNonTextColumns();
  // A server database: the stored spelling of a table or column name (letter case ignored).
  std::string StoredSpelling(std::string_view name);
  std::unordered_map<std::string, std::string> spellings_;  // lower case -> stored; "" when two
  // The same for the columns of the tables and views the statement being translated names.
  std::unordered_map<std::string, std::string> localSpellings_;
  std::unordered_set<std::string> translating_;  // those names, lower case
  // The table or view `name` (letter case ignored) with its stored spelling and kind.
  bool FindObject(const std::string& name, std::string* realName, bool* view) const;
  // Column name (ASCII lower case) -> True when every table's column of that name holds no
  // texts; read again when the schema version moves.
  std::unordered_map<std::string, bool> nonTextColumns_;
  int64_t columnsSchemaVersion_ = -1;
  bool columnsChecked_ = false;  // within the current Translate
  // The last texts Execute ran, as written, with their translations.
  static constexpr size_t kExecutedKept = 8;
  std::vector<std::pair<std::string, std::string>> executed_;
};

// A schema change of several statements that is all or nothing: a savepoint that rolls back
// unless committed (on a server outside a transaction, a transaction of its own, since the
// server takes savepoints only inside one).
class SchemaChange {
 public:
  explicit SchemaChange(Database& db);
  ~SchemaChange();
  SchemaChange(const SchemaChange&) = delete;
  SchemaChange& operator=(const SchemaChange&) = delete;
  void Commit();

 private:
  static constexpr const char* kName = "bontaro_change";
  Database& db_;
  bool transaction_ = false;
  bool done_ = false;
};

}  // namespace bontaro::dao
