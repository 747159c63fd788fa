// clsExtract: cursor, field access and editing on the extract's own record list.
#include "bontaro/extract/extract.h"

#include "bontaro/calc/analyzer.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/extract/extract_manager.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"

namespace bontaro {

// Goes from the extract through its manager to the DataLayer; error 91 when either link is
// missing, so callers can use the result unchecked.
std::shared_ptr<DataLayer> clsExtract::ParentLayer() const {
  auto manager = Parent();
  if (!manager) RaiseRuntimeError(91);
  auto layer = manager->ParentDL();
  if (!layer) RaiseRuntimeError(91);
  return layer;
}

// The reference points into a record owned by the list, so it must not be kept beyond the record's
// life there.
clsOfflineRecord& clsExtract::CurrentRecord() const {
  if (!records_) RaiseRuntimeError(91);
  const auto& record = records_->Item(position_);  // 9 when there is no such position
  if (!record) RaiseRuntimeError(91);
  return *record;
}

// Each call makes a new analyzer and analyzer_ keeps the latest. It works on this extract's record
// list when one is set.
std::shared_ptr<clsAnalyzer> clsExtract::Analyzer() {
  auto layer = ParentLayer();
  auto analyzer = clsAnalyzer::Create();
  analyzer->ParentDataLayer(layer);
  analyzer->Parent(shared_from_this());
  if (records_) analyzer->RecordCollection(records_);
  analyzer_ = analyzer;
  return analyzer;
}

// The list is shared, not copied, so edits made through the extract reach its other holders. The
// cursor goes to 1 even for an empty list; the error then comes on the first field access.
void clsExtract::SetExtract(const std::shared_ptr<RecordList>& records) {
  records_ = records;
  position_ = 1;
}

Variant clsExtract::MoveFirst() {
  position_ = 1;
  return Variant();
}

Variant clsExtract::MoveLast() {
  position_ = RecordCount();
  return Variant();
}

Variant clsExtract::MoveNext() {
  if (position_ != RecordCount()) ++position_;
  return Variant();
}

Variant clsExtract::MovePrevious() {
  if (position_ != 1) --position_;
  return Variant();
}

// A position out of range goes to the first record: with 5 records, both 0 and 6 give 1.
Variant clsExtract::MoveSpecific(const int32_t& Position) {
  position_ = Position >= 1 && Position <= RecordCount() ? Position : 1;
  return Variant();
}

// `key` must already be trimmed and in upper case, as only the field names are normalised here.
// The first match wins; an unknown name gives Empty, not an error.
Variant clsExtract::ValueByKey(const clsOfflineRecord& record, const std::string& key) {
  for (const auto& field : record.FieldListRef()) {
    if (UCase(Trim(field->DescriptionView())) == key) return field->Value();
  }
  return Variant();
}

Variant clsExtract::FieldValue(const std::string& strFieldname) {
  return ValueByKey(CurrentRecord(), UCase(Trim(strFieldname)));
}

// The name must match exactly, letter case and blanks included, unlike in FieldValue. The parent
// layer is fetched first, so a missing one raises before any value changes.
Variant clsExtract::SetFieldValue(const std::string& strFieldname, const Variant& varValue) {
  auto layer = ParentLayer();
  clsOfflineRecord& record = CurrentRecord();
  clsOfflineField* target = nullptr;
  for (const auto& field : record.FieldListRef()) {
    if (field->DescriptionView() == strFieldname) {
      target = field.get();
      break;
    }
  }
  if (!target) {
    layer->ErrorStatus("Could not save any value because the name " + strFieldname +
                       " was not rekognized");
    return Variant();
  }
  target->Value(varValue);
  // Record, field and layer are all marked before a realtime Save can run. A newly added record
  // does not trigger that Save.
  record.HasChanged(true);
  target->HasChanged(true);
  layer->DataChanged(true);
  if (!record.NewlyAdded() && State().realtimeSave) layer->Save();
  return Variant();
}

void clsExtract::FillField(const std::string& FieldName, const Variant& varValue,
                           const bool& bolOverwriteExistingValues) {
  auto layer = ParentLayer();
  const int32_t column = layer->FieldID(FieldName);
  if (column == 0) {
    layer->ErrorStatus("FillField: Fieldname '" + FieldName + "' not reckkognized");
    return;
  }
  // The column position comes from the layer and is applied to each record of the extract. An
  // error midway leaves the earlier records filled.
  for (int32_t i = 1; i <= RecordCount(); ++i) {
    const auto& record = records_->Item(i);
    auto field = record ? record->Fields(column) : nullptr;
    if (!field) RaiseRuntimeError(91);
    // Without overwriting, only fields whose text is "" are filled; a 0 reads as "0" and stays.
    // With it, CStr is not called at all, so the old value need not be convertible.
    if (bolOverwriteExistingValues || CStr(field->Value()).empty()) field->Value(varValue);
  }
}

}  // namespace bontaro
