// Recordset: buffered rows, moves, edit buffer and the writes to the origin table by key.
#include "bontaro/platform/dao/recordset.h"

#include <strings.h>

#include <map>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/schema_reader.h"
#include "bontaro/platform/dao/sql_scan.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/type_mapping.h"
#include "bontaro/platform/dao/value_conversion.h"

namespace bontaro::dao {

namespace {
const char* kSource = "DAO.Recordset";
using sqlite::QuoteIdentifier;

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// True when the statement, or a view it reads, has a shape that cannot be updated.
bool ReadOnlyShape(backend::Connection& c, const std::string& sql, int depth) {
  if (HasReadOnlyShape(sql)) return true;
  // The statement is depth 0. A view at depth 9 still has its own text tested above, but its names
  // are not followed, which bounds the recursion.
  if (depth > 8) return false;
  for (const auto& name : NamesIn(sql)) {
    bool found = false;
    const std::string text = c.ViewSql(name, found);
    if (found && ReadOnlyShape(c, text, depth + 1)) return true;
  }
  return false;
}

bool ReadOnlyShape(sqlite::Connection& c, const std::string& sql, int depth) {
  if (HasReadOnlyShape(sql)) return true;
  if (depth > 8) return false;
  for (const auto& name : NamesIn(sql)) {
    std::string type;
    std::string real;
    // Only views are followed. `real` receives the catalog's spelling, which the case-sensitive
    // lookup below needs.
    if (!c.ObjectExists(name, &type, &real) || type != "view") continue;
    // The connection comes as a reference, so this shared_ptr points to it without owning it and
    // deletes nothing when the statement goes. The statement must not outlive the call, and it
    // ends with the loop body.
    sqlite::Statement st(
        std::shared_ptr<sqlite::Connection>(std::shared_ptr<sqlite::Connection>{}, &c),
        "SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?1");
    st.Bind(1, Variant(real));
    if (!st.Step()) continue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.Handle(), 0));
    if (text && ReadOnlyShape(c, ViewSelectText(text), depth + 1)) return true;
  }
  return false;
}
}  // namespace

// What opening learns of a source statement: its columns' definitions and whether its rows
// can be written back (one origin table whose key columns are all among the columns). Kept
// with the statement in the connection's pool, so that opening the same SQL again (one open
// per saved row) skips the schema reads; renewed once SQLite re-prepared the statement.
struct RecordsetSource {
  // The statement's re-prepare count at analysis time. Open compares it with the current count to
  // notice that the analysis is stale.
  int reprepares = 0;
  std::vector<ColumnMeta> columns;
  bool keyedOneTable = false;
  std::string table;
  // Positions in `columns`, in the order of the table's key; empty unless keyedOneTable is true.
  std::vector<int32_t> keyColumns;
  bool rowidKey = false;
  int readOnlyShape = -1;  // ReadOnlyShape of the SQL: -1 until needed, then 0 or 1
  // The write statements built so far, by the columns they assign (one byte per column).
  std::vector<std::pair<std::string, std::string>> updates;
  // Same form as `updates`. A mask of zeros is a valid key here, for a row inserted with nothing
  // assigned.
  std::vector<std::pair<std::string, std::string>> inserts;
  std::string reread;  // the SELECT that reads an inserted row back
};

