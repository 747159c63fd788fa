// Database: queries, tables, action SQL, transactions, metadata and closing.
#include "bontaro/platform/dao/database.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_translate.h"
#include "bontaro/platform/dao/lock_file.h"
#include "bontaro/platform/dao/querydef.h"
#include "bontaro/platform/dao/recordset.h"
#include "bontaro/platform/dao/sql_scan.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/sqlite_connection.h"
#include "bontaro/platform/dao/tabledef.h"
#include "bontaro/platform/dao/view_text.h"

namespace bontaro::dao {

namespace {
const char* kSource = "DAO.Database";
const char* kMetaTable = "MSysDb";
std::string LeadingName(std::string_view sql);

// Runs `sql` when it is one of SAVEPOINT n, RELEASE [SAVEPOINT] n, ROLLBACK TO [SAVEPOINT] n
// (n a plain name) through the backend's savepoints, which a server also takes outside a
// transaction; False for any other text.
bool RunSavepointStatement(backend::Connection& b, std::string_view sql) {
  std::vector<std::string> words;
  std::string word;
  for (char c : sql) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    word.push_back(c);
  }
  if (!word.empty()) words.push_back(std::move(word));
  auto is = [&](size_t i, const char* w) {
    return i < words.size() && strcasecmp(words[i].c_str(), w) == 0;
  };
  size_t at = 0;
  enum { kSet, kRelease, kRollback } kind;
  if (is(0, "SAVEPOINT")) {
    kind = kSet;
    at = 1;
  } else if (is(0, "RELEASE")) {
    kind = kRelease;
    at = is(1, "SAVEPOINT") ? 2 : 1;
  } else if (is(0, "ROLLBACK") && is(1, "TO")) {
    kind = kRollback;
    at = is(2, "SAVEPOINT") ? 3 : 2;
  } else {
    return false;
  }
  if (words.size() != at + 1) return false;
  const std::string& name = words[at];
  if (kind == kSet)
    b.Savepoint(name);
  else if (kind == kRelease)
    b.ReleaseSavepoint(name);
  else
    b.RollbackToSavepoint(name);
  return true;
}
}  // namespace

Database::Database() = default;

Database::~Database() {
  Close();
}

backend::Connection& Database::Backend() const {
  if (!backend_) RaiseDao(3420, kSource);
  return *backend_;
}

sqlite::Connection& Database::Connection() const {
  return *SharedConnection();
}

std::shared_ptr<sqlite::Connection> Database::SharedConnection() const {
  if (!backend_) RaiseDao(3420, kSource);
  if (!connection_) RaiseDao(3251, kSource);
  return connection_;
}

void Database::Register(const std::shared_ptr<Recordset>& rs) {
  std::erase_if(recordsets_, [](const std::weak_ptr<Recordset>& w) { return w.expired(); });
  recordsets_.push_back(rs);
}

std::shared_ptr<Database> Database::Open(const std::string& path, bool readOnly) {
  backend::OpenOptions options;
  options.readOnly = readOnly;
  return Open(path, options);
}

std::shared_ptr<Database> Database::Open(const std::string& location,
                                         const backend::OpenOptions& options) {
  std::shared_ptr<Database> db(new Database());
  db->readOnly_ = options.readOnly;
  db->backend_ = backend::Open(location, options);
  db->connection_ = sqlite::SqliteOf(*db->backend_);
  db->name_ = db->connection_ ? location : db->backend_->DisplayName();
  // The lock file needs a writable folder and is for those who may write: a read-only file or
  // read-only media opens without one, and only a write attempt fails (3027). A server keeps
  // its own locks.
  if (db->connection_) {
    const std::string folder = std::filesystem::path(location).parent_path().string();
    if (access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 &&
        access(location.c_str(), W_OK) == 0)
      db->lock_ = std::make_unique<LockFile>(location);
  }
  db->locale_ = db->GetMeta("Locale");
  return db;
}

