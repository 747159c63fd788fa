// RowWriter: single-row INSERT / UPDATE / SELECT on the origin table of an updatable
// recordset, with statements prepared once per writer.
#include "bontaro/platform/dao/row_writer.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/recordset.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/type_mapping.h"
#include "bontaro/platform/dao/value_conversion.h"

namespace bontaro::dao {

namespace {
const char* kSource = "DAO.Recordset";
using sqlite::QuoteIdentifier;

// Resets a statement when the scope ends, so no read cursor stays open after a failure.
struct ResetOnExit {
  sqlite::Statement& st;
  ~ResetOnExit() { st.Reset(); }
};

std::string_view MaskKey(const std::vector<uint8_t>& mask) {
  return std::string_view(reinterpret_cast<const char*>(mask.data()), mask.size());
}

// SQLite's column affinities; kAffinityUnknown when the declaration could not be read.
enum Affinity : uint8_t {
  kAffinityUnknown,
  kAffinityText,
  kAffinityNumeric,
  kAffinityInteger,
  kAffinityReal,
  kAffinityBlob
};

// The affinity SQLite gives a column declared `declared`, by its rules in their order.
Affinity AffinityOf(std::string_view declared) {
  std::string upper(declared);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto has = [&upper](const char* part) { return upper.find(part) != std::string::npos; };
  if (has("INT")) return kAffinityInteger;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return kAffinityText;
  if (has("BLOB") || upper.empty()) return kAffinityBlob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return kAffinityReal;
  return kAffinityNumeric;
}
}  // namespace

RowWriter::RowWriter(const Recordset& rs) {
  rs.CheckOpen();
  if (!rs.updatable_) RaiseDao(kErrReadOnly, kSource);
  auto db = rs.db_.lock();
  if (!db || !db->IsOpen()) RaiseDao(3420, kSource);
  if (db->OnServer())
    server_ = db;
  else
    conn_ = db->SharedConnection();
  columns_.reserve(static_cast<size_t>(rs.fields_->Count()));
  for (const auto& f : *rs.fields_) columns_.push_back(f->Meta());
  table_ = rs.table_;
  keyColumns_ = rs.keyColumns_;
  rowidKey_ = rs.rowidKey_;
}

RowWriter::~RowWriter() = default;

int32_t RowWriter::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    const std::string& n = columns_[i].name;
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0)
      return static_cast<int32_t>(i);
  }
  return -1;
}

Variant RowWriter::Convert(int32_t column, const Variant& value) const {
  if (column < 0 || column >= ColumnCount()) RaiseDao(kErrItemNotFound, kSource);
  const ColumnMeta& m = Column(column);
  if (m.autoIncrement) RaiseDao(kErrFieldCannotBeUpdated, "DAO.Field");
  if (!m.writable) throw DaoError(kErrNotUpdatableField, "DAO.Field", NotUpdatableText(m.name));
  return ConvertForColumn(value, m);
}

bool RowWriter::WritesMayReachOtherRows() {
  if (reachOthers_ >= 0) return reachOthers_ != 0;
  if (server_) return ServerWritesMayReachOtherRows();
  bool reach = false;
  {
    // Triggers on the table, in the database or in the connection's temporary schema.
    sqlite::Statement st(conn_,
                         "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1 "
                         "COLLATE NOCASE UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type = "
                         "'trigger' AND tbl_name = ?1 COLLATE NOCASE");
    st.Bind(1, Variant(table_));
    reach = st.Step();
  }
  if (!reach) {
    // A REPLACE conflict clause deletes the other row that holds a unique value.
    sqlite::Statement st(conn_,
                         "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE "
                         "NOCASE AND upper(sql) LIKE '%REPLACE%'");
    st.Bind(1, Variant(table_));
    reach = st.Step();
  }
  if (!reach) {
    sqlite::Statement on(conn_, "PRAGMA foreign_keys");
    if (on.Step() && sqlite3_column_int(on.Handle(), 0) != 0) {
      // Enforced foreign keys from or to the table: their actions may write rows anywhere.
      sqlite::Statement st(conn_,
                           "SELECT 1 FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
                           "WHERE m.type = 'table' AND (m.name = ?1 COLLATE NOCASE OR f.\"table\" "
                           "= ?1 COLLATE NOCASE) LIMIT 1");
      st.Bind(1, Variant(table_));
      reach = st.Step();
    }
  }
  reachOthers_ = reach ? 1 : 0;
  return reach;
}