namespace {
std::shared_ptr<RecordsetSource> Analyse(sqlite::Connection& conn, const sqlite::Statement& stmt) {
  auto a = std::make_shared<RecordsetSource>();
  a->reprepares = stmt.Reprepares();
  // One pass describes each column and tracks whether the resolved ones share a single origin
  // table. The key is then searched among them.
  const int count = stmt.ColumnCount();
  // Columns: their origin table's definition where there is one, else the declared type.
  std::map<std::string, TableMeta> tables;
  std::string origin;
  bool oneTable = true;
  bool anyOrigin = false;
  for (int i = 0; i < count; ++i) {
    ColumnMeta m;
    m.name = stmt.ColumnName(i);
    const std::string table = stmt.OriginTable(i);
    const std::string column = stmt.OriginColumn(i);
    bool resolved = false;
    // Only tables of the main database are looked up; a column of an attached or temporary one
    // stays unresolved.
    if (!table.empty() && stmt.OriginDatabase(i) == "main") {
      auto it = tables.find(table);
      if (it == tables.end()) {
        bool found = false;
        // The result is stored even when the table was not found, so the schema is read once per
        // table however many columns it supplies.
        it = tables.emplace(table, ReadTable(conn, table, found)).first;
      }
      for (const auto& tc : it->second.columns) {
        if (SameName(tc.name, column)) {
          m = tc;
          // Copying the definition overwrites the name, so the statement's own is put back: for
          // "SELECT id AS k" the field is called k.
          m.name = stmt.ColumnName(i);
          resolved = true;
          break;
        }
      }
      if (resolved) {
        anyOrigin = true;
        if (origin.empty())
          origin = it->second.name;
        else if (!SameName(origin, it->second.name))
          oneTable = false;
      }
    }
    if (!resolved) {
      ApplyDeclaredType(stmt.DeclType(i), m);
      // An empty table marks a column without an origin. The key search below and the re-read in
      // WriteInsert both test for it.
      m.table.clear();
      m.column.clear();
      m.writable = false;
      // A plain expression has no table and does no harm here: "SELECT id, name, 1+1" still counts
      // as one table, with the third column not writable.
      if (!table.empty()) oneTable = false;  // a column of another database
    }
    m.attributes |=
        (m.type == dbText || m.type == dbMemo || m.type == dbBinary || m.type == dbLongBinary)
            ? dbVariableField
            : dbFixedField;
    a->columns.push_back(std::move(m));
  }
  // The columns are complete at this point, which is enough for a read-only recordset.
  if (!anyOrigin || !oneTable) return a;

  // The key of the origin table must be among the columns.
  const TableMeta* t = &tables.begin()->second;
  for (auto& [k, v] : tables)
    if (SameName(v.name, origin)) {
      t = &v;
      break;
    }
  bool keyed = !t->key.empty();
  // For a key (a, b), selecting b, a, c gives the positions 1 and 0. Selecting only a, c fails at
  // b and the rows cannot be written.
  for (const auto& key : t->key) {
    int32_t found = -1;
    for (int32_t i = 0; i < count && found < 0; ++i) {
      const auto& m = a->columns[static_cast<size_t>(i)];
      if (!m.table.empty() && SameName(m.column, key)) found = i;
    }
    if (found < 0) {
      keyed = false;
      break;
    }
    a->keyColumns.push_back(found);
  }
  a->keyedOneTable = keyed;
  a->table = t->name;
  a->rowidKey = t->hasRowid;
  // A partial key is thrown away, since it could match several rows.
  if (!keyed) a->keyColumns.clear();
  return a;
}
}  // namespace

