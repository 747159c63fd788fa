// Queries: unsaved statements and saved ones (views), parameters bound by name.
#include "bontaro/platform/dao/querydef.h"

#include <strings.h>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/jet_translate.h"
#include "bontaro/platform/dao/recordset.h"
#include "bontaro/platform/dao/sql_scan.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/view_text.h"

namespace bontaro::dao {

namespace {
const char* kSource = "DAO.QueryDef";

// Sizes are compared first, so strncasecmp stays within both views, which need not end in a null
// byte.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A parameter name as clients write it: without ":", "@", "$" or the brackets of "[name]".
std::string_view BareName(std::string_view name) {
  // Brackets come off before the prefix, so "[:id]" gives "id", while ":[id]" keeps its brackets
  // and gives "[id]".
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  if (!name.empty() && (name.front() == ':' || name.front() == '@' || name.front() == '$'))
    name.remove_prefix(1);
  return name;
}

// A query holds its database weakly and so does not keep it alive. The returned pointer does, for
// as long as the caller works with it.
std::shared_ptr<Database> Lock(const std::weak_ptr<Database>& db) {
  auto d = db.lock();
  if (!d || !d->IsOpen()) RaiseDao(3420, kSource);
  return d;
}
}  // namespace

// An empty `sql` skips translation and gives an object without parameters, whose text can be set
// later through SQL(value).
std::shared_ptr<QueryDef> QueryDef::Make(const std::shared_ptr<Database>& db,
                                         const std::string& name, const std::string& sql) {
  std::shared_ptr<QueryDef> q(new QueryDef());
  q->db_ = db;
  q->name_ = name;
  q->sql_ = sql;
  if (!sql.empty()) {
    // Translation comes first: ReadParameters prepares translated_ and, for a server database,
    // takes the names from serverParameters_.
    q->translated_ = db->Translate(sql, &q->serverParameters_);
    q->ReadParameters();
  }
  return q;
}

void QueryDef::ReadParameters() {
  auto db = Lock(db_);
  // Preparing checks the SQL and names its parameters.
  std::unique_ptr<sqlite::Statement> file;
  int count = 0;
  if (db->OnServer()) {
    // The server statement is dropped once counted. It gives only the number of parameters; their
    // names come from the translation.
    count = db->Backend().Prepare(translated_)->ParameterCount();
  } else {
    file = std::make_unique<sqlite::Statement>(db->SharedConnection(), translated_);
    count = file->ParameterCount();
  }
  std::vector<std::shared_ptr<Parameter>> params;
  // Parameters are numbered from 1 and the vectors from 0, so $1 has its name in
  // serverParameters_[0].
  for (int i = 1; i <= count; ++i) {
    auto p = std::make_shared<Parameter>();
    if (file)
      p->spelled_ = file->ParameterName(i);
    else if (static_cast<size_t>(i) <= serverParameters_.size())
      p->spelled_ = serverParameters_[static_cast<size_t>(i - 1)];
    p->name_ = std::string(BareName(p->spelled_));
    // Keep values already set for parameters that stay.
    for (const auto& old : params_)
      if (!p->name_.empty() && SameName(old->name_, p->name_)) {
        // Changing ":id" to "@id AND :n" keeps the value of id, since both spellings reduce to the
        // same bare name, and leaves n unset.
        p->value_ = old->value_;
        p->set_ = old->set_;
      }
    params.push_back(p);
  }
  // The old list is replaced last: the loop above still searches it, and it stays in place when
  // preparing raises.
  params_ = std::move(params);
}

void QueryDef::SQL(const std::string& value) {
  auto db = Lock(db_);
  if (!name_.empty()) {
    auto& b = db->Backend();
    // The drop and the new view belong to one schema change, committed only after CreateView has
    // returned. The members below are assigned after that, so a refused text leaves this object
    // with its old SQL.
    SchemaChange change(*db);
    b.Exec("DROP VIEW IF EXISTS " + b.QuoteIdentifier(name_));
    db->CreateView(name_, value);
    change.Commit();
  }
  translated_ = db->Translate(value, &serverParameters_);
  sql_ = value;
  ReadParameters();
}

std::shared_ptr<Parameter> QueryDef::Parameters(int32_t index) const {
  if (index < 0 || index >= ParameterCount()) RaiseDao(kErrItemNotFound, "DAO.Parameters");
  return params_[static_cast<size_t>(index)];
}

std::shared_ptr<Parameter> QueryDef::Parameters(std::string_view name) const {
  const std::string_view bare = BareName(name);
  for (const auto& p : params_)
    if (SameName(p->name_, bare)) return p;
  RaiseDao(kErrItemNotFound, "DAO.Parameters");
}

namespace {
// The value of parameter `i` (1-based) spelled `spelled`: by name, else by position; null when
// not set.
std::shared_ptr<Parameter> ParameterFor(int i, const std::string& spelled,
                                        const std::vector<std::shared_ptr<Parameter>>& params) {
  // The position gives the first choice and a matching name overrides it. With parameters a and b,
  // ":b" at position 1 first picks a, then b.
  std::shared_ptr<Parameter> p;
  if (static_cast<size_t>(i - 1) < params.size()) p = params[static_cast<size_t>(i - 1)];
  if (!spelled.empty())
    for (const auto& q : params)
      if (SameName(q->Name(), BareName(spelled))) p = q;
  // Null stands both for no such parameter and for one without a value; the caller counts either
  // as missing.
  return p && p->IsSet() ? p : nullptr;
}

// A server database's statement with the parameters bound (their names from the translation).
std::unique_ptr<backend::Statement> PrepareOnServer(
    Database& db, const std::string& sql, const std::vector<std::string>& names,
    const std::vector<std::shared_ptr<Parameter>>& params) {
  auto st = db.Backend().Prepare(sql);
  // Missing values are counted to the end before raising, so the message gives the total: three
  // parameters with one set report "Expected 2."
  int missing = 0;
  for (int i = 1; i <= st->ParameterCount(); ++i) {
    const std::string spelled =
        static_cast<size_t>(i) <= names.size() ? names[static_cast<size_t>(i - 1)] : "";
    if (auto p = ParameterFor(i, spelled, params))
      st->Bind(i, p->Value());
    else
      ++missing;
  }
  if (missing > 0)
    RaiseDao(kErrTooFewParameters, kSource,
             "Too few parameters. Expected " + std::to_string(missing) + ".");
  return st;
}

std::unique_ptr<sqlite::Statement> Prepare(const std::shared_ptr<Database>& db,
                                           const std::string& sql,
                                           const std::vector<std::shared_ptr<Parameter>>& params) {
  // Unlike on a server, the statement itself knows how its parameters are spelled, so no list of
  // names is passed in.
  auto st =
      std::make_unique<sqlite::Statement>(db->SharedConnection(), sql, sqlite::Statement::kReuse);
  const int n = st->ParameterCount();
  int missing = 0;
  for (int i = 1; i <= n; ++i) {
    const std::string spelled = st->ParameterName(i);
    std::shared_ptr<Parameter> p;
    if (static_cast<size_t>(i - 1) < params.size()) p = params[static_cast<size_t>(i - 1)];
    if (!spelled.empty())
      for (const auto& q : params)
        if (SameName(q->Name(), BareName(spelled))) p = q;
    // A parameter that was assigned Null counts as set and is bound; only one never assigned is
    // missing.
    if (!p || !p->IsSet())
      ++missing;
    else
      st->Bind(i, p->Value());
  }
  if (missing > 0)
    RaiseDao(kErrTooFewParameters, kSource,
             "Too few parameters. Expected " + std::to_string(missing) + ".");
  return st;
}
}  // namespace

std::shared_ptr<Recordset> QueryDef::OpenRecordset(int32_t type, int32_t options) {
  if (closed_) RaiseDao(3420, kSource);
  auto db = Lock(db_);
  if (db->OnServer()) {
    auto st = PrepareOnServer(*db, translated_, serverParameters_, params_);
    // Both tests are needed: the first refuses statements that write, the second those that
    // produce no columns. Nothing has been stepped yet, so a refused query has had no effect.
    if (!st->IsReadOnly() || st->ColumnCount() == 0)
      RaiseDao(kErrInvalidOperation, kSource, "Invalid operation.");
    return Recordset::Open(db, std::move(st), translated_, type, options);
  }
  auto st = Prepare(db, translated_, params_);
  // An action query is no row source: opening it must not run it (the engine's 3219).
  if (!st->IsReadOnly() || st->ColumnCount() == 0)
    RaiseDao(kErrInvalidOperation, kSource, "Invalid operation.");
  return Recordset::Open(db, std::move(st), translated_, type, options);
}

void QueryDef::Execute(int32_t /*options*/) {
  if (closed_) RaiseDao(3420, kSource);
  auto db = Lock(db_);
  if (db->OnServer()) {
    auto st = PrepareOnServer(*db, translated_, serverParameters_, params_);
    // Only a pure row source is refused. A writing statement that also returns columns passes and
    // is run.
    if (st->IsReadOnly() && st->ColumnCount() > 0)
      RaiseDao(3065, kSource, "Cannot execute a select query.");
    st->Run();
    recordsAffected_ = static_cast<int32_t>(st->Changes());
    return;
  }
  auto st = Prepare(db, translated_, params_);
  if (st->IsReadOnly() && st->ColumnCount() > 0)
    RaiseDao(3065, kSource, "Cannot execute a select query.");
  st->Run();
  // SQLite keeps the count on the connection, so it must be read before another statement changes
  // rows there.
  recordsAffected_ = db->Connection().Changes();
}

void QueryDef::Close() {
  // Only this object is marked closed. Recordsets opened from it own their statements and go on
  // working.
  closed_ = true;
}

// ---- QueryDefs ----

std::vector<std::string> QueryDefs::Names() const {
  // The catalog is read anew at each call, so views created or dropped meanwhile show up without a
  // refresh.
  auto db = Lock(db_);
  std::vector<std::string> names;
  if (db->OnServer()) {
    for (const auto& o : db->Backend().Objects())
      if (o.view) names.push_back(o.name);
    return names;
  }
  sqlite::Statement st(db->SharedConnection(),
                       "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name COLLATE "
                       "NOCASE");
  while (st.Step())
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.Handle(), 0)));
  return names;
}

