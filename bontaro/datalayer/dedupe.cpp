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
#include "bontaro/core/sort_internal.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/record_prefetch.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"

namespace bontaro {
namespace {

// A stored value as Value reads it for the comparison (null as ""), without a copy.
const Variant& Compared(const Variant& stored) {
  static const Variant kEmptyText{""};
  return stored.IsNull() ? kEmptyText : stored;
}

// The field's Value as the comparison reads it, without a copy.
const Variant& ValueOf(const clsOfflineRecordset::RecordPtr& record, int32_t column) {
  if (!record) RaiseRuntimeError(91);
  const clsOfflineField* field = record->FieldAt(column);
  if (!field) {
    record->Fields(column);  // leaves the FieldIndex error-list line
    RaiseRuntimeError(91);
  }
  return Compared(field->ValueRef());
}

// VariantEquals, with the common case of two texts decided by their bytes: two texts are
// equal exactly when their bytes are, and this skips the copies the general comparison makes.
bool SameValue(const Variant& a, const Variant& b) {
  if (a.IsString() && b.IsString()) return a.AsString() == b.AsString();
  return VariantEquals(a, b);
}

// Drops, from the records in `order` (0-based list positions, sorted), each one whose value
// in `fields` (the field of the record at order[p], in sorted order) equals that of the last
// one kept. The list becomes the kept records in sorted order, followed by any records
// beyond the sorted ones; returns how many were dropped. An error in a comparison leaves the
// list as the sort and the removals up to that record made it, and is stored in `failure`.
int32_t DropSortedDuplicates(std::vector<clsOfflineRecordset::RecordPtr>& items,
                             const ScratchVector<int32_t>& order,
                             const ScratchVector<const clsOfflineField*>& fields,
                             std::exception_ptr& failure) {
  const auto valueAt = [&](size_t p) -> const Variant& { return Compared(fields[p]->ValueRef()); };
  const size_t n = order.size();
  ScratchVector<char> drop(n, 0);  // by sorted position; those not compared yet stay
  int32_t dropped = 0;
  try {
    const Variant* kept = &valueAt(0);
    for (size_t p = 1; p < n; ++p) {
      // The fields lie anywhere in memory after sorting: fetch them ahead.
      constexpr size_t kAhead = 32;
      if (p + kAhead < n) __builtin_prefetch(fields[p + kAhead]);
      const Variant& value = valueAt(p);
      if (SameValue(*kept, value)) {
        drop[p] = 1;
        ++dropped;
      } else {
        kept = &value;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  std::vector<clsOfflineRecordset::RecordPtr> result;
  result.reserve(n - static_cast<size_t>(dropped) + (items.size() - n));
  for (size_t p = 0; p < n; ++p) {
    if (!drop[p]) result.push_back(std::move(items[static_cast<size_t>(order[p])]));
  }
  // What is left in the first n places are the dropped records: released in list order,
  // which is the order they lie in memory after loading.
  for (size_t i = 0; i < n; ++i) items[i].reset();
  for (size_t i = n; i < items.size(); ++i) result.push_back(std::move(items[i]));
  items.swap(result);
  return dropped;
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
  {
    const int32_t count = recordset_->RecordCount();
    ScratchVector<int32_t> order;
    ScratchVector<const clsOfflineField*> fields;
    if (count >= 2 && sort_detail::TextSortOrder(*recordset_, column, true, order, fields)) {
      std::exception_ptr failure;
      const int32_t dropped =
          DropSortedDuplicates(recordset_->RecordListRef().Items(), order, fields, failure);
      recordset_->SetRecordCount(count - dropped);
      if (failure) std::rethrow_exception(failure);
      return Variant();
    }
  }
  // A record or field missing, or a value without a text form: the sort itself reports it,
  // and the records are then compared one by one as they stand.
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