namespace {
// The one table a server's view `table` reads (through views over views), or empty when it
// reads several or none. The server names a view, not its table, as a column's origin.
std::string BaseTableOfView(backend::Connection& c, const std::string& view) {
  // Each round replaces a view by the one relation it reads. For v2 over v1 over t the name goes
  // from v2 to v1 to t, and the third round finds that t is no view and returns it.
  std::string name = view;
  for (int depth = 0; depth < 8; ++depth) {
    bool found = false;
    c.ViewSql(name, found);
    // At depth 0 the name was no view to begin with. The empty answer makes the caller keep the
    // name it has.
    if (!found) return depth == 0 ? std::string() : name;
    // PostgreSQL stores a view's query as a rewrite rule, and pg_depend lists what the rule refers
    // to. There can be several entries per table, one for each column used, hence DISTINCT. The
    // rule also depends on its own view, which the last condition leaves out.
    auto st = c.Prepare(
        "SELECT DISTINCT t.relname::text FROM pg_rewrite r JOIN pg_depend d ON d.objid = r.oid "
        "AND d.classid = 'pg_rewrite'::regclass AND d.refclassid = 'pg_class'::regclass JOIN "
        "pg_class t ON t.oid = d.refobjid WHERE r.ev_class = to_regclass(" +
        c.Placeholder(1) + ") AND t.oid <> r.ev_class");
    st->Bind(1, Variant(c.QuoteIdentifier(name)));
    std::vector<std::string> tables;
    while (st->Step()) tables.emplace_back(st->Value(0).AsString());
    if (tables.size() != 1) return {};
    name = tables[0];
  }
  return {};
}

// What opening learns of a statement of a server database: the origin columns and key come
// with the statement's column descriptions.
std::shared_ptr<RecordsetSource> Analyse(backend::Connection& conn,
                                         const backend::Statement& stmt) {
  auto a = std::make_shared<RecordsetSource>();
  const int count = stmt.ColumnCount();
  std::map<std::string, TableMeta> tables;
  std::map<std::string, std::string> bases;  // origin -> its view's table (empty: none)
  std::string origin;
  bool oneTable = true;
  bool anyOrigin = false;
  for (int i = 0; i < count; ++i) {
    ColumnMeta m = stmt.Column(i);
    bool resolved = false;
    if (!m.table.empty()) {
      // A column of a view over one table: that table's column of the same name.
      auto known = bases.find(m.table);
      // Empty answers are remembered as well, so the catalog queries run once per origin name and
      // not once per column.
      if (known == bases.end())
        known = bases.emplace(m.table, BaseTableOfView(conn, m.table)).first;
      if (!known->second.empty()) m.table = known->second;
      auto it = tables.find(m.table);
      if (it == tables.end()) {
        bool found = false;
        it = tables.emplace(m.table, ReadTable(conn, m.table, found)).first;
      }
      for (const auto& tc : it->second.columns) {
        if (SameName(tc.name, m.column)) {
          // The assignment below overwrites the whole description, so the result's column name is
          // saved first.
          const std::string name = m.name;
          m = tc;
          m.name = name;
          resolved = true;
          break;
        }
      }
      if (resolved) {
        anyOrigin = true;
        if (origin.empty())
          origin = it->second.name;
        else if (!SameName(origin, it->second.name))
          oneTable = false;
      }
    }
    // The type from the statement's own description is kept; only the origin is removed, which
    // makes the column read-only.
    if (!resolved) {
      m.table.clear();
      m.column.clear();
      m.writable = false;
    }
    m.attributes |=
        (m.type == dbText || m.type == dbMemo || m.type == dbBinary || m.type == dbLongBinary)
            ? dbVariableField
            : dbFixedField;
    a->columns.push_back(std::move(m));
  }
  if (!anyOrigin || !oneTable) return a;
  const TableMeta* table = &tables.begin()->second;
  // The map can also hold a table of which no column was resolved, so its first entry need not be
  // the origin.
  for (auto& [k, v] : tables)
    if (SameName(v.name, origin)) {
      table = &v;
      break;
    }
  const TableMeta& t = *table;
  bool keyed = !t.key.empty();
  for (const auto& key : t.key) {
    int32_t found = -1;
    for (int32_t i = 0; i < count && found < 0; ++i) {
      const auto& m = a->columns[static_cast<size_t>(i)];
      if (!m.table.empty() && SameName(m.column, key)) found = i;
    }
    if (found < 0) {
      keyed = false;
      break;
    }
    a->keyColumns.push_back(found);
  }
  a->keyedOneTable = keyed;
  a->table = t.name;
  // There is no rowid on a server, so rows are found by their key columns alone.
  a->rowidKey = false;
  if (!keyed) a->keyColumns.clear();
  return a;
}
}  // namespace

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

std::shared_ptr<Recordset> Recordset::Make(const std::shared_ptr<Database>& db,
                                           std::shared_ptr<RecordsetSource> analysis,
                                           bool readsOnly, const std::string& sql, int32_t type,
                                           int32_t options) {
  std::shared_ptr<Recordset> rs(new Recordset());
  rs->db_ = db;
  rs->sql_ = sql;
  // Anything but a snapshot becomes a dynaset, including dbOpenTable.
  rs->type_ = type == dbOpenSnapshot ? dbOpenSnapshot : dbOpenDynaset;
  rs->columnCount_ = static_cast<int32_t>(analysis->columns.size());

  // Updatable: a dynaset over the columns of one table that include its key.
  bool updatable = rs->type_ == dbOpenDynaset && (options & dbReadOnly) == 0 && !db->ReadOnly() &&
                   readsOnly && analysis->keyedOneTable;
  if (updatable) {
    // The shape is examined only once the cheaper conditions hold, because it can read the text of
    // views. The answer is kept in the analysis for later openings that share it.
    if (analysis->readOnlyShape < 0) {
      const bool shape = db->OnServer() ? ReadOnlyShape(db->Backend(), sql, 0)
                                        : ReadOnlyShape(db->Connection(), sql, 0);
      analysis->readOnlyShape = shape ? 1 : 0;
    }
    updatable = analysis->readOnlyShape == 0;
  }
  rs->fields_ = std::make_shared<dao::Fields>(dao::Fields::Owner::Recordset);
  rs->fields_->items_.reserve(analysis->columns.size());
  for (int32_t i = 0; i < rs->columnCount_; ++i) {
    auto f = Field::Create();
    f->meta_ = analysis->columns[static_cast<size_t>(i)];
    // Each field has its own copy of the description, so clearing the flag here does not touch the
    // shared analysis.
    if (!updatable) f->meta_.writable = false;
    f->recordset_ = rs;
    f->column_ = i;
    f->ordinal_ = static_cast<int16_t>(i);
    rs->fields_->items_.push_back(std::move(f));
  }
  // Table and key are filled in only for updatable recordsets; the writing methods check
  // updatable_ or an edit mode before they use them.
  if (updatable) {
    rs->keyColumns_ = analysis->keyColumns;
    rs->table_ = analysis->table;
    rs->rowidKey_ = analysis->rowidKey;
  }
  rs->updatable_ = updatable;
  // The analysis may be shared by recordsets opened on the same pooled statement, and with it the
  // write statements they have built.
  rs->source_ = std::move(analysis);
  return rs;
}

