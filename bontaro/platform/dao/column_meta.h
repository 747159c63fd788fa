// What the object model knows of one column: its name, origin and the definition that
// decides how values are read and converted on assignment. Shared by Field, TableDef and
// Recordset; not part of the client interface.
#pragma once

#include <cstdint>
#include <string>

#include "bontaro/platform/dao/type_codes.h"

namespace bontaro::dao {

struct ColumnMeta {
  std::string name;            // name as the result or the table shows it
  std::string table;           // origin table; empty for an expression column
  std::string column;          // origin column name in that table
  int32_t type = dbText;       // type code
  bool wideInteger = false;    // a Long column not declared LONG: takes 64-bit values
  bool typeFromValue = false;  // no declared type: the type code follows the current value
  int32_t size = 0;            // text / binary size; 0 = no limit
  int32_t attributes = 0;      // dbFixedField, dbVariableField, dbAutoIncrField, ...
  bool required = false;       // NOT NULL
  bool allowZeroLength = true;
  bool autoIncrement = false;  // rowid alias / auto-numbered key
  bool primaryKey = false;     // part of the table's primary key
  bool writable = false;       // the recordset may write this column
};

}  // namespace bontaro::dao
