// RecordsetInnerSort in O(n log n).
//
// The exchange sort only ever swaps neighbours whose group values are equal, and such a swap
// leaves the sequence of group values by position as it was. So the runs of neighbours with
// equal group values never change, records never leave their run, and each run ends up
// stably sorted by the sort column. Runs are sorted with std::stable_sort where the variant
// comparison is a strict weak order on their values; a run that mixes Empty with numbers and
// texts (Empty is 0 against numbers but "" against texts, which is no such order) is sorted
// by exchange, which is exact for any comparison. A run whose group values mix Empty with
// other values breaks the first observation (Empty equals 0 and "", which differ, so a swap
// can join or split runs); such inputs, and inputs whose comparison may raise, take the
// step-by-step sort, so the order, and any error, are exactly those of the exchange sort.
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "bontaro/core/sort_internal.h"
#include "bontaro/runtime/compare.h"

namespace bontaro {
namespace {

enum class ValueClass { Empty, Number, Text, Unsafe };

ValueClass Classify(const Variant& v) {
  if (v.IsEmpty()) return ValueClass::Empty;
  if (v.IsString()) return ValueClass::Text;
  if (v.IsBoolean() || v.IsDateValue()) return ValueClass::Number;
  if (v.IsNumber()) {
    const int32_t t = v.VarType();
    if ((t == vbDouble || t == vbSingle) && std::isnan(v.NumberAsDouble())) {
      return ValueClass::Unsafe;
    }
    return ValueClass::Number;
  }
  return ValueClass::Unsafe;  // objects and byte arrays
}

// Sorts a run's `values` and the matching `order` entries together by exchange.
void ExchangeRun(std::vector<Variant>& values, int32_t* order, bool ascending) {
  bool again = true;
  while (again) {
    again = false;
    for (size_t j = 0; j + 1 < values.size(); ++j) {
      const int c = CompareVariants(values[j], values[j + 1]);
      if (ascending ? c > 0 : c < 0) {
        std::swap(values[j], values[j + 1]);
        std::swap(order[j], order[j + 1]);
        again = true;
      }
    }
  }
}

}  // namespace

void clsOfflineRecordset::RecordsetInnerSort(const int32_t& lngFieldColSortedLast,
                                             const int32_t& lngFieldColToSort, const bool& bolAsc,
                                             ByRef<bool> bolDesc) {
  using namespace sort_detail;
  const int32_t groupColumn = lngFieldColSortedLast;
  const int32_t sortColumn = lngFieldColToSort;
  if (groupColumn == 0 || sortColumn == 0) return;
  if (bolAsc && bolDesc.get()) bolDesc.set(false);
  const bool ascending = bolAsc;

  auto& items = records_->Items();
  const int32_t n = recordCount_;
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  bool exact = n <= static_cast<int32_t>(items.size());
  std::vector<Variant> groups;
  if (exact) {
    groups.reserve(count);
    for (size_t i = 0; exact && i < count; ++i) {
      const clsOfflineField* f = items[i] ? items[i]->FieldAt(groupColumn) : nullptr;
      exact = f != nullptr;
      if (exact) {
        groups.push_back(f->Anything());
        exact = Classify(groups.back()) != ValueClass::Unsafe;
      }
    }
  }
  std::vector<int32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<int32_t>(i);
  try {
    size_t begin = 0;
    while (exact && begin < count) {
      size_t end = begin + 1;
      while (end < count && VariantEquals(groups[end - 1], groups[end])) ++end;
      if (end - begin >= 2) {
        // Empty equals both 0 and "", which differ: in a run that mixes Empty with other
        // values a swap can join or split runs, so only the exchange sort is exact.
        const bool emptyInRun = std::any_of(groups.begin() + begin, groups.begin() + end,
                                            [](const Variant& g) { return g.IsEmpty(); });
        const bool otherInRun = std::any_of(groups.begin() + begin, groups.begin() + end,
                                            [](const Variant& g) { return !g.IsEmpty(); });
        if (emptyInRun && otherInRun) {
          exact = false;
          break;
        }
        std::vector<Variant> values;
        values.reserve(end - begin);
        bool hasEmpty = false, hasNumber = false, hasText = false;
        for (size_t i = begin; exact && i < end; ++i) {
          const clsOfflineField* f = items[i]->FieldAt(sortColumn);
          exact = f != nullptr;
          if (!exact) break;
          values.push_back(f->Anything());
          switch (Classify(values.back())) {
            case ValueClass::Empty:
              hasEmpty = true;
              break;
            case ValueClass::Number:
              hasNumber = true;
              break;
            case ValueClass::Text:
              hasText = true;
              break;
            case ValueClass::Unsafe:
              exact = false;
              break;
          }
        }
        if (!exact) break;
        if (hasEmpty && hasNumber && hasText) {
          ExchangeRun(values, order.data() + begin, ascending);
        } else {
          std::vector<std::pair<Variant, int32_t>> run;
          run.reserve(end - begin);
          for (size_t i = begin; i < end; ++i) {
            run.emplace_back(std::move(values[i - begin]), order[i]);
          }
          auto before = [ascending](const auto& a, const auto& b) {
            const int c = CompareVariants(a.first, b.first);
            return ascending ? c < 0 : c > 0;
          };
          std::stable_sort(run.begin(), run.end(), before);
          for (size_t i = begin; i < end; ++i) order[i] = run[i - begin].second;
        }
      }
      begin = end;
    }
  } catch (const std::exception&) {
    exact = false;
  }
  if (!exact) {
    ExchangeInnerSort(*this, groupColumn, sortColumn, ascending);
    return;
  }
  std::vector<RecordPtr> sorted;
  sorted.reserve(count);
  for (int32_t index : order) sorted.push_back(std::move(items[static_cast<size_t>(index)]));
  std::move(sorted.begin(), sorted.end(), items.begin());
}

}  // namespace bontaro