// The caller has already made the first step, and `hasRow` is its result. ReadRow therefore takes
// the row the statement stands on.
void Recordset::Start(bool hasRow, const std::shared_ptr<Database>& db) {
  // First row current; BOF and EOF when empty.
  if (hasRow) {
    ReadRow();
    at_ = At::Row;
  } else {
    // An empty result releases its statement at once. With no live rows IsBOF is true too,
    // although only Eof is recorded.
    FinishStatement();
    at_ = At::Eof;
  }
  pos_ = 0;
  // Registering needs shared_from_this, which works only once a shared_ptr owns the object, so it
  // cannot be done in the constructor.
  db->Register(shared_from_this());
}

std::shared_ptr<Recordset> Recordset::Open(const std::shared_ptr<Database>& db,
                                           std::unique_ptr<backend::Statement> stmt,
                                           const std::string& sql, int32_t type, int32_t options) {
  // The columns are known once prepared; reading them from the catalog first lets the rows
  // stream in afterwards without another command between them.
  auto analysis = Analyse(db->Backend(), *stmt);
  // Make may query the catalog as well, to examine the shape, so it also runs before the first
  // step.
  auto rs = Make(db, std::move(analysis), stmt->IsReadOnly(), sql, type, options);
  const bool hasRow = stmt->Step();
  rs->server_ = std::move(stmt);
  rs->Start(hasRow, db);
  return rs;
}

std::shared_ptr<Recordset> Recordset::Open(const std::shared_ptr<Database>& db,
                                           std::unique_ptr<sqlite::Statement> stmt,
                                           const std::string& sql, int32_t type, int32_t options) {
  auto& conn = db->Connection();
  // The first step comes first: a statement taken from the pool is re-prepared by it when the
  // schema changed, and its columns are read afterwards.
  const bool hasRow = stmt->Step();
  auto analysis = std::static_pointer_cast<RecordsetSource>(stmt->Note());
  // There is no note when the statement is new. A differing count means SQLite prepared it again,
  // so the stored columns may no longer fit.
  if (!analysis || analysis->reprepares != stmt->Reprepares()) {
    analysis = Analyse(conn, *stmt);
    // The note must be stored before the next call, which moves the pointer away.
    stmt->Note(analysis);
  }
  auto rs = Make(db, std::move(analysis), stmt->IsReadOnly(), sql, type, options);
  rs->stmt_ = std::move(stmt);
  rs->Start(hasRow, db);
  return rs;
}

std::string Recordset::Name() const {
  return sql_;
}

void Recordset::CheckOpen() const {
  if (closed_) RaiseDao(3420, kSource);
}

int64_t Recordset::RowsRead() const {
  // There is one flag per row read, deleted rows included, so row numbers stay fixed for the life
  // of the recordset.
  return static_cast<int64_t>(deleted_.size());
}

std::vector<Variant>& Recordset::BlockForNewRow() {
  // Callers append the cells first and the row's flag afterwards. The count is therefore still
  // that of the earlier rows, and a multiple of kBlockRows means that the last block is full or
  // that there is none yet.
  if (RowsRead() % kBlockRows == 0) {
    blocks_.emplace_back();
    // A first small block for small results; full blocks after it.
    const int64_t rows = blocks_.size() == 1 ? 16 : kBlockRows;
    blocks_.back().reserve(static_cast<size_t>(rows * columnCount_));
  }
  return blocks_.back();
}

bool Recordset::FetchRow() {
  // After the end nothing may be stepped again: SQLite would start a finished statement over and
  // deliver its rows twice.
  if (finished_ || (!stmt_ && !server_)) return false;
  if (!(stmt_ ? stmt_->Step() : server_->Step())) {
    FinishStatement();
    return false;
  }
  ReadRow();
  return true;
}

