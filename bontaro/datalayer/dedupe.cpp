// DataLayer thinning: RemoveOfflineRecordsIf (removal by condition) and RemoveMultipleEntries
// (one record per value of a column).
//
// RemoveMultipleEntries keeps what the rescanning loop "find the first neighbours with equal
// values, remove the second, start again" keeps, in one pass after the sort: that loop never
// changes the records before the pair it finds, and those hold no equal neighbours, so it
// amounts to comparing each record with the last one kept. This holds for any equality, also
// one that is not transitive (Empty equals both 0 and "", which differ from each other).
#include <algorithm>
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
  size_t out = 1;
  size_t i = 1;
  auto commit = [&] {
    // Records not compared yet (and any beyond the counter) follow unchanged.
    size_t dst = out;
    for (size_t k = i; k < items.size(); ++k) items[dst++] = std::move(items[k]);
    items.resize(dst);
    recordset_->SetRecordCount(count - static_cast<int32_t>(dropped.size()));
    std::sort(dropped.begin(), dropped.end(),
              [](const auto& a, const auto& b) { return a.get() < b.get(); });
    dropped.clear();
  };
  try {
    for (; i < n; ++i) {
      PrefetchColumn(items, i, column);
      if (VariantEquals(ValueOf(items[out - 1], column), ValueOf(items[i], column))) {
        dropped.push_back(std::move(items[i]));
      } else {
        if (out != i) items[out] = std::move(items[i]);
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
