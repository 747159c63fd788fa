// Table definitions from sqlite_master and the table_xinfo / index_list / index_info pragmas,
// or from a server's catalog through the backend interface.
#include "bontaro/platform/dao/schema_reader.h"

#include <strings.h>

#include <algorithm>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/sqlite_connection.h"
#include "bontaro/platform/dao/type_mapping.h"

namespace bontaro::dao {

namespace {
// A NULL from SQLite becomes an empty string. The text is copied because SQLite's buffer does not
// outlast the next step or reset.
std::string ColText(sqlite3_stmt* st, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return p ? std::string(p) : std::string();
}
bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}
// Gives a shared_ptr that owns nothing, so dropping it does not delete the connection. The
// caller's connection must outlive the statement built on it.
std::shared_ptr<sqlite::Connection> Borrow(sqlite::Connection& c) {
  return std::shared_ptr<sqlite::Connection>(std::shared_ptr<sqlite::Connection>{}, &c);
}
}  // namespace

// ReadTable looks for this exact text in the stored CREATE statement, so a change of spelling or
// spacing would make existing tables read as allowing empty strings. Column Code gives CHECK
// ("Code" <> '').
std::string ZeroLengthCheck(const std::string& column) {
  return "CHECK (" + sqlite::QuoteIdentifier(column) + " <> '')";
}

std::string NotNullCheck(const std::string& column) {
  return "CHECK (" + sqlite::QuoteIdentifier(column) + " IS NOT NULL)";
}

std::string StoredIndexName(const std::string& table, const std::string& index) {
  return table + "." + index;
}

