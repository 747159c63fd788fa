// The DataLayer adapted to the analyzer's parent interface.
#include "bontaro/calc/analyzer_parent.h"

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro {

// Forwards the analyzer's sort and cursor calls to a DataLayer that it does not keep alive. Each
// forwarded call locks the weak pointer through Layer, which raises 91 once the layer is gone, and
// holds it until the call returns.
std::shared_ptr<DataLayer> DataLayerAnalyzerParent::Layer() const {
  auto layer = layer_.lock();
  if (!layer) RaiseRuntimeError(91);
  return layer;
}

Variant DataLayerAnalyzerParent::SortRecordset(const std::string& FieldName, ByRef<bool> bolAsc,
                                               ByRef<bool> bolDesc, ByRef<bool> bolNumberOnly,
                                               const bool& WithProgressBar) {
  return Layer()->SortRecordset(FieldName, bolAsc, bolDesc, bolNumberOnly, WithProgressBar);
}

int32_t DataLayerAnalyzerParent::RecordCount() const {
  return Layer()->RecordCount();
}

Variant DataLayerAnalyzerParent::MoveSpecific(const int32_t& Position) {
  return Layer()->MoveSpecific(Position);
}

Variant DataLayerAnalyzerParent::FieldValue(const std::string& strFieldname) {
  return Layer()->FieldValue(strFieldname);
}

// A vanished layer gives nullptr here instead of 91, so the caller turns to the cursor members,
// which raise it. The pointer returned does not keep the layer alive.
const AnalyzerParent::RecordList* DataLayerAnalyzerParent::CursorRecordList() {
  auto layer = layer_.lock();
  if (!layer) return nullptr;
  // FieldValue of an unloaded layer reports on every read: that goes the member way.
  if (!layer->recordset_ || !layer->loaded_) return nullptr;
  return &layer->recordset_->RecordListRef();
}

}  // namespace bontaro
