// Typed sorting of offline records: a stable sort of the record list itself.
#include "tools/bontaro/typed_sort.h"

#include <algorithm>
#include <ostream>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/work_progress.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {
namespace {

// Sorts the loaded records of a DataLayer by several keys, reordering the record list itself.
// SortByKeys runs one pass per key, from the last to the first, and depends on each pass being
// stable. Number and date columns, and keys marked numeric, go to ValueSort, which reads each
// value into a NumberKey and sorts by that; the other keys go to DataLayer::SortRecordset. After
// each pass the layer's error list decides whether the next one runs.
struct NumberKey {
  bool none = true;  // Null or empty: before every number
  double value = 0;
};

NumberKey KeyOf(const Variant& v, bool leadingNumber, bool dateColumn) {
  NumberKey key;
  if (v.IsNull() || v.IsEmpty()) return key;
  // Text in a date column is tried as a date first; if it does not read as one, the number
  // conversions below take over.
  if (dateColumn && v.IsString()) {
    double serial = 0;
    if (ParseDateText(v.AsString(), serial)) {
      key.none = false;
      key.value = serial;
      return key;
    }
  }
  try {
    if (v.IsNumber() || v.IsDateValue() || !leadingNumber) {
      key.value = CDbl(v);
    } else {
      const std::string text = CStr(v);
      // Leaves none set, so an empty text sorts with the Nulls and not among the numbers.
      if (text.empty()) return key;
      key.value = Val(text);
    }
  } catch (const std::exception&) {
    try {
      key.value = Val(CStr(v));  // a text in a number column: its leading number
    } catch (const std::exception&) {
      // Nothing could be read, so the record also sorts with the Nulls.
      return key;
    }
  }
  key.none = false;
  return key;
}

bool ValueSort(DataLayer& layer, const SortKey& key, bool leadingNumber, bool dateColumn) {
  auto recordset = layer.GetOfflineRecordset();
  if (!recordset) return true;
  const int32_t column = layer.FieldID(key.field);
  if (column < 1) return false;
  auto list = recordset->RecordCollection();
  auto& records = list->Items();
  std::vector<std::pair<NumberKey, size_t>> keys;
  keys.reserve(records.size());
  // Reading the keys is the part that grows with the values; the sort follows at the end.
  WorkProgress progress("Sortiere...", static_cast<int64_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    progress.Step(static_cast<int64_t>(i));
    const clsOfflineField* field = records[i]->FieldAt(column);
    // The index travels with the key, so the records stay untouched until the order is known. A
    // record without this field gets the default key and counts as Null.
    keys.push_back({field ? KeyOf(field->ValueRef(), leadingNumber, dateColumn) : NumberKey{}, i});
  }
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    // Tested before the direction, so records without a value come first in a descending sort too.
    if (a.first.none != b.first.none) return a.first.none;  // Null first
    if (a.first.none) return false;
    // Equal values give false in both directions, so ties keep the order of the earlier passes.
    // Reversing an ascending result would turn them round.
    return key.desc ? a.first.value > b.first.value : a.first.value < b.first.value;
  });
  std::vector<std::shared_ptr<clsOfflineRecord>> sorted;
  sorted.reserve(records.size());
  // The second vector keeps each record alive while assign replaces the pointers in the list.
  for (const auto& k : keys) sorted.push_back(records[k.second]);
  records.assign(sorted.begin(), sorted.end());
  recordset->OverwriteRecordCollection(list);
  progress.Finish();
  layer.MoveFirst();
  return true;
}

}  // namespace

bool SortByKeys(DataLayer& layer, const std::vector<SortKey>& keys, std::ostream& err) {
  auto recordset = layer.GetOfflineRecordset();
  // Also guarantees that the first record exists, which the type lookup in the loop reads.
  if (!recordset || recordset->RecordCount() == 0) return true;  // nothing to sort
  // For the keys city, age the rows are sorted by age and then by city, so within one city they
  // remain in order of age.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const SortKey& key = *it;
    // The column's type from the first record: the current one may be none after a filter.
    const int32_t column = layer.FieldID(key.field);
    const clsOfflineField* field = column > 0 ? recordset->Records(1)->FieldAt(column) : nullptr;
    const int32_t type = field ? field->lngFieldType() : 0;
    const bool typed = IsNumberType(type) || IsDateType(type);
    if (key.numeric && !typed)
      err << "bontaro query: --numeric: '" << CellText(key.field)
          << "' is not a number column; sorting by the leading number of each value\n";
    if (typed || key.numeric) {
      // False here means that the field was not found, and the remaining keys are skipped.
      if (!ValueSort(layer, key, !typed, IsDateType(type))) break;
    } else {
      bool asc = !key.desc, desc = key.desc, numberOnly = false;
      layer.SortRecordset(key.field, asc, desc, numberOnly, ProgressOnTerminal());
    }
    if (!layer.ErrorStatus().empty()) break;
  }
  return layer.ErrorStatus().empty();
}

}  // namespace bontaro::tool
