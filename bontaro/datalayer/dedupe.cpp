// DataLayer thinning: RemoveOfflineRecordsIf (removal by condition) and RemoveMultipleEntries
// (one record per value of a column).
//
// RemoveMultipleEntries keeps what the rescanning loop "find the first neighbours with equal
// values, remove the second, start again" keeps, in one pass after the sort: that loop never
// changes the records before the pair it finds, and those hold no equal neighbours, so it
// amounts to comparing each record with the last one kept. This holds for any equality, also
// one that is not transitive (Empty equals both 0 and "", which differ from each other).
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/record_prefetch.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"

namespace bontaro {
namespace {

// The field's Value as the comparison reads it (null as ""), without a copy.
const Variant& ValueOf(const clsOfflineRecordset::RecordPtr& record, int32_t column) {
  static const Variant kEmptyText{""};
  if (!record) RaiseRuntimeError(91);
  const clsOfflineField* field = record->FieldAt(column);
  if (!field) {
    record->Fields(column);  // leaves the FieldIndex error-list line
    RaiseRuntimeError(91);
  }
  const Variant& v = field->ValueRef();
  return v.IsNull() ? kEmptyText : v;
}

// VariantEquals, with the common case of two texts decided by their bytes: two texts are
// equal exactly when their bytes are, and this skips the copies the general comparison makes.
bool SameValue(const Variant& a, const Variant& b) {
  if (a.IsString() && b.IsString()) return a.AsString() == b.AsString();
  return VariantEquals(a, b);
}

// Puts `records` in address order in linear time (a radix sort on the address), so that
// releasing them walks memory forward instead of jumping around it.
void SortByAddress(std::vector<clsOfflineRecordset::RecordPtr>& records) {
  const size_t n = records.size();
  if (n < 2) return;
  auto key = [](const clsOfflineRecordset::RecordPtr& r) {
    return reinterpret_cast<uintptr_t>(r.get());
  };
  uintptr_t lo = key(records[0]), hi = lo;
  for (const auto& r : records) {
    lo = std::min(lo, key(r));
    hi = std::max(hi, key(r));
  }
  // Records are at least 16-byte aligned objects; the low bits carry no order.
  constexpr unsigned kShift = 4;
  constexpr unsigned kBits = 11;
  constexpr size_t kBuckets = size_t{1} << kBits;
  const uintptr_t span = (hi - lo) >> kShift;
  std::vector<clsOfflineRecordset::RecordPtr> buffer(n);
  std::vector<size_t> start(kBuckets);
  for (unsigned shift = 0; shift < 64 && (shift == 0 || (span >> shift) != 0); shift += kBits) {
    std::fill(start.begin(), start.end(), 0);
    auto digit = [&](const clsOfflineRecordset::RecordPtr& r) {
      return static_cast<size_t>(((key(r) - lo) >> kShift >> shift) & (kBuckets - 1));
    };
    for (const auto& r : records) ++start[digit(r)];
    size_t sum = 0;
    for (size_t& s : start) {
      const size_t c = s;
      s = sum;
      sum += c;
    }
    for (auto& r : records) {
      const size_t d = digit(r);
      buffer[start[d]++] = std::move(r);
    }
    records.swap(buffer);
  }
}

}  // namespace

void DataLayer::RemoveOfflineRecordsIf(const std::string& FieldName, const std::string& Operator,
                                       const Variant& varMatch) {
  try {
    const int32_t column = FieldID(FieldName);
    if (column == 0) return;  // FieldID has recorded why; nothing satisfies a missing column
    if (!recordset_) RaiseRuntimeError(91);
    recordset_->DeleteOutfilteredRecords(column, Operator, varMatch);
  } catch (const std::exception& e) {
    ErrorStatus("DataLayer.RemoveRecordsIF: " + DescriptionOf(e));
  }
}

Variant DataLayer::RemoveMultipleEntries(const std::string& strField) {
  if (RecordCount() == 0) return Variant();
  const int32_t column = FieldID(strField);
  bool asc = true;
  bool desc = false;
  bool numberOnly = false;
  recordset_->RecordsetSort(column, asc, desc, numberOnly, false);

  auto& items = recordset_->RecordListRef().Items();
  const int32_t count = recordset_->RecordCount();
  const size_t n =
      static_cast<size_t>(count) < items.size() ? static_cast<size_t>(count) : items.size();
  if (n < 2) return Variant();
  // items[0 .. out) are the records kept so far; the last of them is compared with the next.
  // The records dropped are released at the end in address order: after the sort they lie
  // all over memory, and releasing them in list order would miss the cache on every one.
  std::vector<clsOfflineRecordset::RecordPtr> dropped;
  dropped.reserve(n);
  size_t out = 1;
  size_t i = 1;
  auto commit = [&] {
    // Records not compared yet (and any beyond the counter) follow unchanged.
    size_t dst = out;
    for (size_t k = i; k < items.size(); ++k) items[dst++] = std::move(items[k]);
    items.resize(dst);
    recordset_->SetRecordCount(count - static_cast<int32_t>(dropped.size()));
    SortByAddress(dropped);
    dropped.clear();
  };
  try {
    // The last kept record stays where it is until another is kept, so its value is read once.
    const Variant* kept = &ValueOf(items[0], column);
    for (; i < n; ++i) {
      PrefetchColumn(items, i, column);
      const Variant& value = ValueOf(items[i], column);
      if (SameValue(*kept, value)) {
        dropped.push_back(std::move(items[i]));
      } else {
        if (out != i) items[out] = std::move(items[i]);
        kept = &value;
        ++out;
      }
    }
  } catch (...) {
    commit();
    throw;
  }
  commit();
  return Variant();
}

}  // namespace bontaro