// The steps build on each other: stored name and CREATE text, columns and primary key, rowid
// alias, indexes, and last the key for finding a row. A missing table gives an empty TableMeta.
TableMeta ReadTable(sqlite::Connection& c, const std::string& name, bool& found) {
  TableMeta t;
  std::string createSql;
  {
    sqlite::Statement st(Borrow(c),
                         "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                         "COLLATE NOCASE");
    st.Bind(1, Variant(name));
    found = st.Step();
    if (!found) return t;
    // From here on the stored spelling is used, not the caller's, because the index prefix below
    // is compared with letter case.
    t.name = ColText(st.Handle(), 0);
    createSql = ColText(st.Handle(), 1);
  }
  {
    sqlite3_stmt* probe = nullptr;
    const std::string sql = "SELECT rowid FROM " + sqlite::QuoteIdentifier(t.name);
    // Preparing is enough and nothing is run: on a WITHOUT ROWID table the name rowid cannot be
    // resolved and the prepare fails. Finalizing a null statement does nothing, so both outcomes
    // share the next call.
    t.hasRowid = sqlite3_prepare_v2(c.Handle(), sql.c_str(), -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
  }
  std::vector<std::string> pk;
  {
    sqlite::Statement st(Borrow(c),
                         "SELECT name, type, \"notnull\", pk, hidden FROM pragma_table_xinfo(?1)");
    st.Bind(1, Variant(t.name));
    std::vector<std::pair<int, std::string>> pkOrder;
    while (st.Step()) {
      const int hidden = sqlite3_column_int(st.Handle(), 4);
      // Value 1 marks a hidden column of a virtual table, left out of the definition. Generated
      // columns have 2 or 3; they stay in the list but are not writable.
      if (hidden == 1) continue;
      ColumnMeta m;
      m.name = ColText(st.Handle(), 0);
      m.table = t.name;
      m.column = m.name;
      const std::string decl = ColText(st.Handle(), 1);
      ApplyDeclaredType(decl, m);
      if (m.typeFromValue) {  // no declared type: BLOB affinity, values keep their own type
        m.typeFromValue = true;
      }
      m.required = sqlite3_column_int(st.Handle(), 2) != 0 ||
                   createSql.find(NotNullCheck(m.name)) != std::string::npos;
      m.allowZeroLength = createSql.find(ZeroLengthCheck(m.name)) == std::string::npos;
      // The column's place in the primary key, from 1, or 0 outside it. For columns a, b with
      // PRIMARY KEY (b, a) the pairs are (2, a) and (1, b), and the sort below gives b, a.
      const int pkPos = sqlite3_column_int(st.Handle(), 3);
      m.primaryKey = pkPos > 0;
      if (pkPos > 0) pkOrder.emplace_back(pkPos, m.name);
      m.writable = hidden == 0;
      if (m.type == dbText && m.size == 0 && !m.typeFromValue) m.size = 0;
      m.attributes =
          (m.type == dbText || m.type == dbMemo || m.type == dbBinary || m.type == dbLongBinary)
              ? dbVariableField
              : dbFixedField;
      t.columns.push_back(std::move(m));
      (void)decl;
    }
    std::sort(pkOrder.begin(), pkOrder.end());
    for (auto& p : pkOrder) pk.push_back(p.second);
  }
  // The rowid alias: a single INTEGER primary key of a rowid table numbers new rows itself.
  if (t.hasRowid && pk.size() == 1) {
    for (auto& m : t.columns) {
      if (SameName(m.name, pk[0])) {
        sqlite::Statement st(Borrow(c), "SELECT type FROM pragma_table_xinfo(?1) WHERE name = ?2");
        st.Bind(1, Variant(t.name));
        st.Bind(2, Variant(m.name));
        // SQLite makes the alias for the declared type INTEGER, not for INT. Such a column may be
        // left out of an insert, hence required is cleared even if NOT NULL was declared.
        if (st.Step() && SameName(ColText(st.Handle(), 0), "INTEGER")) {
          m.autoIncrement = true;
          m.attributes |= dbAutoIncrField;
          m.required = false;
          t.keyIsRowid = true;
        }
      }
    }
  }
  for (auto& m : t.columns)
    if (m.autoIncrement) m.attributes |= dbAutoIncrField;
  // Indexes.
  if (t.keyIsRowid) t.indexes.push_back({"PrimaryKey", "", pk, true, true});
  {
    sqlite::Statement st(Borrow(c),
                         "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1) "
                         "ORDER BY seq DESC");
    st.Bind(1, Variant(t.name));
    std::vector<IndexMeta> found_;
    std::vector<bool> partial;
    while (st.Step()) {
      IndexMeta ix;
      ix.sqlName = ColText(st.Handle(), 0);
      ix.unique = sqlite3_column_int(st.Handle(), 1) != 0;
      const std::string origin = ColText(st.Handle(), 2);
      ix.primary = origin == "pk";
      // Undoes StoredIndexName: in table Orders, Orders.ByDate is shown as ByDate, while an index
      // without the prefix, or with nothing after it, keeps its SQLite name.
      const std::string prefix = t.name + ".";
      if (ix.primary)
        ix.name = "PrimaryKey";
      else if (ix.sqlName.size() > prefix.size() &&
               ix.sqlName.compare(0, prefix.size(), prefix) == 0)
        ix.name = ix.sqlName.substr(prefix.size());
      else
        ix.name = ix.sqlName;
      partial.push_back(sqlite3_column_int(st.Handle(), 3) != 0);
      found_.push_back(std::move(ix));
    }
    for (size_t i = 0; i < found_.size(); ++i) {
      // An indexed expression has no column name; its NULL arrives as an empty string and keeps
      // the index from serving as the row key below.
      sqlite::Statement info(Borrow(c), "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
      info.Bind(1, Variant(found_[i].sqlName));
      while (info.Step()) found_[i].columns.push_back(ColText(info.Handle(), 0));
      t.indexes.push_back(found_[i]);
    }
    // Key: the primary key, else the first full unique index on plain columns.
    if (!pk.empty()) {
      t.key = pk;
    } else {
      for (size_t i = 0; i < found_.size(); ++i) {
        bool plain = !found_[i].columns.empty();
        for (auto& col : found_[i].columns)
          if (col.empty()) plain = false;
        // A partial index is passed over because rows outside its WHERE clause may repeat the same
        // values. If no index qualifies, key stays empty.
        if (found_[i].unique && !partial[i] && plain) {
          t.key = found_[i].columns;
          break;
        }
      }
    }
  }
  return t;
}

TableMeta ReadTable(backend::Connection& c, const std::string& name, bool& found) {
  if (auto file = sqlite::SqliteOf(c)) return ReadTable(*file, name, found);
  TableMeta t;
  t.hasRowid = false;
  t.columns = c.TableColumns(name, found);
  if (!found) return t;
  for (auto& m : t.columns) {
    t.name = m.table;
    m.writable = true;
    // Gathers the key in column order for now; a primary index found below replaces it.
    if (m.primaryKey) t.key.push_back(m.column);
    m.attributes |=
        (m.type == dbText || m.type == dbMemo || m.type == dbBinary || m.type == dbLongBinary)
            ? dbVariableField
            : dbFixedField;
  }
  // Covers a column list that names no table, such as an empty one.
  if (t.name.empty()) t.name = name;
  for (auto& i : c.Indexes(t.name)) {
    IndexMeta ix;
    const std::string prefix = t.name + ".";
    ix.sqlName = i.name;
    if (i.primary)
      ix.name = "PrimaryKey";
    else if (i.name.size() > prefix.size() && i.name.compare(0, prefix.size(), prefix) == 0)
      ix.name = i.name.substr(prefix.size());
    else
      ix.name = i.name;
    ix.columns = std::move(i.columns);
    ix.primary = i.primary;
    ix.unique = i.unique;
    if (ix.primary) t.key = ix.columns;  // in the key's own order
    t.indexes.push_back(std::move(ix));
  }
  return t;
}

}  // namespace bontaro::dao
