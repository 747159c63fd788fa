// Table definitions: creation from a definition, changes of a stored table, reading back.
#include "bontaro/platform/dao/tabledef.h"

#include <strings.h>

#include <algorithm>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/schema_reader.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/type_mapping.h"

namespace bontaro::dao {

namespace {
const char* kSource = "DAO.TableDef";
using sqlite::QuoteIdentifier;

// Equal lengths are required first because strncasecmp looks at no more than a.size() characters:
// "ID" would otherwise match "id2".
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsTextual(int32_t type) {
  return type == dbText || type == dbMemo;
}

// Column definition text for a field (without its name).
std::string ColumnSql(const backend::Connection& b, const Field& f, bool addingToStoredTable) {
  const ColumnMeta& m = f.Meta();
  // Asks for the plain type even for an auto-numbered field; CreateIn handles those itself and
  // AddColumn refuses them.
  const std::string decl = b.ColumnTypeSql(m.type, m.size, false);
  if (decl.empty())
    throw DaoError(kErrInvalidOperation, kSource,
                   "Invalid field data type " + std::to_string(m.type) + ".");
  std::string sql = decl;
  // SQLite refuses to add a NOT NULL column without a default to a stored table, so there the rule
  // is written with NotNullCheck. A new table gets the ordinary NOT NULL.
  if (m.required) sql += addingToStoredTable ? " " + NotNullCheck(m.name) : " NOT NULL";
  if (IsTextual(m.type) && !m.allowZeroLength) sql += " " + ZeroLengthCheck(m.name);
  return sql;
}

std::string ColumnList(const std::shared_ptr<Fields>& fields) {
  std::string s;
  for (const auto& f : *fields) {
    if (!s.empty()) s += ", ";
    s += QuoteIdentifier(f->Name());
  }
  return s;
}

// Either mark is enough, the flag in the metadata or the attribute bit.
bool IsAutoNumber(const Field& f) {
  return f.Meta().autoIncrement || (f.Meta().attributes & dbAutoIncrField) != 0;
}
}  // namespace

std::shared_ptr<TableDef> TableDef::Create(const std::string& name) {
  std::shared_ptr<TableDef> t(new TableDef());
  t->name_ = name;
  t->Wire();
  return t;
}

// Has to run after a shared_ptr owns the object: in the constructor weak_from_this would still be
// empty and the collections would have no table. The links back are weak so that table and
// collections do not keep each other alive.
void TableDef::Wire() {
  fields_ = std::make_shared<dao::Fields>(dao::Fields::Owner::TableDef);
  fields_->table_ = weak_from_this();
  indexes_ = std::make_shared<dao::Indexes>();
  indexes_->table_ = weak_from_this();
}

void TableDef::Name(const std::string& value) {
  // Before the table is stored the name is just a member; afterwards a new name means a change in
  // the database.
  if (!stored_) {
    name_ = value;
    return;
  }
  // The link to the database is weak, so a TableDef does not keep it open. The methods that change
  // a stored table raise 3420 once it is gone.
  auto db = db_.lock();
  if (!db) RaiseDao(3420, kSource);
  auto& c = db->Backend();
  // A change of letter case alone, "orders" to "Orders", skips the check, which could otherwise
  // find the table itself and report it as a duplicate.
  if (!SameName(value, name_) && db->HasObject(value))
    throw DaoError(kErrObjectExists, kSource, ObjectExistsText(value));
  c.Exec("ALTER TABLE " + QuoteIdentifier(name_) + " RENAME TO " + QuoteIdentifier(value));
  // Reload looks the table up by name_, so the new name must be in place first.
  name_ = value;
  Reload();
}

std::shared_ptr<Field> TableDef::CreateField(const std::string& name, int32_t type, int32_t size) {
  auto f = Field::Create();
  f->Type(type);
  auto& m = f->MutableMeta();
  m.name = name;
  m.column = name;
  m.table = name_;
  // Text and binary fields keep a size, with kDefaultTextSize for zero or less; other types get 0.
  // So (dbText, 0) takes the default and (dbLong, 4) ends with 0. The field joins no collection
  // here.
  m.size = (type == dbText || type == dbBinary) ? (size > 0 ? size : kDefaultTextSize) : 0;
  return f;
}

std::shared_ptr<Index> TableDef::CreateIndex(const std::string& name) {
  auto ix = Index::Create();
  ix->name_ = name;
  return ix;
}

int32_t TableDef::RecordCount() const {
  auto db = db_.lock();
  // A definition that is not stored, or whose database is gone, counts as 0 records and raises
  // nothing.
  if (!stored_ || !db) return 0;
  if (db->OnServer()) {
    auto st = db->Backend().Prepare("SELECT count(*) FROM " + QuoteIdentifier(name_));
    st->Step();
    return static_cast<int32_t>(st->Value(0).AsLongLong());
  }
  sqlite::Statement st(db->SharedConnection(), "SELECT count(*) FROM " + QuoteIdentifier(name_));
  st.Step();
  return static_cast<int32_t>(sqlite3_column_int64(st.Handle(), 0));
}

// Checks the definition, builds one CREATE TABLE text, then runs it and the index statements as
// one schema change. db_ and stored_ are set after the commit, so an error on the way leaves the
// definition marked as not stored.
void TableDef::CreateIn(const std::shared_ptr<Database>& db) {
  if (stored_) RaiseDao(kErrInvalidOperation, kSource);
  if (name_.empty()) RaiseDao(3264, kSource);
  auto& c = db->Backend();
  if (db->HasObject(name_)) throw DaoError(kErrObjectExists, kSource, ObjectExistsText(name_));
  if (fields_->Count() == 0) RaiseDao(3264, kSource);

  std::shared_ptr<Index> primary;
  // If several indexes are marked primary, the last one is taken.
  for (const auto& ix : *indexes_)
    if (ix->Primary()) primary = ix;
  std::string sql = "CREATE TABLE " + QuoteIdentifier(name_) + " (";
  bool first = true;
  bool haveAuto = false;
  std::string autoName;
  for (const auto& f : *fields_) {
    if (!first) sql += ", ";
    first = false;
    sql += QuoteIdentifier(f->Name()) + " ";
    if (IsAutoNumber(*f)) {
      if (haveAuto || f->Meta().type != dbLong)
        throw DaoError(kErrInvalidOperation, kSource,
                       "Only one Long field of a table can be auto-numbered.");
      haveAuto = true;
      autoName = f->Name();
      // For a file this text already contains PRIMARY KEY, as in "id" INTEGER PRIMARY KEY
      // AUTOINCREMENT.
      sql += c.ColumnTypeSql(dbLong, 0, true);
      // The server's identity column is no key by itself.
      if (db->OnServer()) sql += " PRIMARY KEY";
    } else {
      sql += ColumnSql(c, *f, false);
    }
  }
  // A primary index becomes the table's key, unless the auto-number already is.
  bool primaryAsKey = false;
  // Three cases. Without an auto-number the index becomes a PRIMARY KEY clause. With an
  // auto-number "id" and a primary index on just "id", the key exists already and nothing is
  // added. With an auto-number "id" and a primary index on "code", "id" stays the key,
  // primaryAsKey stays false and the loop below creates an index on "code".
  if (primary) {
    const bool isAutoKey = haveAuto && primary->Fields()->Count() == 1 &&
                           SameName(primary->Fields()->Item(0)->Name(), autoName);
    if (!haveAuto) {
      for (const auto& f : *primary->Fields())
        if (fields_->IndexOf(f->Name()) < 0) RaiseDao(kErrItemNotFound, kSource);
      sql += ", PRIMARY KEY (" + ColumnList(primary->Fields()) + ")";
      primaryAsKey = true;
    } else if (isAutoKey) {
      primaryAsKey = true;
    }
  }
  sql += ")";
  SchemaChange change(*db);
  c.Exec(sql);
  for (const auto& ix : *indexes_) {
    if (ix == primary && primaryAsKey) continue;
    // The table has been created by now, so an unknown field raised here leaves the change
    // uncommitted.
    for (const auto& f : *ix->Fields())
      if (fields_->IndexOf(f->Name()) < 0) RaiseDao(kErrItemNotFound, kSource);
    // The stored name is built from the table's and the index's name because SQLite index names
    // share one namespace per schema, so two tables could not both have an index stored as
    // "ByName".
    c.Exec(std::string("CREATE ") + (ix->Unique() ? "UNIQUE " : "") + "INDEX " +
           QuoteIdentifier(StoredIndexName(name_, ix->Name())) + " ON " + QuoteIdentifier(name_) +
           " (" + ColumnList(ix->Fields()) + ")");
  }
  change.Commit();
  db_ = db;
  stored_ = true;
  // Reading back replaces the fields and indexes the caller built with new objects, so fetch them
  // again from the collections before using them.
  Reload();
}

void TableDef::AddColumn(const std::shared_ptr<Field>& field) {
  auto db = db_.lock();
  if (!db) RaiseDao(3420, kSource);
  // SQLite's ALTER TABLE cannot add a PRIMARY KEY column, which is what an auto-number is in a
  // file.
  if (IsAutoNumber(*field))
    throw DaoError(kErrInvalidOperation, kSource,
                   "An auto-numbered field can only be defined when the table is created.");
  // Names ignore letter case; a server would take "ID" beside "id" for another column.
  if (fields_->IndexOf(field->Name()) >= 0) RaiseDao(kErrFieldDefinedTwice, kSource);
  db->Backend().Exec("ALTER TABLE " + QuoteIdentifier(name_) + " ADD COLUMN " +
                     QuoteIdentifier(field->Name()) + " " + ColumnSql(db->Backend(), *field, true));
  Reload();
}

void TableDef::DropColumn(const std::string& name) {
  auto db = db_.lock();
  if (!db) RaiseDao(3420, kSource);
  // The name is not checked first; an unknown column, or one SQLite will not drop because it is a
  // key or indexed, comes back as the database's error.
  db->Backend().Exec("ALTER TABLE " + QuoteIdentifier(name_) + " DROP COLUMN " +
                     QuoteIdentifier(name));
  Reload();
}

void TableDef::RenameColumn(const std::string& from, const std::string& to) {
  auto db = db_.lock();
  if (!db) RaiseDao(3420, kSource);
  // Changing "id" to "ID" is allowed: the column found under the new name is the one being
  // renamed.
  if (!SameName(from, to) && fields_->IndexOf(to) >= 0) RaiseDao(kErrFieldDefinedTwice, kSource);
  db->Backend().Exec("ALTER TABLE " + QuoteIdentifier(name_) + " RENAME COLUMN " +
                     QuoteIdentifier(from) + " TO " + QuoteIdentifier(to));
  Reload();
}

void TableDef::AddIndex(const std::shared_ptr<Index>& index) {
  auto db = db_.lock();
  if (!db) RaiseDao(3420, kSource);
  for (const auto& f : *index->Fields())
    if (fields_->IndexOf(f->Name()) < 0) RaiseDao(kErrItemNotFound, kSource);
  db->Backend().Exec(std::string("CREATE ") + (index->Unique() ? "UNIQUE " : "") + "INDEX " +
                     QuoteIdentifier(StoredIndexName(name_, index->Name())) + " ON " +
                     QuoteIdentifier(name_) + " (" + ColumnList(index->Fields()) + ")");
  Reload();
}

// Finds the index by its name in the collection but drops it by sqlName_, the name the database
// knows. One without such a name has nothing for DROP INDEX to act on and is refused like a
// primary key.
void TableDef::DropIndex(const std::string& name) {
  auto db = db_.lock();
  if (!db) RaiseDao(3420, kSource);
  for (const auto& ix : *indexes_) {
    if (!SameName(ix->Name(), name)) continue;
    if (ix->sqlName_.empty() || ix->Primary())
      throw DaoError(kErrInvalidOperation, kSource,
                     "The primary key of a stored table cannot be removed.");
    db->Backend().Exec("DROP INDEX " + QuoteIdentifier(ix->sqlName_));
    Reload();
    // Reload has emptied and refilled the collection this loop walks over, so going on would use
    // invalid iterators.
    return;
  }
  RaiseDao(kErrItemNotFound, kSource);
}

// Wire comes before Reload because Reload fills the collections that Wire creates. An unknown name
// raises kErrItemNotFound, so the caller gets no empty definition.
std::shared_ptr<TableDef> TableDef::Load(const std::shared_ptr<Database>& db,
                                         const std::string& name) {
  std::shared_ptr<TableDef> t(new TableDef());
  t->Wire();
  t->db_ = db;
  t->name_ = name;
  t->stored_ = true;
  t->Reload();
  return t;
}

// Replaces the whole in-memory definition with what the database holds. Both errors are raised
// before anything is cleared, so a failed lookup leaves the old fields and indexes in place.
void TableDef::Reload() {
  auto db = db_.lock();
  if (!db) RaiseDao(3420, kSource);
  bool found = false;
  TableMeta meta = ReadTable(db->Backend(), name_, found);
  if (!found) RaiseDao(kErrItemNotFound, kSource);
  // Takes over the stored spelling, which may differ in letter case from the name asked for.
  name_ = meta.name;
  attributes_ = strncasecmp(name_.c_str(), "MSys", 4) == 0 ? dbSystemObject : 0;
  // Callers may still hold these objects; the cleared flag marks them as no longer part of the
  // table.
  for (auto& f : fields_->items_) f->appended_ = false;
  fields_->items_.clear();
  for (auto& m : meta.columns) {
    auto f = Field::Create();
    f->meta_ = m;
    f->table_ = weak_from_this();
    f->appended_ = true;
    // Taken before the push, so the first field gets 0, the second 1.
    f->ordinal_ = static_cast<int16_t>(fields_->items_.size());
    fields_->items_.push_back(f);
  }
  for (auto& ix : indexes_->items_) ix->appended_ = false;
  indexes_->items_.clear();
  for (auto& im : meta.indexes) {
    auto ix = Index::Create();
    ix->name_ = im.name;
    ix->sqlName_ = im.sqlName;
    ix->primary_ = im.primary;
    ix->unique_ = im.unique;
    // The fields go straight into items_, since the index exists in the database already and this
    // merely mirrors it.
    for (auto& col : im.columns) ix->fields_->items_.push_back(ix->CreateField(col));
    ix->appended_ = true;
    indexes_->items_.push_back(ix);
  }
}

// ---- TableDefs ----

std::vector<std::string> TableDefs::Names() const {
  // Queries the database on each call and keeps no list, so tables made or dropped elsewhere show
  // up at once. Count and both forms of Item go through here and cost a query each time.
  auto db = db_.lock();
  if (!db) RaiseDao(3420, "DAO.TableDefs");
  std::vector<std::string> names;
  if (db->OnServer()) {
    for (const auto& o : db->Backend().Objects())
      if (!o.view) names.push_back(o.name);
    return names;
  }
  sqlite::Statement st(db->SharedConnection(),
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite\\_%' ESCAPE '\\' ORDER BY name COLLATE NOCASE");
  while (st.Step())
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.Handle(), 0)));
  return names;
}