std::string Database::GetMeta(const std::string& key) const {
  if (!connection_) {
    auto& b = Backend();
    if (!FindObject(kMetaTable, nullptr, nullptr)) return "";
    auto st = b.Prepare("SELECT \"Value\" FROM \"MSysDb\" WHERE \"Name\" = " + b.Placeholder(1));
    st->Bind(1, Variant(key));
    if (!st->Step()) return "";
    const Variant v = st->Value(0);
    return v.IsNull() ? "" : std::string(v.AsString());
  }
  auto& c = Connection();
  if (!c.ObjectExists(kMetaTable)) return "";
  sqlite::Statement st(connection_, "SELECT \"Value\" FROM \"MSysDb\" WHERE \"Name\" = ?1");
  st.Bind(1, Variant(key));
  if (!st.Step()) return "";
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.Handle(), 0));
  return t ? t : "";
}

void Database::SetMeta(const std::string& key, const std::string& value) {
  auto& b = Backend();
  b.Exec("CREATE TABLE IF NOT EXISTS \"MSysDb\" (\"Name\" TEXT PRIMARY KEY, \"Value\" TEXT)");
  auto st = b.Prepare("INSERT INTO \"MSysDb\" (\"Name\", \"Value\") VALUES (" + b.Placeholder(1) +
                      ", " + b.Placeholder(2) +
                      ") ON CONFLICT(\"Name\") DO UPDATE SET \"Value\" = excluded.\"Value\"");
  st->Bind(1, Variant(key));
  st->Bind(2, Variant(value));
  st->Run();
  if (key == "Locale") locale_ = value;
}

bool Database::FindObject(const std::string& name, std::string* realName, bool* view) const {
  if (connection_) {
    std::string type;
    if (!connection_->ObjectExists(name, &type, realName)) return false;
    if (view) *view = type == "view";
    return true;
  }
  const backend::ObjectInfo* match = nullptr;
  const auto objects = Backend().Objects();
  for (const auto& o : objects) {
    if (o.name.size() != name.size() || strcasecmp(o.name.c_str(), name.c_str()) != 0) continue;
    // An exact spelling wins over another letter case.
    if (!match || o.name == name) match = &o;
  }
  if (!match) return false;
  if (realName) *realName = match->name;
  if (view) *view = match->view;
  return true;
}

std::shared_ptr<QueryDef> Database::CreateQueryDef(const std::string& name,
                                                   const std::string& sql) {
  Backend();
  if (name.empty()) return QueryDef::Make(shared_from_this(), "", sql);
  if (HasObject(name)) throw DaoError(kErrObjectExists, kSource, ObjectExistsText(name));
  // SQLite checks a view's SELECT only when it is used, so try it before keeping it.
  SchemaChange change(*this);
  CreateView(name, sql);
  change.Commit();
  return QueryDef::Make(shared_from_this(), name, sql);
}

void Database::CreateView(const std::string& name, const std::string& sql) {
  // The view holds the translation; the text as written is kept beside it, in a comment at
  // its start, for QueryDef::SQL. The translation is one statement and prepared on its own
  // first, and the CREATE is prepared as one statement too, so nothing else can run with it.
  const std::string translated = StripTrailingSemicolons(Translate(sql));
  if (!connection_) {
    // The server checks the SELECT as it stores the view; it keeps no comments in a view, so
    // the text as written goes into the view's own comment (hex digits only).
    auto& b = Backend();
    b.Prepare(translated);
    b.Prepare("CREATE VIEW " + b.QuoteIdentifier(name) + " AS " + translated)->Run();
    const std::string kept = ViewText(sql, translated);
    if (kept != translated) {
      const std::string comment = kept.substr(0, kept.size() - translated.size());
      b.Exec("COMMENT ON VIEW " + b.QuoteIdentifier(name) + " IS '" + comment + "'");
    }
    return;
  }
  sqlite::Statement(connection_, translated);
  sqlite::Statement(connection_, "CREATE VIEW " + sqlite::QuoteIdentifier(name) + " AS " +
                                     ViewText(sql, translated))
      .Run();
  sqlite::Statement check(connection_, "SELECT * FROM " + sqlite::QuoteIdentifier(name));
}

