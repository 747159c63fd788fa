// The adjacent-exchange sorts, step by step. The fast sorts use them for inputs on which the
// sort ends in an error (missing records or fields, values without a text form), so that the
// order reached, the error-list lines and the written-back flags are exactly those of the
// step-by-step sort. Such inputs always fail within the first two passes.
#include <exception>
#include <utility>

#include "bontaro/core/sort_internal.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/ui/progress_window.h"

namespace bontaro {
namespace sort_detail {

const clsOfflineField& FieldOrRaise(const clsOfflineRecordset::RecordPtr& record, int32_t column) {
  if (!record) RaiseRuntimeError(91);
  const auto field = record->Fields(column);
  if (!field) RaiseRuntimeError(91);
  return *field;  // owned by the record, which the caller holds
}

namespace {

// Swaps the records at 1-based positions j and j + 1 (take out j, insert after the new j).
void SwapNeighbours(clsOfflineRecordset& rs, int32_t j) {
  auto& items = rs.RecordListRef().Items();
  std::swap(items[static_cast<size_t>(j - 1)], items[static_cast<size_t>(j)]);
}

}  // namespace

void ExchangeRecordsetSort(clsOfflineRecordset& rs, int32_t column, bool ascending,
                           ByRef<bool> numberOnly, bool withProgressBar) {
  int32_t pass = 0;
  try {
    bool again = true;
    while (again) {
      again = false;
      ++pass;
      if (withProgressBar && pass % 100 == 0) ShowSortProgress(pass, rs.RecordCount());
      const int32_t n = rs.RecordCount();
      for (int32_t j = 1; j <= n - 1; ++j) {
        const auto first = rs.Records(j);
        if (!first) RaiseRuntimeError(91);
        if (column > first->FieldCount()) {
          AppendErrorUnnumbered("Sortrecordset: FieldColumn Index is higher than fieldcount!");
          return;
        }
        const auto second = rs.Records(j + 1);
        bool swap = false;
        if (numberOnly.get()) {
          const Variant a = FieldOrRaise(first, column).Value();
          const Variant b = FieldOrRaise(second, column).Value();
          if (!IsNumeric(a) || !IsNumeric(b)) {
            numberOnly.set(false);
            again = true;  // a new pass from j = 1 in text mode
            break;
          }
          const double x = Val(a);
          const double y = Val(b);
          swap = ascending ? x > y : x < y;
        } else {
          const std::string a = TextKey(FieldOrRaise(first, column));
          const std::string b = TextKey(FieldOrRaise(second, column));
          swap = ascending ? a > b : a < b;
        }
        if (swap) {
          SwapNeighbours(rs, j);
          again = true;
        }
      }
    }
  } catch (const std::exception& e) {
    AppendErrorUnnumbered("Fehler bei RecordsetSort: " + DescriptionOf(e));
    return;
  }
  if (withProgressBar) ui::ReleaseProgressWindow();
}

void ExchangeInnerSort(clsOfflineRecordset& rs, int32_t groupColumn, int32_t sortColumn,
                       bool ascending) {
  bool again = true;
  while (again) {
    again = false;
    const int32_t n = rs.RecordCount();
    for (int32_t j = 1; j <= n - 1; ++j) {
      const auto first = rs.Records(j);
      const auto second = rs.Records(j + 1);
      const Variant ga = FieldOrRaise(first, groupColumn).Anything();
      const Variant gb = FieldOrRaise(second, groupColumn).Anything();
      if (!VariantEquals(ga, gb)) continue;
      const int c = CompareVariants(FieldOrRaise(first, sortColumn).Anything(),
                                    FieldOrRaise(second, sortColumn).Anything());
      if (ascending ? c > 0 : c < 0) {
        SwapNeighbours(rs, j);
        again = true;
      }
    }
  }
}

}  // namespace sort_detail
}  // namespace bontaro