int32_t TableDefs::Count() const {
  return static_cast<int32_t>(Names().size());
}

// The index is a position in a freshly read list. In a file that list is sorted by name, so
// creating or dropping a table can shift the ones after it; delete from the end when looping by
// index.
std::shared_ptr<TableDef> TableDefs::Item(int32_t index) const {
  const auto names = Names();
  if (index < 0 || index >= static_cast<int32_t>(names.size()))
    RaiseDao(kErrItemNotFound, "DAO.TableDefs");
  return TableDef::Load(db_.lock(), names[static_cast<size_t>(index)]);
}

std::shared_ptr<TableDef> TableDefs::Item(std::string_view name) const {
  // Loads with the stored spelling `n`, whatever letter case the caller used.
  for (const auto& n : Names())
    if (SameName(n, name)) return TableDef::Load(db_.lock(), n);
  RaiseDao(kErrItemNotFound, "DAO.TableDefs");
}

void TableDefs::Append(const std::shared_ptr<TableDef>& table) {
  if (!table) RaiseRuntimeError(91);
  auto db = db_.lock();
  if (!db) RaiseDao(3420, "DAO.TableDefs");
  // The same object becomes the stored table: CreateIn ties it to the database and reloads it.
  table->CreateIn(db);
}

void TableDefs::Delete(const std::string& name) {
  auto db = db_.lock();
  if (!db) RaiseDao(3420, "DAO.TableDefs");
  // Only tables are in the list, so the name of a view ends in kErrItemNotFound. A TableDef
  // someone still holds for the dropped table is not told; its next Reload raises that error.
  for (const auto& n : Names()) {
    if (SameName(n, name)) {
      db->Backend().Exec("DROP TABLE " + QuoteIdentifier(n));
      return;
    }
  }
  RaiseDao(kErrItemNotFound, "DAO.TableDefs");
}

}  // namespace bontaro::dao