int32_t QueryDefs::Count() const {
  return static_cast<int32_t>(Names().size());
}

namespace {
std::shared_ptr<QueryDef> LoadView(const std::shared_ptr<Database>& db, const std::string& name) {
  if (db->OnServer()) {
    // The text as written is kept in the view's comment (Database::CreateView).
    auto& b = db->Backend();
    bool found = false;
    const std::string body = b.ViewSql(name, found);
    // to_regclass yields null instead of an error for an unknown name. The comment then stays
    // empty and the text is taken from the view's body alone.
    auto st =
        b.Prepare("SELECT obj_description(to_regclass(" + b.Placeholder(1) + ")::oid, 'pg_class')");
    // The name is quoted because to_regclass parses it like SQL: unquoted, MyView would be looked
    // up as myview.
    st->Bind(1, Variant(b.QuoteIdentifier(name)));
    std::string comment;
    if (st->Step()) {
      const Variant v = st->Value(0);
      if (!v.IsNull()) comment = std::string(v.AsString());
    }
    return QueryDef::Make(db, name, OriginalOfView(comment + body));
  }
  sqlite::Statement st(db->SharedConnection(),
                       "SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?1");
  // This comparison respects letter case, so callers pass the name as the catalog spells it.
  st.Bind(1, Variant(name));
  std::string sql;
  if (st.Step()) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.Handle(), 0));
    // The catalog stores the whole CREATE VIEW statement, so it goes through ViewSelectText first.
    // When no row is found, `sql` stays empty and the query is made without text.
    if (t) sql = OriginalOfView(ViewSelectText(t));
  }
  return QueryDef::Make(db, name, sql);
}
}  // namespace

