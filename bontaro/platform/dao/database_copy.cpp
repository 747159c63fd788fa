// Table copy between backends: CREATE TABLE in the destination's column types, the rows
// through one prepared INSERT with bound values, indexes afterwards.
#include "bontaro/platform/dao/database_copy.h"

#include <strings.h>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/type_codes.h"

namespace bontaro::dao {

namespace {

// The type code a column keeps in the destination: columns without a declared type hold
// text of any length there; integer columns that take 64-bit values become BigInt, except the
// auto-numbered key, which is a Long as the engine shows it.
int32_t CopiedType(const ColumnMeta& c) {
  if (c.typeFromValue) return dbMemo;
  if (c.wideInteger && c.type == dbLong && !c.autoIncrement) return dbBigInt;
  return c.type;
}

void CopyTable(backend::Connection& src, backend::Connection& dst, const std::string& table,
               CopyResult& result) {
  bool found = false;
  const std::vector<ColumnMeta> cols = src.TableColumns(table, found);
  if (!found) RaiseDao(kErrInputTable, "DAO.Database", "Table '" + table + "' not found.");
  const auto indexes = src.Indexes(table);

  std::vector<std::string> key;
  for (const auto& i : indexes)
    if (i.primary) key = i.columns;
  if (key.empty())
    for (const auto& c : cols)
      if (c.primaryKey) key.push_back(c.name);

  std::string create = "CREATE TABLE " + dst.QuoteIdentifier(table) + " (";
  bool keyInColumn = false;
  std::string autoColumn;
  for (size_t i = 0; i < cols.size(); ++i) {
    const ColumnMeta& c = cols[i];
    const bool autoNumber = c.autoIncrement && key.size() == 1 && key[0] == c.name;
    if (autoNumber) autoColumn = c.name;
    std::string type = dst.ColumnTypeSql(CopiedType(c), c.size, autoNumber);
    // SQLite's auto-numbered column declares the key itself.
    if (autoNumber && type.find("PRIMARY KEY") != std::string::npos) keyInColumn = true;
    create += (i ? ", " : "") + dst.QuoteIdentifier(c.name) + " " + type;
    if (c.required && !autoNumber) create += " NOT NULL";
  }
  if (!key.empty() && !keyInColumn) {
    create += ", PRIMARY KEY (";
    for (size_t i = 0; i < key.size(); ++i) create += (i ? ", " : "") + dst.QuoteIdentifier(key[i]);
    create += ")";
  }
  dst.Exec(create + ")");

  std::string names, params, selected;
  for (size_t i = 0; i < cols.size(); ++i) {
    names += (i ? ", " : "") + dst.QuoteIdentifier(cols[i].name);
    params += (i ? ", " : "") + dst.Placeholder(static_cast<int>(i) + 1);
    selected += (i ? ", " : "") + src.QuoteIdentifier(cols[i].name);
  }
  auto read = src.Prepare("SELECT " + selected + " FROM " + src.QuoteIdentifier(table));
  auto write = dst.Prepare("INSERT INTO " + dst.QuoteIdentifier(table) + " (" + names +
                           ") VALUES (" + params + ")");
  const int n = static_cast<int>(cols.size());
  while (read->Step()) {
    write->Reset();
    for (int i = 0; i < n; ++i) write->Bind(i + 1, read->Value(i));
    write->Run();
    ++result.rows;
  }
  if (!autoColumn.empty()) dst.SyncAutoNumber(table, autoColumn);

  for (const auto& i : indexes) {
    if (i.primary) continue;
    // Index names are per database on both backends: the table's name keeps them apart.
    std::string sql =
        std::string(i.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
        dst.QuoteIdentifier(i.name.find('.') == std::string::npos ? table + "." + i.name : i.name) +
        " ON " + dst.QuoteIdentifier(table) + " (";
    for (size_t c = 0; c < i.columns.size(); ++c)
      sql += (c ? ", " : "") + dst.QuoteIdentifier(i.columns[c]);
    dst.Exec(sql + ")");
  }
  result.tables.push_back(table);
}

}  // namespace

CopyResult CopyTables(backend::Connection& source, backend::Connection& destination,
                      const std::vector<std::string>& tables) {
  std::vector<std::string> names = tables;
  if (names.empty())
    for (const auto& o : source.Objects())
      if (!o.view) names.push_back(o.name);
  CopyResult result;
  destination.Begin();
  try {
    for (const auto& t : names) CopyTable(source, destination, t, result);
    destination.Commit();
  } catch (...) {
    destination.Rollback();
    throw;
  }
  return result;
}

}  // namespace bontaro::dao