void Recordset::ReadRow() {
  auto& block = BlockForNewRow();
  // The server statement hands out ready values, whereas SQLite's are converted by the field's
  // column definition.
  if (server_) {
    for (int32_t i = 0; i < columnCount_; ++i) block.emplace_back(server_->Value(i));
    deleted_.push_back(0);
    ++liveRows_;
    return;
  }
  sqlite3_stmt* h = stmt_->Handle();
  for (int32_t i = 0; i < columnCount_; ++i)
    block.emplace_back(ReadValue(h, i, fields_->items_[static_cast<size_t>(i)]->meta_));
  deleted_.push_back(0);
  ++liveRows_;
}

void Recordset::FetchAll() {
  while (FetchRow()) {
  }
}

void Recordset::FinishStatement() {
  finished_ = true;
  // Letting go of the statement ends the read on the connection; rows already buffered stay
  // available.
  stmt_.reset();
  server_.reset();
}

int64_t Recordset::NextLive(int64_t from) const {
  int64_t r = from;
  // Rows are fetched only as far as needed. With rows 0 and 1 read and 1 deleted, a search from 1
  // reaches 2, fetches that row and returns 2. A result equal to RowsRead() means that no live row
  // is left.
  for (;;) {
    while (r < RowsRead() && deleted_[static_cast<size_t>(r)]) ++r;
    if (r < RowsRead()) return r;
    if (!const_cast<Recordset*>(this)->FetchRow()) return RowsRead();
  }
}

int64_t Recordset::PrevLive(int64_t from) const {
  // No fetching is needed, since the rows before one already read are in the buffer. The result is
  // -1 when none is live.
  int64_t r = from;
  while (r >= 0 && deleted_[static_cast<size_t>(r)]) --r;
  return r;
}

bool Recordset::IsBOF() const {
  CheckOpen();
  // The live count reaches 0 only when nothing is left to fetch, because Delete reads the
  // remaining rows before it removes one.
  return liveRows_ == 0 || at_ == At::Bof;
}

bool Recordset::IsEOF() const {
  CheckOpen();
  return liveRows_ == 0 || at_ == At::Eof;
}

bool Recordset::HasCurrent() const {
  // This never raises. The closed test matters because Close frees the rows but keeps their flags,
  // so RowsRead() alone would still admit the position.
  return !closed_ && at_ == At::Row && pos_ < RowsRead() && !deleted_[static_cast<size_t>(pos_)];
}

void Recordset::RequireCurrent() const {
  CheckOpen();
  // A deleted row is tested first, so that it gets its own error instead of the general one for no
  // current record.
  if (at_ == At::Row && deleted_[static_cast<size_t>(pos_)]) RaiseDao(kErrRecordDeleted, kSource);
  if (!HasCurrent()) RaiseDao(kErrNoCurrentRecord, kSource);
}

int32_t Recordset::RecordCount() const {
  CheckOpen();
  // This counts the live rows read so far: a result of 100 rows gives 1 right after opening and
  // 100 after MoveLast.
  return static_cast<int32_t>(liveRows_);
}

int32_t Recordset::AbsolutePosition() const {
  if (!HasCurrent()) return -1;
  int32_t n = 0;
  // Deleted rows are not counted: at row 5 with rows 1 and 3 deleted the position is 3. The cost
  // grows with the distance from the start.
  for (int64_t r = 0; r < pos_; ++r)
    if (!deleted_[static_cast<size_t>(r)]) ++n;
  return n;
}

void Recordset::MoveFirst() {
  CheckOpen();
  // Moving drops a pending edit without writing it; the other moves do the same.
  CancelUpdate();
  const int64_t r = NextLive(0);
  if (r >= RowsRead()) RaiseDao(kErrNoCurrentRecord, kSource);
  pos_ = r;
  at_ = At::Row;
  currentDeleted_ = false;
}

void Recordset::MoveLast() {
  CheckOpen();
  CancelUpdate();
  // The last row is known only once the statement has run to its end.
  FetchAll();
  const int64_t r = PrevLive(RowsRead() - 1);
  if (r < 0) RaiseDao(kErrNoCurrentRecord, kSource);
  pos_ = r;
  at_ = At::Row;
  currentDeleted_ = false;
}

void Recordset::MoveNext() {
  CheckOpen();
  CancelUpdate();
  if (liveRows_ == 0 || at_ == At::Eof) RaiseDao(kErrNoCurrentRecord, kSource);
  // After a deletion pos_ still names the deleted row, so the search from pos_ + 1 continues with
  // its successor.
  const int64_t r = NextLive(at_ == At::Bof ? 0 : pos_ + 1);
  if (r >= RowsRead()) {
    // Passing the last row is no error; the next MoveNext from there is.
    at_ = At::Eof;
  } else {
    pos_ = r;
    at_ = At::Row;
  }
  currentDeleted_ = false;
}

