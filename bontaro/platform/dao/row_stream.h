// RowStream: a forward, single pass over the rows of an engine recordset, read straight from
// its statement without the recordset's row buffer. For bulk loaders that copy every row once
// and close the recordset afterwards: each value is converted from the database exactly as the
// recordset would show it, and nothing is kept once the stream has moved on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/platform/dao/column_meta.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::dao {

class Recordset;
namespace sqlite {
class Statement;
}
namespace backend {
class Statement;
}

class RowStream {
 public:
  // True when `rs` can hand its rows over to a stream: open, no edit pending and no row
  // deleted through it.
  static bool CanTakeOver(const Recordset& rs);

  // Takes over the rows of `rs` (CanTakeOver must hold, else 3420 / 3219 is raised): the rows
  // it has read already and its pending statement. `rs` is closed at once; the stream starts
  // before its first row.
  explicit RowStream(Recordset& rs);
  ~RowStream();
  RowStream(const RowStream&) = delete;
  RowStream& operator=(const RowStream&) = delete;

  // Number of columns.
  int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  // Name of the 0-based column `column`, as Field::Name gives it.
  const std::string& ColumnName(int32_t column) const { return columns_[Index(column)].name; }

  // Moves to the next row: True on a row, False after the last. The engine's error (mapped
  // as Recordset does) is raised when the database fails; the stream is finished then.
  bool Next();
  // The value of `column` (0-based) of the current row, typed as Field::Value gives it. Each
  // value may be read once per row.
  Variant Read(int32_t column);
  // The type code Field::Type reports for `column` when it holds `value`: the declared type,
  // the value's own type for a column without one, dbBigInt for a 64-bit value in an integer
  // column.
  int32_t TypeOf(int32_t column, const Variant& value) const;

 private:
  static size_t Index(int32_t column) { return static_cast<size_t>(column); }

  std::vector<ColumnMeta> columns_;
  std::vector<Variant> buffered_;  // rows the recordset had read already, row-major
  size_t bufferedRows_ = 0;
  size_t nextBuffered_ = 0;  // next buffered row to hand out
  bool onBuffered_ = false;  // the current row comes from buffered_
  size_t currentBuffered_ = 0;
  std::unique_ptr<sqlite::Statement> stmt_;     // the rest of the rows; null when done
  std::unique_ptr<backend::Statement> server_;  // the same from a server database
};

}  // namespace bontaro::dao
