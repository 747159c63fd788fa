// Reads a stored table's definition back from the database: columns (declared type, NOT NULL, the
// zero-length CHECK this engine writes, key), indexes and the key used to update rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bontaro/platform/dao/column_meta.h"

namespace bontaro::dao {
namespace sqlite {
class Connection;
}
namespace backend {
class Connection;
}

struct IndexMeta {
  std::string name;     // name shown to clients
  std::string sqlName;  // name in SQLite (empty for the rowid key)
  std::vector<std::string> columns;
  bool primary = false;
  bool unique = false;
};

struct TableMeta {
  std::string name;  // as stored
  std::vector<ColumnMeta> columns;
  std::vector<IndexMeta> indexes;
  bool hasRowid = true;
  std::vector<std::string> key;  // columns that identify a row; empty when there is none
  bool keyIsRowid = false;       // the key is the rowid alias
};

// The CHECK clauses this engine writes for AllowZeroLength False and for a Required column
// added to an existing table.
std::string ZeroLengthCheck(const std::string& column);
std::string NotNullCheck(const std::string& column);

// The definition of table `name` (letter case ignored); `found` False when there is none.
TableMeta ReadTable(sqlite::Connection& c, const std::string& name, bool& found);
// The same through the backend interface: an SQLite file as above, a server database from its
// catalog (no rowid; the key is the primary key).
TableMeta ReadTable(backend::Connection& c, const std::string& name, bool& found);

// SQLite name of a client's index on `table`: indexes are per table for clients but per
// database in SQLite, so the stored name is "table.index".
std::string StoredIndexName(const std::string& table, const std::string& index);

}  // namespace bontaro::dao
