// RowWriter on a server database: the same single-row INSERT / UPDATE / SELECT through the
// backend interface, with the server's placeholders and quoting; an insert's auto-numbered
// key comes back from the INSERT itself.
#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/row_writer.h"
#include "bontaro/platform/dao/sqlite_backend.h"

namespace bontaro::dao {

namespace {
const char* kSource = "DAO.Recordset";

std::string_view MaskKey(const std::vector<uint8_t>& mask) {
  return std::string_view(reinterpret_cast<const char*>(mask.data()), mask.size());
}

// Resets a statement when the scope ends, so no result stays open after a failure.
struct ResetOnExit {
  backend::Statement& st;
  ~ResetOnExit() { st.Reset(); }
};

}  // namespace

backend::Statement& RowWriter::ServerStatement(std::vector<Cached>& list, std::string_view key,
                                               const std::string& sql) {
  for (auto& c : list)
    if (c.key == key && c.server) return *c.server;
  auto st = server_->Backend().Prepare(sql);
  list.push_back({std::string(key), nullptr, std::move(st)});
  return *list.back().server;
}

bool RowWriter::ServerWritesMayReachOtherRows() {
  auto& b = server_->Backend();
  // User triggers and rules on the table, and foreign keys from or to it.
  auto st = b.Prepare(
      "SELECT 1 FROM pg_class c WHERE c.relnamespace = current_schema()::regnamespace AND "
      "lower(c.relname) = lower(" +
      b.Placeholder(1) +
      ") AND (EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal) "
      "OR EXISTS (SELECT 1 FROM pg_rewrite r WHERE r.ev_class = c.oid AND r.rulename <> "
      "'_RETURN') OR EXISTS (SELECT 1 FROM pg_constraint k WHERE k.contype = 'f' AND (k.conrelid "
      "= c.oid OR k.confrelid = c.oid)))");
  st->Bind(1, Variant(table_));
  const bool reach = st->Step();
  reachOthers_ = reach ? 1 : 0;
  return reach;
}

int64_t RowWriter::ServerInsertOnly(const std::vector<uint8_t>& assigned,
                                    const std::vector<Variant>& values, std::vector<Variant>* row) {
  auto& b = server_->Backend();
  // A single auto-numbered key left to the server comes back from the insertion.
  int32_t autoKey = -1;
  if (keyColumns_.size() == 1 && columns_[static_cast<size_t>(keyColumns_[0])].autoIncrement &&
      !assigned[static_cast<size_t>(keyColumns_[0])])
    autoKey = keyColumns_[0];
  const std::string_view key = MaskKey(assigned);
  backend::Statement* st = nullptr;
  for (auto& c : inserts_)
    if (c.key == key) st = c.server.get();
  if (!st) {
    std::string cols, marks;
    int n = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!assigned[i]) continue;
      if (!cols.empty()) {
        cols += ", ";
        marks += ", ";
      }
      cols += b.QuoteIdentifier(columns_[i].column);
      marks += b.Placeholder(++n);
    }
    std::string sql = "INSERT INTO " + b.QuoteIdentifier(table_) +
                      (cols.empty() ? " DEFAULT VALUES" : " (" + cols + ") VALUES (" + marks + ")");
    if (autoKey >= 0)
      sql = b.InsertReturningKey(sql, columns_[static_cast<size_t>(autoKey)].column);
    st = &ServerStatement(inserts_, key, sql);
  }
  {
    ResetOnExit reset{*st};
    int bound = 0;
    for (size_t i = 0; i < columns_.size(); ++i)
      if (assigned[i]) st->Bind(++bound, values[i]);
    st->Run();
    if (st->Changes() == 0) RaiseDao(kErrDuplicateKey, kSource);
  }
  // An explicit value in the auto-numbered column: the next generated number follows it.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (assigned[i] && columns_[i].autoIncrement && !columns_[i].table.empty())
      b.SyncAutoNumber(table_, columns_[i].column);
  const int64_t id = autoKey >= 0 ? b.LastInsertId() : 0;
  if (!row) return id;

  // The stored row, read back by its key.
  row->clear();
  std::string where;
  std::vector<Variant> keyValues;
  int n = 0;
  for (int32_t k : keyColumns_) {
    if (!where.empty()) where += " AND ";
    where +=
        b.QuoteIdentifier(columns_[static_cast<size_t>(k)].column) + " = " + b.Placeholder(++n);
    keyValues.push_back(k == autoKey ? IdValue(id) : values[static_cast<size_t>(k)]);
  }
  std::string select;
  for (const auto& m : columns_) {
    if (!select.empty()) select += ", ";
    select += m.table.empty() ? std::string("NULL") : b.QuoteIdentifier(m.column);
  }
  const std::string sql =
      "SELECT " + select + " FROM " + b.QuoteIdentifier(table_) + " WHERE " + where;
  backend::Statement& read = ServerStatement(reads_, sql, sql);
  ResetOnExit resetRead{read};
  for (size_t i = 0; i < keyValues.size(); ++i) read.Bind(static_cast<int>(i + 1), keyValues[i]);
  if (read.Step())
    for (int i = 0; i < ColumnCount(); ++i) row->push_back(read.Value(i));
  if (row->empty())
    for (size_t i = 0; i < columns_.size(); ++i)
      row->push_back(assigned[i] ? values[i] : Variant::Null());
  return id;
}

void RowWriter::ServerUpdate(const Variant* oldRow, const std::vector<uint8_t>& assigned,
                             const std::vector<Variant>& values) {
  auto& b = server_->Backend();
  const std::string_view key = MaskKey(assigned);
  backend::Statement* st = nullptr;
  for (auto& c : updates_)
    if (c.key == key) st = c.server.get();
  if (!st) {
    std::string sets;
    int n = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!assigned[i]) continue;
      if (!sets.empty()) sets += ", ";
      sets += b.QuoteIdentifier(columns_[i].column) + " = " + b.Placeholder(++n);
    }
    std::string where;
    for (int32_t k : keyColumns_) {
      if (!where.empty()) where += " AND ";
      where +=
          b.QuoteIdentifier(columns_[static_cast<size_t>(k)].column) + " = " + b.Placeholder(++n);
    }
    st = &ServerStatement(
        updates_, key, "UPDATE " + b.QuoteIdentifier(table_) + " SET " + sets + " WHERE " + where);
  }
  ResetOnExit reset{*st};
  int bound = 0;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (assigned[i]) st->Bind(++bound, values[i]);
  for (int32_t k : keyColumns_) st->Bind(++bound, oldRow[k]);
  st->Run();
  if (st->Changes() == 0) RaiseDao(kErrRecordDeleted, kSource);
}

size_t RowWriter::ServerReadRows(const std::string& sql, const std::vector<Variant>& params,
                                 std::vector<Variant>& rows, const std::vector<uint8_t>& read) {
  // The text is the engine's dialect (bracketed names, ?1 parameters): the server's SQL.
  backend::Statement& st = ServerStatement(reads_, sql, server_->Translate(sql));
  if (st.ColumnCount() != ColumnCount()) RaiseDao(kErrInvalidOperation, kSource);
  ResetOnExit reset{st};
  for (size_t i = 0; i < params.size(); ++i) st.Bind(static_cast<int>(i + 1), params[i]);
  size_t count = 0;
  const size_t n = columns_.size();
  while (st.Step()) {
    for (size_t i = 0; i < n; ++i) {
      if (read[i])
        rows.push_back(st.Value(static_cast<int>(i)));
      else
        rows.emplace_back();
    }
    ++count;
  }
  return count;
}

}  // namespace bontaro::dao