void Recordset::MovePrevious() {
  CheckOpen();
  CancelUpdate();
  if (liveRows_ == 0 || at_ == At::Bof) RaiseDao(kErrNoCurrentRecord, kSource);
  if (at_ == At::Eof) FetchAll();
  // From the end the search begins at the last row read, otherwise just before the current one.
  // Passing the first row sets Bof without raising.
  const int64_t r = PrevLive(at_ == At::Eof ? RowsRead() - 1 : pos_ - 1);
  if (r < 0) {
    at_ = At::Bof;
  } else {
    pos_ = r;
    at_ = At::Row;
  }
  currentDeleted_ = false;
}

std::shared_ptr<Field> Recordset::Fields(int32_t index) const {
  CheckOpen();
  return fields_->Item(index);
}

std::shared_ptr<Field> Recordset::Fields(std::string_view name) const {
  CheckOpen();
  return fields_->Item(name);
}

const Variant& Recordset::CurrentValue(int32_t column) const {
  CheckOpen();
  if (column < 0 || column >= columnCount_) RaiseDao(kErrItemNotFound, kSource);
  // During an edit the buffer is read, so assigned values show before Update. After AddNew this
  // works even without a current record.
  if (editMode_ != dbEditNone) return editBuffer_[static_cast<size_t>(column)];
  RequireCurrent();
  return Cell(pos_, column);
}

const Variant& Recordset::ColumnValue(int32_t column) const {
  // The usual case is answered directly. Everything else goes through CurrentValue, which picks
  // the edit buffer or raises the fitting error.
  if (editMode_ == dbEditNone && HasCurrent() && column >= 0 && column < columnCount_)
    return Cell(pos_, column);
  return CurrentValue(column);
}

Variant Recordset::Collect(std::string_view name) const {
  CheckOpen();
  return CurrentValue(fields_->Item(name)->column_);
}

void Recordset::Collect(std::string_view name, const Variant& value) {
  CheckOpen();
  AssignValue(fields_->Item(name)->column_, value);
}

void Recordset::AssignValue(int32_t column, const Variant& value) {
  CheckOpen();
  if (column < 0 || column >= columnCount_) RaiseDao(kErrItemNotFound, kSource);
  const ColumnMeta& m = fields_->items_[static_cast<size_t>(column)]->meta_;
  // The order of the tests decides the error: a read-only recordset is reported before a missing
  // Edit or AddNew, and an auto-number before other columns that cannot be written.
  if (!updatable_) RaiseDao(kErrReadOnly, kSource);
  if (editMode_ == dbEditNone) RaiseDao(kErrNoUpdateMode, kSource);
  if (m.autoIncrement) RaiseDao(kErrFieldCannotBeUpdated, "DAO.Field");
  if (!m.writable) throw DaoError(kErrNotUpdatableField, "DAO.Field", NotUpdatableText(m.name));
  // The value is converted on assignment, so the buffer can later be bound and copied into the row
  // as it is.
  editBuffer_[static_cast<size_t>(column)] = ConvertForColumn(value, m);
  editAssigned_[static_cast<size_t>(column)] = 1;
}

void Recordset::AddNew() {
  CheckOpen();
  if (!updatable_) RaiseDao(kErrReadOnly, kSource);
  // Columns read as Null until assigned. Those left unassigned are omitted from the INSERT, so the
  // database fills in their defaults.
  editBuffer_.assign(static_cast<size_t>(columnCount_), Variant::Null());
  editAssigned_.assign(static_cast<size_t>(columnCount_), 0);
  editMode_ = dbEditAdd;
}

void Recordset::Edit() {
  CheckOpen();
  if (!updatable_) RaiseDao(kErrReadOnly, kSource);
  RequireCurrent();
  editBuffer_.clear();
  // The whole row is copied so that unassigned columns can be read during the edit; the cleared
  // marks keep them out of the UPDATE.
  for (int32_t i = 0; i < columnCount_; ++i) editBuffer_.push_back(Cell(pos_, i));
  editAssigned_.assign(static_cast<size_t>(columnCount_), 0);
  editMode_ = dbEditInProgress;
}

void Recordset::CancelUpdate() {
  editMode_ = dbEditNone;
  editBuffer_.clear();
  editAssigned_.clear();
}

std::vector<Variant> Recordset::KeyValues(int64_t row) const {
  std::vector<Variant> v;
  for (int32_t k : keyColumns_) v.push_back(Cell(row, k));
  return v;
}