std::shared_ptr<dao::QueryDefs> Database::QueryDefs() {
  Backend();
  return std::make_shared<dao::QueryDefs>(weak_from_this());
}

std::shared_ptr<dao::TableDefs> Database::TableDefs() {
  Backend();
  return std::make_shared<dao::TableDefs>(weak_from_this());
}

std::shared_ptr<TableDef> Database::CreateTableDef(const std::string& name) {
  Backend();
  return TableDef::Create(name);
}

std::shared_ptr<Recordset> Database::OpenRecordset(const std::string& source, int32_t type,
                                                   int32_t options) {
  auto& b = Backend();
  std::string real;
  std::string sql = source;
  if (source.find_first_of(" \t\r\n") == std::string::npos && FindObject(source, &real, nullptr))
    sql = "SELECT * FROM " + b.QuoteIdentifier(real);
  auto q = QueryDef::Make(shared_from_this(), "", sql);
  return q->OpenRecordset(type == dbOpenTable ? dbOpenDynaset : type, options);
}

void Database::Execute(const std::string& sql, int32_t /*options*/) {
  auto& b = Backend();
  recordsAffected_ = 0;
  // The same few texts come again and again (the savepoints of a save, once per record):
  // their translations are kept, and their statements stay prepared in the connection's pool.
  const std::string* translated = nullptr;
  for (auto& [text, done] : executed_)
    if (text == sql) translated = &done;
  if (!translated) {
    std::string fresh = Translate(sql);
    if (executed_.size() >= kExecutedKept) executed_.erase(executed_.begin());
    executed_.emplace_back(sql, std::move(fresh));
    translated = &executed_.back().second;
  }
  if (!connection_ && RunSavepointStatement(b, sql)) return;
  if (!connection_) {
    // The server counts the rows of CREATE TABLE ... AS itself.
    auto st = b.Prepare(*translated);
    if (st->IsReadOnly() && st->ColumnCount() > 0)
      RaiseDao(3065, kSource, "Cannot execute a select query.");
    st->Run();
    recordsAffected_ = static_cast<int32_t>(st->Changes());
    // Rows inserted with explicit values in an auto-numbered column: the next generated number
    // follows the largest one stored, as on a file.
    if (recordsAffected_ > 0 && translated->compare(0, 12, "INSERT INTO ") == 0) {
      bool found = false;
      const std::string table = LeadingName(std::string_view(*translated).substr(12));
      for (const auto& m : b.TableColumns(table, found))
        if (m.autoIncrement) b.SyncAutoNumber(m.table, m.column);
    }
    return;
  }
  auto conn = connection_;
  // One statement; a second one has been refused by the translation (and would be by the
  // prepare).
  sqlite::Statement st(conn, *translated, sqlite::Statement::kReuse);
  if (st.IsReadOnly() && st.ColumnCount() > 0)
    RaiseDao(3065, kSource, "Cannot execute a select query.");
  st.Run();
  recordsAffected_ = conn->Changes();
  // SQLite counts no rows for CREATE TABLE ... AS (its changes() still tells the statement
  // before): SELECT ... INTO reports the rows it copied, as the engine does.
  if (translated->compare(0, 13, "CREATE TABLE ") == 0) {
    const std::string table = SelectIntoTable(sql);
    if (!table.empty()) {
      sqlite::Statement count(conn, "SELECT COUNT(*) FROM " + table);
      recordsAffected_ =
          count.Step() ? static_cast<int32_t>(sqlite3_column_int64(count.Handle(), 0)) : 0;
    } else {
      recordsAffected_ = 0;
    }
  }
}

