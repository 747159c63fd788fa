// DataLayer sorting by column name: finds the columns and hands over to the offline
// recordset's sorts, so the written-back directions reach the client's variables.
#include <exception>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"

namespace bontaro {

Variant DataLayer::SortRecordset(const std::string& strFieldname, ByRef<bool> bolAsc,
                                 ByRef<bool> bolDesc, ByRef<bool> bolNumberOnly,
                                 const bool& WithProgressBar) {
  const int32_t column = FieldID(strFieldname);
  if (!recordset_) return Variant();
  // Column 0 (name not found) sorts nothing, but the directions are still normalised.
  recordset_->RecordsetSort(column, bolAsc, bolDesc, bolNumberOnly, WithProgressBar);
  return Variant();
}

Variant DataLayer::SortRecordsetNextInside(const std::string& strFieldnameLastSorted,
                                           const std::string& strFieldnameToSort,
                                           const bool& bolAsc, ByRef<bool> bolDesc) {
  try {
    const int32_t groupColumn = FieldID(strFieldnameLastSorted);
    const int32_t sortColumn = FieldID(strFieldnameToSort);
    if (groupColumn == 0 || sortColumn == 0 || !recordset_) return Variant();
    recordset_->RecordsetInnerSort(groupColumn, sortColumn, bolAsc, bolDesc);
  } catch (const std::exception& e) {
    AppendError("SortRecordsetNextInside: " + DescriptionOf(e));
  }
  return Variant();
}

}  // namespace bontaro
