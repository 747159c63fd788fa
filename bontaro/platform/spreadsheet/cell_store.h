// The values of one worksheet: rows (sorted by row number) of (column, value) entries sorted
// by column, so memory follows the cells that hold something, whatever their addresses.
// Empty values are not stored. Reading a cell of a dense block is two index steps; sparse
// rows and cells are found by binary search.
#pragma once

#include <cstdint>
#include <vector>

#include "bontaro/platform/spreadsheet/cell_address.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::xl {

class CellStore {
 public:
  // The value at (row, column), 1-based; Empty when the cell holds nothing.
  const Variant& Get(int32_t row, int32_t column) const;
  // Stores `value` at (row, column); an Empty value clears the cell. Positions must lie
  // inside the worksheet (callers check).
  void Set(int32_t row, int32_t column, Variant value);
  // Removes every value.
  void Clear();
  // The block from A1 to the last row and the last column that hold a value;
  // bottom = right = 0 when the store is empty.
  CellBlock UsedBlock() const;
  // Number of stored (non-empty) cells.
  int64_t Count() const { return count_; }

  // Calls f(row, column, value) for every stored cell, row by row, columns ascending.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& r : rows_)
      for (const auto& e : r.cells) f(r.row, e.column, e.value);
  }

 private:
  struct Entry {
    int32_t column;
    Variant value;
  };
  struct Row {
    int32_t row;
    std::vector<Entry> cells;
  };
  const Row* FindRow(int32_t row) const;
  std::vector<Row> rows_;
  int64_t count_ = 0;
};

}  // namespace bontaro::xl