namespace {
// True for a declared type whose column holds texts (or anything: no type given).
bool HoldsTexts(std::string type) {
  for (char& c : type)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (type.empty()) return true;
  static constexpr const char* kText[] = {"CHAR", "CLOB",   "TEXT", "MEMO",
                                          "GUID", "STRING", "BLOB", "BINARY"};
  for (const char* t : kText)
    if (type.find(t) != std::string::npos) return true;
  return false;
}

// The name at the start of `sql`: a quoted identifier without its quotes, or a plain word.
std::string LeadingName(std::string_view sql) {
  std::string out;
  if (!sql.empty() && sql[0] == '"') {
    for (size_t i = 1; i < sql.size(); ++i) {
      if (sql[i] == '"') {
        if (i + 1 < sql.size() && sql[i + 1] == '"') {
          out.push_back('"');
          ++i;
          continue;
        }
        break;
      }
      out.push_back(sql[i]);
    }
    return out;
  }
  for (char c : sql) {
    if (c == ' ' || c == '(' || c == '\n' || c == '\t') break;
    out.push_back(c);
  }
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
}  // namespace

std::string Database::Translate(const std::string& sql, std::vector<std::string>* parameterNames) {
  columnsChecked_ = false;
  if (!OnServer())
    return TranslateSql(sql, SqlDialect::kSQLite,
                        [this](std::string_view name) { return IsNonTextColumn(name); });
  translating_.clear();
  for (const auto& name : NamesIn(sql)) translating_.insert(AsciiLower(name));
  return TranslateSql(
      sql, SqlDialect::kPostgreSQL, [this](std::string_view name) { return IsNonTextColumn(name); },
      parameterNames, [this](std::string_view name) { return StoredSpelling(name); },
      [this](int32_t type, int32_t size, bool autoIncrement) {
        return Backend().ColumnTypeSql(type, size, autoIncrement);
      });
}

bool Database::IsNonTextColumn(std::string_view name) {
  if (!columnsChecked_) {
    columnsChecked_ = true;
    ReadNonTextColumns();
  }
  const auto it = nonTextColumns_.find(AsciiLower(name));
  return it != nonTextColumns_.end() && it->second;
}

std::string Database::StoredSpelling(std::string_view name) {
  if (!columnsChecked_) {
    columnsChecked_ = true;
    ReadNonTextColumns();
  }
  const std::string key = AsciiLower(name);
  // A column of a table the statement names first, then any table's or column's name.
  for (const auto* map : {&localSpellings_, &spellings_}) {
    const auto it = map->find(key);
    if (it != map->end() && !it->second.empty()) return it->second;
  }
  return std::string(name);
}

void Database::ReadNonTextColumns() {
  if (!connection_) {
    // The server has no cheap schema version: its columns are read once per translation.
    nonTextColumns_.clear();
    spellings_.clear();
    localSpellings_.clear();
    // One spelling per name in any letter case; a name stored in two spellings stays as
    // written.
    auto spell = [](std::unordered_map<std::string, std::string>& map, const std::string& n) {
      auto [it, fresh] = map.emplace(AsciiLower(n), n);
      if (!fresh && it->second != n) it->second.clear();
    };
    auto names = Backend().Prepare(
        "SELECT c.relname::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v', 'm')");
    while (names->Step()) spell(spellings_, std::string(names->Value(0).AsString()));
    auto st = Backend().Prepare(
        "SELECT a.attname::text, format_type(a.atttypid, a.atttypmod), c.relname::text, "
        "c.relkind IN ('r', 'p') FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN "
        "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
        "c.relkind IN ('r', 'p', 'v', 'm') AND a.attnum > 0 AND NOT a.attisdropped");
    while (st->Step()) {
      const std::string n(st->Value(0).AsString());
      const std::string t(st->Value(1).AsString());
      if (st->Value(3).AsBoolean()) {
        const bool nonText = !HoldsTexts(t) && t.find("bytea") == std::string::npos &&
                             t.find("uuid") == std::string::npos;
        auto [it, fresh] = nonTextColumns_.emplace(AsciiLower(n), nonText);
        if (!fresh) it->second = it->second && nonText;
      }
      spell(spellings_, n);
      if (translating_.count(AsciiLower(st->Value(2).AsString()))) spell(localSpellings_, n);
    }
    return;
  }
  {
    sqlite::Statement version(connection_, "PRAGMA schema_version", sqlite::Statement::kReuse);
    const int64_t current = version.Step() ? sqlite3_column_int64(version.Handle(), 0) : -1;
    if (current != columnsSchemaVersion_) {
      nonTextColumns_.clear();
      sqlite::Statement columns(connection_,
                                "SELECT p.name, p.type FROM sqlite_master AS m, "
                                "pragma_table_info(m.name) AS p WHERE m.type = 'table'");
      while (columns.Step()) {
        const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(columns.Handle(), 0));
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(columns.Handle(), 1));
        if (!n) continue;
        const bool nonText = !HoldsTexts(t ? t : "");
        auto [it, fresh] = nonTextColumns_.emplace(AsciiLower(n), nonText);
        if (!fresh) it->second = it->second && nonText;
      }
      columnsSchemaVersion_ = current;
    }
  }
}

