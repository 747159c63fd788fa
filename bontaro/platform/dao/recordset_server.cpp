// Recordset: the writes to the origin table of a server database, through the backend
// interface with its placeholders and quoting; the new row's key comes from the INSERT.
#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/recordset.h"

namespace bontaro::dao {

namespace {
// Carries a recordset's pending insert, update or delete to its origin table on a server database,
// then brings the buffered rows into line. Each write first builds SQL text with numbered
// placeholders, then binds the values in a second pass. In an insert or update, editAssigned_
// picks the columns in both passes, so the two must walk them in the same order. The buffered rows
// change only after the write statement has run.
const char* kSource = "DAO.Recordset";

// The key condition of a server statement: each key column equal to its parameter (a server
// table's key is its primary key, never Null, so the key's index serves it), the parameters
// numbered from `first`.
std::string KeyCondition(const backend::Connection& b, const std::vector<std::string>& columns,
                         int first) {
  std::string where;
  for (const auto& c : columns) {
    if (!where.empty()) where += " AND ";
    where += b.QuoteIdentifier(c) + " = " + b.Placeholder(first++);
  }
  return where;
}
}  // namespace

void Recordset::WriteInsertOnServer(Database& db) {
  auto& b = db.Backend();
  std::string cols, marks;
  int bound = 0;
  // Parameters are numbered by assigned column, not by column index: with only columns 1 and 3
  // assigned, they take parameters 1 and 2.
  for (int32_t i = 0; i < columnCount_; ++i) {
    if (!editAssigned_[static_cast<size_t>(i)]) continue;
    if (!cols.empty()) {
      cols += ", ";
      marks += ", ";
    }
    cols += b.QuoteIdentifier(fields_->items_[static_cast<size_t>(i)]->meta_.column);
    marks += b.Placeholder(++bound);
  }
  // With nothing assigned, the row is made from the table's defaults alone.
  std::string sql = "INSERT INTO " + b.QuoteIdentifier(table_) +
                    (cols.empty() ? " DEFAULT VALUES" : " (" + cols + ") VALUES (" + marks + ")");
  // A single auto-numbered key comes back from the insertion itself.
  int32_t autoKey = -1;
  // An auto-numbered key that was assigned explicitly is not asked back; its value is taken from
  // the edit buffer below.
  if (keyColumns_.size() == 1 &&
      fields_->items_[static_cast<size_t>(keyColumns_[0])]->meta_.autoIncrement &&
      !editAssigned_[static_cast<size_t>(keyColumns_[0])])
    autoKey = keyColumns_[0];
  if (autoKey >= 0)
    sql = b.InsertReturningKey(sql, fields_->items_[static_cast<size_t>(autoKey)]->meta_.column);
  std::vector<Variant> key;
  {
    // The inner scope ends the insert statement before the key is fetched and the re-read is
    // prepared.
    auto st = b.Prepare(sql);
    bound = 0;
    for (int32_t i = 0; i < columnCount_; ++i)
      if (editAssigned_[static_cast<size_t>(i)])
        st->Bind(++bound, editBuffer_[static_cast<size_t>(i)]);
    st->Run();
    if (st->Changes() == 0) RaiseDao(kErrDuplicateKey, kSource);
  }
  std::vector<std::string> keyNames;
  // Names and values are collected in the same order, because key[i] is bound to parameter i + 1
  // of the condition.
  for (int32_t k : keyColumns_) {
    keyNames.push_back(fields_->items_[static_cast<size_t>(k)]->meta_.column);
    key.push_back(k == autoKey ? Variant(static_cast<long long>(b.LastInsertId()))
                               : editBuffer_[static_cast<size_t>(k)]);
  }
  // Re-read the new row, with its assigned auto-number and defaults.
  std::string select;
  for (int32_t i = 0; i < columnCount_; ++i) {
    const auto& m = fields_->items_[static_cast<size_t>(i)]->meta_;
    if (!select.empty()) select += ", ";
    // A column without an origin table is selected as NULL, which keeps result position i equal to
    // recordset column i.
    select += m.table.empty() ? std::string("NULL") : b.QuoteIdentifier(m.column);
  }
  auto st = b.Prepare("SELECT " + select + " FROM " + b.QuoteIdentifier(table_) + " WHERE " +
                      KeyCondition(b, keyNames, 1));
  for (size_t i = 0; i < key.size(); ++i) st->Bind(static_cast<int>(i + 1), key[i]);
  auto& block = BlockForNewRow();
  // Either branch must append exactly columnCount_ values, since Cell finds a row by multiplying
  // by that width. If the re-read finds no row, the edit buffer's values stand in.
  if (st->Step()) {
    for (int32_t i = 0; i < columnCount_; ++i) block.push_back(st->Value(i));
  } else {
    for (int32_t i = 0; i < columnCount_; ++i) block.push_back(editBuffer_[static_cast<size_t>(i)]);
  }
  // deleted_ holds one entry per buffered row, so it grows together with the block; pos_ is left
  // alone.
  deleted_.push_back(0);
  ++liveRows_;
}

void Recordset::WriteUpdateOnServer(Database& db) {
  auto& b = db.Backend();
  if (!HasCurrent()) RaiseDao(kErrNoCurrentRecord, kSource);
  std::string sets;
  int bound = 0;
  for (int32_t i = 0; i < columnCount_; ++i) {
    if (!editAssigned_[static_cast<size_t>(i)]) continue;
    if (!sets.empty()) sets += ", ";
    sets += b.QuoteIdentifier(fields_->items_[static_cast<size_t>(i)]->meta_.column) + " = " +
            b.Placeholder(++bound);
  }
  // An edit that assigned nothing sends no statement.
  if (!sets.empty()) {
    std::vector<std::string> keyNames;
    for (int32_t k : keyColumns_)
      keyNames.push_back(fields_->items_[static_cast<size_t>(k)]->meta_.column);
    // Key parameters follow the SET parameters: with two columns set, the key starts at parameter
    // 3.
    auto st = b.Prepare("UPDATE " + b.QuoteIdentifier(table_) + " SET " + sets + " WHERE " +
                        KeyCondition(b, keyNames, bound + 1));
    bound = 0;
    for (int32_t i = 0; i < columnCount_; ++i)
      if (editAssigned_[static_cast<size_t>(i)])
        st->Bind(++bound, editBuffer_[static_cast<size_t>(i)]);
    // The key comes from the buffered row, not the edit buffer, so a row whose key is being
    // changed is still found by its old key.
    for (int32_t k : keyColumns_) st->Bind(++bound, Cell(pos_, k));
    st->Run();
    if (st->Changes() == 0) RaiseDao(kErrRecordDeleted, kSource);
  }
  // Copied only after the update succeeds; a changed key is then the one later writes search by.
  for (int32_t i = 0; i < columnCount_; ++i)
    if (editAssigned_[static_cast<size_t>(i)]) Cell(pos_, i) = editBuffer_[static_cast<size_t>(i)];
}

void Recordset::DeleteOnServer(Database& db) {
  auto& b = db.Backend();
  std::vector<std::string> keyNames;
  for (int32_t k : keyColumns_)
    keyNames.push_back(fields_->items_[static_cast<size_t>(k)]->meta_.column);
  auto st = b.Prepare("DELETE FROM " + b.QuoteIdentifier(table_) + " WHERE " +
                      KeyCondition(b, keyNames, 1));
  const auto keys = KeyValues(pos_);
  for (size_t i = 0; i < keys.size(); ++i) st->Bind(static_cast<int>(i + 1), keys[i]);
  st->Run();
  // The row is only marked, and its values stay in the block, so the indexes of the other rows do
  // not shift.
  deleted_[static_cast<size_t>(pos_)] = 1;
  --liveRows_;
  currentDeleted_ = true;
}

}  // namespace bontaro::dao