std::shared_ptr<QueryDef> QueryDefs::Item(int32_t index) const {
  // The list is read once here, so the range check and the lookup see the same names.
  const auto names = Names();
  if (index < 0 || index >= static_cast<int32_t>(names.size()))
    RaiseDao(kErrItemNotFound, "DAO.QueryDefs");
  return LoadView(Lock(db_), names[static_cast<size_t>(index)]);
}

std::shared_ptr<QueryDef> QueryDefs::Item(std::string_view name) const {
  for (const auto& n : Names())
    if (SameName(n, name)) return LoadView(Lock(db_), n);
  RaiseDao(kErrItemNotFound, "DAO.QueryDefs");
}

void QueryDefs::Append(const std::shared_ptr<QueryDef>& query) {
  if (!query) RaiseRuntimeError(91);
  auto db = Lock(db_);
  if (query->Name().empty()) RaiseDao(3219, "DAO.QueryDefs");
  // Only the name and the text are handed on; the object passed in is left as it was.
  db->CreateQueryDef(query->Name(), query->SQL());
}

void QueryDefs::Delete(const std::string& name) {
  auto db = Lock(db_);
  for (const auto& n : Names()) {
    if (SameName(n, name)) {
      // The catalog's spelling `n` is dropped, not the caller's `name`, because a quoted
      // identifier is case-sensitive in PostgreSQL.
      db->Backend().Exec("DROP VIEW " + db->Backend().QuoteIdentifier(n));
      return;
    }
  }
  RaiseDao(kErrItemNotFound, "DAO.QueryDefs");
}

}  // namespace bontaro::dao