sqlite::Statement& RowWriter::CachedStatement(std::vector<Cached>& list, std::string_view key,
                                              const std::string& sql) {
  for (auto& c : list)
    if (c.key == key) return *c.stmt;
  auto st = std::make_unique<sqlite::Statement>(conn_, sql);
  list.push_back({std::string(key), std::move(st), nullptr});
  return *list.back().stmt;
}

std::string RowWriter::SelectList() const {
  std::string select;
  for (const auto& m : columns_) {
    if (!select.empty()) select += ", ";
    select += m.table.empty() ? std::string("NULL") : QuoteIdentifier(m.column);
  }
  return select;
}

void RowWriter::Insert(const std::vector<uint8_t>& assigned, const std::vector<Variant>& values,
                       std::vector<Variant>& row) {
  if (server_) {
    ServerInsertOnly(assigned, values, &row);
    return;
  }
  InsertOnly(assigned, values);
  // The row is read back by its key, with its new auto-number, defaults and the values as the
  // columns hold them. (INSERT ... RETURNING would give the same without triggers, but costs
  // more than this second prepared step, and shows a row as it was before AFTER triggers.)
  row.clear();
  const int n = ColumnCount();
  {
    if (!reread_) {
      std::string where;
      if (rowidKey_) {
        where = "rowid = ?";
      } else {
        for (int32_t k : keyColumns_) {
          if (!where.empty()) where += " AND ";
          where += QuoteIdentifier(columns_[static_cast<size_t>(k)].column) + " IS ?";
        }
      }
      reread_ = std::make_unique<sqlite::Statement>(
          conn_, "SELECT " + SelectList() + " FROM " + QuoteIdentifier(table_) + " WHERE " + where);
    }
    ResetOnExit resetRead{*reread_};
    if (rowidKey_) {
      reread_->Bind(1, Variant(static_cast<long long>(conn_->LastInsertRowid())));
    } else {
      int k = 0;
      for (int32_t c : keyColumns_) reread_->Bind(++k, values[static_cast<size_t>(c)]);
    }
    if (reread_->Step())
      for (int i = 0; i < n; ++i) row.push_back(ReadValue(reread_->Handle(), i, columns_[i]));
  }
  // A row that cannot be found again shows the values written, as the recordset does.
  if (row.empty())
    for (size_t i = 0; i < columns_.size(); ++i)
      row.push_back(assigned[i] ? values[i] : Variant::Null());
}

bool RowWriter::RowidIsId(int32_t column) {
  if (column < 0 || column >= ColumnCount() || !rowidKey_ || keyColumns_.size() != 1 ||
      keyColumns_[0] != column)
    return false;
  const ColumnMeta& m = Column(column);
  return m.autoIncrement && m.type == dbLong && !m.typeFromValue && !m.table.empty() &&
         !WritesMayReachOtherRows();
}