void Database::ExecuteScript(const std::string& script) {
  Backend().Exec(script);
}

void Database::BeginTrans() {
  Backend().Begin();
  inTransaction_ = true;
}

void Database::CommitTrans() {
  if (!inTransaction_) RaiseDao(3034, kSource);
  Backend().Commit();
  inTransaction_ = false;
}

void Database::Rollback() {
  if (!inTransaction_) RaiseDao(3034, kSource);
  auto& b = Backend();
  if (connection_) {
    connection_->Exec("ROLLBACK");
  } else {
    b.Rollback();
  }
  inTransaction_ = false;
}

void Database::Close() {
  for (auto& w : recordsets_)
    if (auto rs = w.lock()) rs->Close();
  recordsets_.clear();
  if (backend_ && inTransaction_) backend_->Rollback();
  inTransaction_ = false;
  connection_.reset();
  backend_.reset();
  lock_.reset();
}

bool Database::HasObject(const std::string& name) const {
  Backend();
  return FindObject(name, nullptr, nullptr);
}

bool Database::Listen(const std::string& channel) {
  auto& b = Backend();
  if (notifications_.count(channel) != 0) return true;
  if (!b.Listen(channel)) return false;
  notifications_.emplace(channel, ChannelNotifications{});
  return true;
}

void Database::Notify(const std::string& channel, const std::string& payload) {
  Backend().Notify(channel, payload);
}

std::vector<std::string> Database::NotificationsSince(const std::string& channel, uint64_t& seen,
                                                      bool& lost) {
  auto& b = Backend();
  lost = false;
  const auto found = notifications_.find(channel);
  if (found == notifications_.end()) return {};
  // Every channel is read, so that what arrives for a channel nobody asks about any more
  // stays bounded too.
  for (auto& [name, entry] : notifications_) {
    for (auto& payload : b.TakeNotifications(name)) {
      entry.kept.push_back(std::move(payload));
      ++entry.arrived;
      if (entry.kept.size() > kNotificationsKept) entry.kept.pop_front();
    }
  }
  const auto& log = found->second;
  const uint64_t first = log.arrived - log.kept.size();
  lost = seen < first;
  std::vector<std::string> out;
  for (uint64_t i = std::max(seen, first); i < log.arrived; ++i) out.push_back(log.kept[i - first]);
  seen = log.arrived;
  return out;
}

SchemaChange::SchemaChange(Database& db) : db_(db) {
  auto& b = db.Backend();
  // A server takes savepoints only inside a transaction: outside one, the change is one.
  transaction_ = db.OnServer() && !db.InTransaction();
  if (transaction_)
    b.Begin();
  else
    b.Savepoint(kName);
}

SchemaChange::~SchemaChange() {
  if (done_ || !db_.IsOpen()) return;
  auto& b = db_.Backend();
  if (transaction_) {
    b.Rollback();
  } else {
    b.RollbackToSavepoint(kName);
    try {
      b.ReleaseSavepoint(kName);
    } catch (...) {
    }
  }
}

void SchemaChange::Commit() {
  auto& b = db_.Backend();
  if (transaction_)
    b.Commit();
  else
    b.ReleaseSavepoint(kName);
  done_ = true;
}

}  // namespace bontaro::dao
