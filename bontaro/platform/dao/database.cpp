// Database: queries, tables, action SQL, transactions, metadata and closing.
#include "bontaro/platform/dao/database.h"

#include <strings.h>
#include <unistd.h>

#include <filesystem>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_translate.h"
#include "bontaro/platform/dao/lock_file.h"
#include "bontaro/platform/dao/querydef.h"
#include "bontaro/platform/dao/recordset.h"
#include "bontaro/platform/dao/sql_scan.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/tabledef.h"
#include "bontaro/platform/dao/view_text.h"

namespace bontaro::dao {

namespace {
const char* kSource = "DAO.Database";
const char* kMetaTable = "MSysDb";
}  // namespace

Database::~Database() {
  Close();
}

sqlite::Connection& Database::Connection() const {
  if (!connection_) RaiseDao(3420, kSource);
  return *connection_;
}

std::shared_ptr<sqlite::Connection> Database::SharedConnection() const {
  if (!connection_) RaiseDao(3420, kSource);
  return connection_;
}

void Database::Register(const std::shared_ptr<Recordset>& rs) {
  std::erase_if(recordsets_, [](const std::weak_ptr<Recordset>& w) { return w.expired(); });
  recordsets_.push_back(rs);
}

std::shared_ptr<Database> Database::Open(const std::string& path, bool readOnly) {
  std::shared_ptr<Database> db(new Database());
  db->name_ = path;
  db->readOnly_ = readOnly;
  db->connection_ = sqlite::Connection::Open(path, readOnly, false);
  // The lock file needs a writable folder and is for those who may write: a read-only file or
  // read-only media opens without one, and only a write attempt fails (3027).
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 && access(path.c_str(), W_OK) == 0)
    db->lock_ = std::make_unique<LockFile>(path);
  db->locale_ = db->GetMeta("Locale");
  return db;
}

std::string Database::GetMeta(const std::string& key) const {
  auto& c = Connection();
  if (!c.ObjectExists(kMetaTable)) return "";
  sqlite::Statement st(connection_, "SELECT \"Value\" FROM \"MSysDb\" WHERE \"Name\" = ?1");
  st.Bind(1, Variant(key));
  if (!st.Step()) return "";
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.Handle(), 0));
  return t ? t : "";
}

void Database::SetMeta(const std::string& key, const std::string& value) {
  auto& c = Connection();
  c.Exec("CREATE TABLE IF NOT EXISTS \"MSysDb\" (\"Name\" TEXT PRIMARY KEY, \"Value\" TEXT)");
  sqlite::Statement st(connection_,
                       "INSERT INTO \"MSysDb\" (\"Name\", \"Value\") VALUES (?1, ?2) "
                       "ON CONFLICT(\"Name\") DO UPDATE SET \"Value\" = excluded.\"Value\"");
  st.Bind(1, Variant(key));
  st.Bind(2, Variant(value));
  st.Run();
  if (key == "Locale") locale_ = value;
}

std::shared_ptr<QueryDef> Database::CreateQueryDef(const std::string& name,
                                                   const std::string& sql) {
  auto& c = Connection();
  if (name.empty()) return QueryDef::Make(shared_from_this(), "", sql);
  if (c.ObjectExists(name)) throw DaoError(kErrObjectExists, kSource, ObjectExistsText(name));
  // SQLite checks a view's SELECT only when it is used, so try it before keeping it.
  sqlite::Savepoint sp(c);
  CreateView(name, sql);
  sp.Commit();
  return QueryDef::Make(shared_from_this(), name, sql);
}

void Database::CreateView(const std::string& name, const std::string& sql) {
  // The view holds the translation; the text as written is kept beside it, in a comment at
  // its start, for QueryDef::SQL. The translation is one statement and prepared on its own
  // first, and the CREATE is prepared as one statement too, so nothing else can run with it.
  const std::string translated = StripTrailingSemicolons(Translate(sql));
  sqlite::Statement(connection_, translated);
  sqlite::Statement(connection_, "CREATE VIEW " + sqlite::QuoteIdentifier(name) + " AS " +
                                     ViewText(sql, translated))
      .Run();
  sqlite::Statement check(connection_, "SELECT * FROM " + sqlite::QuoteIdentifier(name));
}

std::shared_ptr<dao::QueryDefs> Database::QueryDefs() {
  Connection();
  return std::make_shared<dao::QueryDefs>(weak_from_this());
}

std::shared_ptr<dao::TableDefs> Database::TableDefs() {
  Connection();
  return std::make_shared<dao::TableDefs>(weak_from_this());
}

std::shared_ptr<TableDef> Database::CreateTableDef(const std::string& name) {
  Connection();
  return TableDef::Create(name);
}

std::shared_ptr<Recordset> Database::OpenRecordset(const std::string& source, int32_t type,
                                                   int32_t options) {
  auto& c = Connection();
  std::string real;
  std::string sql = source;
  if (source.find_first_of(" \t\r\n") == std::string::npos &&
      c.ObjectExists(source, nullptr, &real))
    sql = "SELECT * FROM " + sqlite::QuoteIdentifier(real);
  auto q = QueryDef::Make(shared_from_this(), "", sql);
  return q->OpenRecordset(type == dbOpenTable ? dbOpenDynaset : type, options);
}

void Database::Execute(const std::string& sql, int32_t /*options*/) {
  auto conn = SharedConnection();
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

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
}  // namespace

std::string Database::Translate(const std::string& sql) {
  columnsChecked_ = false;
  return TranslateSql(sql, SqlDialect::kSQLite,
                      [this](std::string_view name) { return IsNonTextColumn(name); });
}

bool Database::IsNonTextColumn(std::string_view name) {
  if (!columnsChecked_) {
    columnsChecked_ = true;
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
  const auto it = nonTextColumns_.find(AsciiLower(name));
  return it != nonTextColumns_.end() && it->second;
}

void Database::ExecuteScript(const std::string& script) {
  Connection().Exec(script);
}

void Database::BeginTrans() {
  Connection().Exec("BEGIN IMMEDIATE");
  inTransaction_ = true;
}

void Database::CommitTrans() {
  if (!inTransaction_) RaiseDao(3034, kSource);
  Connection().Exec("COMMIT");
  inTransaction_ = false;
}

void Database::Rollback() {
  if (!inTransaction_) RaiseDao(3034, kSource);
  Connection().Exec("ROLLBACK");
  inTransaction_ = false;
}

void Database::Close() {
  for (auto& w : recordsets_)
    if (auto rs = w.lock()) rs->Close();
  recordsets_.clear();
  if (connection_ && inTransaction_)
    sqlite3_exec(connection_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  inTransaction_ = false;
  connection_.reset();
  lock_.reset();
}

bool Database::HasObject(const std::string& name) const {
  return Connection().ObjectExists(name);
}

}  // namespace bontaro::dao