bool RowWriter::ReadsBackAsBound(int32_t column, const Variant& value) {
  if (column < 0 || column >= ColumnCount()) return false;
  if (value.IsNull()) return true;  // bound as NULL, stored and read as Null
  if (server_) return false;        // the server's own conversions: read the row again
  if (affinity_.empty()) {
    affinity_.assign(columns_.size(), kAffinityUnknown);
    for (size_t i = 0; i < columns_.size(); ++i) {
      const ColumnMeta& m = columns_[i];
      const char* declared = nullptr;
      if (m.table.empty() ||
          sqlite3_table_column_metadata(conn_->Handle(), nullptr, m.table.c_str(), m.column.c_str(),
                                        &declared, nullptr, nullptr, nullptr, nullptr) != SQLITE_OK)
        continue;
      affinity_[i] = AffinityOf(declared ? declared : "");
    }
    // Texts of a UTF-16 database are converted on the way in and out: only UTF-8 keeps bytes.
    sqlite::Statement st(conn_, "PRAGMA encoding");
    const unsigned char* encoding = st.Step() ? sqlite3_column_text(st.Handle(), 0) : nullptr;
    utf8_ = encoding && std::string_view(reinterpret_cast<const char*>(encoding)) == "UTF-8";
  }
  const ColumnMeta& m = Column(column);
  if (m.typeFromValue || m.table.empty()) return false;
  const uint8_t affinity = affinity_[static_cast<size_t>(column)];
  switch (value.VarType()) {
    case vbString:
      // Stored as bound in TEXT or no affinity; ReadValue gives a Text or Memo column's text.
      return utf8_ && (affinity == kAffinityText || affinity == kAffinityBlob) &&
             (m.type == dbText || m.type == dbMemo);
    case vbBoolean:
    case vbByte:
    case vbInteger:
    case vbLong:
    case vbLongLong: {
      // An integer stays an integer in these affinities, and reads back as the type that
      // Convert gave it when the column's type is that type.
      if (affinity != kAffinityInteger && affinity != kAffinityNumeric && affinity != kAffinityBlob)
        return false;
      const int type = value.VarType();
      if (type == vbBoolean) return m.type == dbBoolean;
      if (type == vbByte) return m.type == dbByte;
      if (type == vbInteger) return m.type == dbInteger;
      if (type == vbLong) return m.type == dbLong;
      // A Long column reads a 64-bit integer as LongLong only outside the 32-bit range.
      const long long x = value.AsLongLong();
      return m.type == dbBigInt || (m.type == dbLong && (x < INT32_MIN || x > INT32_MAX));
    }
    default:
      return false;
  }
}

Variant RowWriter::IdValue(int64_t rowid) {
  // As ReadValue reads an integer of a Long column.
  if (rowid >= INT32_MIN && rowid <= INT32_MAX) return Variant(static_cast<int32_t>(rowid));
  return Variant(static_cast<long long>(rowid));
}

size_t RowWriter::ReadByRowid(const std::vector<int64_t>& rowids, std::vector<Variant>& rows) {
  if (rowids.empty() || server_) return 0;  // a server table has no rowid
  // Rows inserted one after another have consecutive rowids: one range is read then.
  const auto [low, high] = std::minmax_element(rowids.begin(), rowids.end());
  if (static_cast<uint64_t>(*high - *low) == rowids.size() - 1) {
    std::vector<int64_t> sorted(rowids);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
      return ReadRows(
          "SELECT " + SelectList() + " FROM " + QuoteIdentifier(table_) +
              " WHERE rowid BETWEEN ?1 AND ?2",
          {Variant(static_cast<long long>(*low)), Variant(static_cast<long long>(*high))}, rows);
  }
  constexpr size_t kChunk = 500;
  size_t count = 0;
  for (size_t start = 0; start < rowids.size(); start += kChunk) {
    const size_t n = std::min(kChunk, rowids.size() - start);
    std::string sql =
        "SELECT " + SelectList() + " FROM " + QuoteIdentifier(table_) + " WHERE rowid IN (";
    for (size_t i = 1; i <= n; ++i) sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
    sql += ")";
    std::vector<Variant> params;
    params.reserve(n);
    for (size_t i = 0; i < n; ++i) params.emplace_back(static_cast<long long>(rowids[start + i]));
    count += ReadRows(sql, params, rows);
  }
  return count;
}

