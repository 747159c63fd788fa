// Helpers for the filter, search, virtual-table and list suites: a DataLayer holding an
// offline table built the way clients build one (CreateNewVirtualOfflineTable, AddNew,
// SetFieldValue), and readers of a column's values.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::testing {

using Row = std::vector<Variant>;

// Fills `dl` (new, nothing loaded) with a virtual table of `columns` (";"-separated) and one
// record per row, values set by position. The change marks are cleared afterwards, as after
// loading, so tests see only what the operation under test marks.
inline void FillTable(DataLayer& dl, const std::string& columns, const std::vector<Row>& rows) {
  std::string table = "T";
  std::string fields = columns;
  ASSERT_TRUE(dl.CreateNewVirtualOfflineTable(table, fields));
  for (const Row& row : rows) {
    dl.AddNew();
    for (size_t j = 0; j < row.size(); ++j) {
      dl.SetFieldValue("", row[j], static_cast<int32_t>(j + 1));
    }
  }
  if (auto rs = dl.GetOfflineRecordset()) {
    for (const auto& record : rs->RecordListRef().Items()) {
      record->HasChanged(false);
      record->NewlyAdded(false);
      for (const auto& field : record->FieldListRef().Items()) field->HasChanged(false);
    }
  }
  dl.DataChanged(false);
  dl.MoveSpecific(1);
}

// The text form of column `column` (1-based) of every record, in record order.
inline std::vector<std::string> ColumnTexts(const DataLayer& dl, int32_t column) {
  std::vector<std::string> out;
  auto rs = dl.GetOfflineRecordset();
  if (!rs) return out;
  for (int32_t i = 1; i <= rs->RecordCount(); ++i) {
    out.push_back(CStr(rs->Records(i)->FieldAt(column)->Value()));
  }
  return out;
}

}  // namespace bontaro::testing