void Recordset::Update() {
  CheckOpen();
  if (editMode_ == dbEditNone) RaiseDao(kErrNoUpdateMode, kSource);
  auto db = db_.lock();
  if (!db || !db->IsOpen()) RaiseDao(3420, kSource);
  // Read the remaining rows first, so the pending statement never sees our own change.
  FetchAll();
  if (editMode_ == dbEditAdd)
    WriteInsert();
  else
    WriteUpdate();
  // This is reached only when the write succeeded. If it raises, the edit stays pending and can be
  // corrected and tried again.
  CancelUpdate();
}

namespace {
// The statement text cached in `list` for the assigned columns `mask`, built by `build` the
// first time.
template <class Build>
const std::string& CachedText(std::vector<std::pair<std::string, std::string>>& list,
                              const std::vector<uint8_t>& mask, Build build) {
  // The mask's bytes serve as the key: with three columns of which the first and third are
  // assigned, they are 1, 0, 1.
  const std::string_view key(reinterpret_cast<const char*>(mask.data()), mask.size());
  for (const auto& [k, text] : list)
    if (k == key) return text;
  // The returned reference points into the vector and is valid only until another text is added.
  list.emplace_back(std::string(key), build());
  return list.back().second;
}
}  // namespace

void Recordset::WriteInsert() {
  auto db = db_.lock();
  if (db->OnServer()) return WriteInsertOnServer(*db);
  auto conn = db->SharedConnection();
  const std::string& sql = CachedText(source_->inserts, editAssigned_, [&] {
    std::string cols, marks;
    for (int32_t i = 0; i < columnCount_; ++i) {
      if (!editAssigned_[static_cast<size_t>(i)]) continue;
      if (!cols.empty()) {
        cols += ", ";
        marks += ", ";
      }
      cols += QuoteIdentifier(fields_->items_[static_cast<size_t>(i)]->meta_.column);
      marks += "?";
    }
    // With only name assigned, the text has one column and one mark. With nothing assigned SQLite
    // needs the DEFAULT VALUES form, as an empty column list is not valid.
    return "INSERT INTO " + QuoteIdentifier(table_) +
           (cols.empty() ? " DEFAULT VALUES" : " (" + cols + ") VALUES (" + marks + ")");
  });
  {
    sqlite::Statement st(conn, sql, sqlite::Statement::kReuse);
    int bound = 0;
    // Binding visits the columns in the same order as the text was built, so each value meets its
    // own mark.
    for (int32_t i = 0; i < columnCount_; ++i)
      if (editAssigned_[static_cast<size_t>(i)])
        st.Bind(++bound, editBuffer_[static_cast<size_t>(i)]);
    st.Run();
    // A constraint with ON CONFLICT IGNORE drops the row without an error.
    if (conn->Changes() == 0) RaiseDao(kErrDuplicateKey, kSource);
  }
  // Re-read the new row, with its assigned auto-number and defaults.
  if (source_->reread.empty()) {
    std::string select;
    for (int32_t i = 0; i < columnCount_; ++i) {
      const auto& m = fields_->items_[static_cast<size_t>(i)]->meta_;
      if (!select.empty()) select += ", ";
      // A column without an origin is read as NULL to hold its place, so that result column i
      // remains field i.
      select += m.table.empty() ? std::string("NULL") : QuoteIdentifier(m.column);
    }
    std::string where;
    if (rowidKey_) {
      where = "rowid = ?";
    } else {
      for (int32_t k : keyColumns_) {
        // IS is used instead of = because it also matches a Null key value.
        if (!where.empty()) where += " AND ";
        where += QuoteIdentifier(fields_->items_[static_cast<size_t>(k)]->meta_.column) + " IS ?";
      }
    }
    source_->reread = "SELECT " + select + " FROM " + QuoteIdentifier(table_) + " WHERE " + where;
  }
  sqlite::Statement st(conn, source_->reread, sqlite::Statement::kReuse);
  if (rowidKey_) {
    // The rowid is taken from the connection, so no other insert may run there between the INSERT
    // and this line.
    st.Bind(1, Variant(static_cast<long long>(conn->LastInsertRowid())));
  } else {
    int bound = 0;
    for (int32_t k : keyColumns_) st.Bind(++bound, editBuffer_[static_cast<size_t>(k)]);
  }
  auto& block = BlockForNewRow();
  if (st.Step()) {
    for (int32_t i = 0; i < columnCount_; ++i)
      block.push_back(ReadValue(st.Handle(), i, fields_->items_[static_cast<size_t>(i)]->meta_));
  } else {
    // If the row cannot be found again, the values as assigned stand in for it, with Null for the
    // rest.
    for (int32_t i = 0; i < columnCount_; ++i) block.push_back(editBuffer_[static_cast<size_t>(i)]);
  }
  // Update has read all rows before, so the new one comes last. The position is not moved, and the
  // row current before stays current.
  deleted_.push_back(0);
  ++liveRows_;
}