int64_t RowWriter::InsertOnly(const std::vector<uint8_t>& assigned,
                              const std::vector<Variant>& values) {
  if (server_) return ServerInsertOnly(assigned, values, nullptr);
  const std::string_view key = MaskKey(assigned);
  sqlite::Statement* st = nullptr;
  for (auto& c : inserts_)
    if (c.key == key) st = c.stmt.get();
  if (!st) {
    std::string cols, marks;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!assigned[i]) continue;
      if (!cols.empty()) {
        cols += ", ";
        marks += ", ";
      }
      cols += QuoteIdentifier(columns_[i].column);
      marks += "?";
    }
    st = &CachedStatement(
        inserts_, key,
        "INSERT INTO " + QuoteIdentifier(table_) +
            (cols.empty() ? " DEFAULT VALUES" : " (" + cols + ") VALUES (" + marks + ")"));
  }
  ResetOnExit reset{*st};
  int bound = 0;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (assigned[i]) st->Bind(++bound, values[i]);
  st->Run();
  // A constraint with ON CONFLICT IGNORE drops the row without an error; the row id of an
  // earlier insert must not be taken for it.
  if (conn_->Changes() == 0) RaiseDao(kErrDuplicateKey, kSource);
  return conn_->LastInsertRowid();
}

void RowWriter::Update(const Variant* oldRow, const std::vector<uint8_t>& assigned,
                       const std::vector<Variant>& values) {
  bool any = false;
  for (uint8_t a : assigned) any = any || a;
  if (!any) return;
  if (server_) return ServerUpdate(oldRow, assigned, values);
  const std::string_view key = MaskKey(assigned);
  sqlite::Statement* st = nullptr;
  for (auto& c : updates_)
    if (c.key == key) st = c.stmt.get();
  if (!st) {
    std::string sets;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!assigned[i]) continue;
      if (!sets.empty()) sets += ", ";
      sets += QuoteIdentifier(columns_[i].column) + " = ?";
    }
    std::string where;
    for (int32_t k : keyColumns_) {
      if (!where.empty()) where += " AND ";
      where += QuoteIdentifier(columns_[static_cast<size_t>(k)].column) + " IS ?";
    }
    st = &CachedStatement(updates_, key,
                          "UPDATE " + QuoteIdentifier(table_) + " SET " + sets + " WHERE " + where);
  }
  ResetOnExit reset{*st};
  int bound = 0;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (assigned[i]) st->Bind(++bound, values[i]);
  for (int32_t k : keyColumns_) st->Bind(++bound, oldRow[k]);
  st->Run();
  if (conn_->Changes() == 0) RaiseDao(kErrRecordDeleted, kSource);
}

size_t RowWriter::ReadRows(const std::string& sql, const std::vector<Variant>& params,
                           std::vector<Variant>& rows, const std::vector<uint8_t>* wanted) {
  const size_t n = columns_.size();
  std::vector<uint8_t> read(n, 1);
  if (wanted) {
    for (size_t i = 0; i < n; ++i) read[i] = i < wanted->size() && (*wanted)[i];
    for (int32_t k : keyColumns_) read[static_cast<size_t>(k)] = 1;
  }
  if (server_) return ServerReadRows(sql, params, rows, read);
  sqlite::Statement& st = CachedStatement(reads_, sql, sql);
  if (st.ColumnCount() != ColumnCount()) RaiseDao(kErrInvalidOperation, kSource);
  ResetOnExit reset{st};
  for (size_t i = 0; i < params.size(); ++i) st.Bind(static_cast<int>(i + 1), params[i]);
  size_t count = 0;
  while (st.Step()) {
    for (size_t i = 0; i < n; ++i) {
      if (read[i])
        rows.push_back(ReadValue(st.Handle(), static_cast<int>(i), columns_[i]));
      else
        rows.emplace_back();
    }
    ++count;
  }
  return count;
}

}  // namespace bontaro::dao
