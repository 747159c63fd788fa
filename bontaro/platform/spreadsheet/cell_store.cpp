/*
 * Keeps worksheet values in a sorted vector of rows, each with its own vector of cells sorted by
 * column. Reads and writes go through that order: writes insert where the order demands, and
 * lookups fall back on binary search. Set also keeps the running cell count, so code that changes
 * the vectors must update both.
 */
#include "bontaro/platform/spreadsheet/cell_store.h"

#include <algorithm>

namespace bontaro::xl {
namespace {
// Get returns a reference, so a miss needs an object that outlives the call.
const Variant kEmpty;
}  // namespace

const CellStore::Row* CellStore::FindRow(int32_t row) const {
  const size_t guess = static_cast<size_t>(row - 1);
  // When rows 1 to n are all stored, row n sits at index n - 1. With only rows 5 and 9 stored, row
  // 9 guesses index 8, past the end, and is searched for.
  if (row >= 1 && guess < rows_.size() && rows_[guess].row == row) return &rows_[guess];
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                                   [](const Row& r, int32_t n) { return r.row < n; });
  return it != rows_.end() && it->row == row ? &*it : nullptr;
}

const Variant& CellStore::Get(int32_t row, int32_t column) const {
  const Row* r = FindRow(row);
  if (!r) return kEmpty;
  const auto& cells = r->cells;
  const size_t guess = static_cast<size_t>(column - 1);
  if (column >= 1 && guess < cells.size() && cells[guess].column == column)
    return cells[guess].value;
  const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                   [](const Entry& e, int32_t c) { return e.column < c; });
  return it != cells.end() && it->column == column ? it->value : kEmpty;
}

void CellStore::Set(int32_t row, int32_t column, Variant value) {
  const bool empty = value.IsEmpty();
  std::vector<Entry>* cells = nullptr;
  if (rows_.empty() || rows_.back().row < row) {  // appending a row: the common case
    if (empty) return;
    rows_.push_back({row, {}});
    cells = &rows_.back().cells;
  } else if (rows_.back().row == row) {
    cells = &rows_.back().cells;
  } else {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                               [](const Row& r, int32_t n) { return r.row < n; });
    if (it == rows_.end() || it->row != row) {
      if (empty) return;
      it = rows_.insert(it, Row{row, {}});
    }
    cells = &it->cells;
  }
  if (cells->empty() || cells->back().column < column) {  // appending a cell
    if (empty) return;
    cells->push_back({column, std::move(value)});
    ++count_;
    return;
  }
  const auto it = std::lower_bound(cells->begin(), cells->end(), column,
                                   [](const Entry& e, int32_t c) { return e.column < c; });
  if (it != cells->end() && it->column == column) {
    if (empty) {
      // The row stays even when its last cell goes, so rows_ can hold rows without cells.
      cells->erase(it);
      --count_;
    } else {
      it->value = std::move(value);
    }
  } else if (!empty) {
    cells->insert(it, {column, std::move(value)});
    ++count_;
  }
}

void CellStore::Clear() {
  rows_.clear();
  count_ = 0;
}

CellBlock CellStore::UsedBlock() const {
  CellBlock b{1, 1, 0, 0};
  for (const auto& r : rows_) {
    // A row emptied by Set must not stretch the block. Values at (2, 5) and (4, 3) give bottom 4
    // and right 5.
    if (r.cells.empty()) continue;
    b.bottom = r.row;
    b.right = std::max(b.right, r.cells.back().column);
  }
  if (b.bottom == 0) b.right = 0;
  return b;
}

}  // namespace bontaro::xl