void Recordset::WriteUpdate() {
  auto db = db_.lock();
  if (db->OnServer()) return WriteUpdateOnServer(*db);
  auto conn = db->SharedConnection();
  if (!HasCurrent()) RaiseDao(kErrNoCurrentRecord, kSource);
  // With nothing assigned the SET list would be empty and the SQL invalid, so no statement is run.
  bool any = false;
  for (uint8_t assigned : editAssigned_) any = any || assigned;
  if (any) {
    const std::string& sql = CachedText(source_->updates, editAssigned_, [&] {
      std::string sets;
      for (int32_t i = 0; i < columnCount_; ++i) {
        if (!editAssigned_[static_cast<size_t>(i)]) continue;
        if (!sets.empty()) sets += ", ";
        sets += QuoteIdentifier(fields_->items_[static_cast<size_t>(i)]->meta_.column) + " = ?";
      }
      std::string where;
      for (int32_t k : keyColumns_) {
        if (!where.empty()) where += " AND ";
        where += QuoteIdentifier(fields_->items_[static_cast<size_t>(k)]->meta_.column) + " IS ?";
      }
      return "UPDATE " + QuoteIdentifier(table_) + " SET " + sets + " WHERE " + where;
    });
    sqlite::Statement st(conn, sql, sqlite::Statement::kReuse);
    // The numbering runs on from the SET list into the key: two assigned columns take 1 and 2, and
    // a single key column takes 3.
    int bound = 0;
    for (int32_t i = 0; i < columnCount_; ++i)
      if (editAssigned_[static_cast<size_t>(i)])
        st.Bind(++bound, editBuffer_[static_cast<size_t>(i)]);
    // The key comes from the stored row, not from the edit buffer. Changing id from 5 to 7 thus
    // sets 7 where id is still 5.
    for (int32_t k : keyColumns_) st.Bind(++bound, Cell(pos_, k));
    st.Run();
    // SQLite counts matched rows even when their values do not change, so 0 means that no row with
    // this key exists any more.
    if (conn->Changes() == 0) RaiseDao(kErrRecordDeleted, kSource);
  }
  // The buffered row is changed only after the database accepted the write, so a failed one leaves
  // the old values.
  for (int32_t i = 0; i < columnCount_; ++i)
    if (editAssigned_[static_cast<size_t>(i)]) Cell(pos_, i) = editBuffer_[static_cast<size_t>(i)];
}

void Recordset::Delete() {
  CheckOpen();
  if (!updatable_) RaiseDao(kErrReadOnly, kSource);
  RequireCurrent();
  CancelUpdate();
  auto db = db_.lock();
  if (!db || !db->IsOpen()) RaiseDao(3420, kSource);
  // The remaining rows are read before the deletion, so the open statement does not run across a
  // table being changed.
  FetchAll();
  if (db->OnServer()) return DeleteOnServer(*db);
  std::string where;
  for (int32_t k : keyColumns_) {
    if (!where.empty()) where += " AND ";
    where += QuoteIdentifier(fields_->items_[static_cast<size_t>(k)]->meta_.column) + " IS ?";
  }
  auto keys = KeyValues(pos_);
  sqlite::Statement st(db->SharedConnection(),
                       "DELETE FROM " + QuoteIdentifier(table_) + " WHERE " + where,
                       sqlite::Statement::kReuse);
  for (size_t i = 0; i < keys.size(); ++i) st.Bind(static_cast<int>(i + 1), keys[i]);
  st.Run();
  // The row is only marked, which keeps the other row numbers. The position stays on it, so
  // reading it raises the deleted-record error until a move.
  deleted_[static_cast<size_t>(pos_)] = 1;
  --liveRows_;
  currentDeleted_ = true;
}

void Recordset::Close() {
  // Closing twice is harmless. The first call drops a pending edit, releases the statements and
  // frees the rows.
  if (closed_) return;
  CancelUpdate();
  stmt_.reset();
  server_.reset();
  closed_ = true;
  blocks_.clear();
  blocks_.shrink_to_fit();
}

}  // namespace bontaro::dao
