// DataLayer cursor and field access: the current position, field values by name or position,
// and the column lookup by name (query column names first, then the record's own fields).
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/field_key.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/text.h"

namespace bontaro {
namespace {

// Position (1-based) of the first field of `record` whose Description matches `key` (already
// folded with FieldKey); 0 when none.
int32_t FindFieldByName(const clsOfflineRecord& record, const std::string& key) {
  const auto& fields = record.FieldListRef().Items();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] && HasKey(fields[i]->DescriptionView(), key)) {
      return static_cast<int32_t>(i + 1);
    }
  }
  return 0;
}

// FindFieldByName(record, FieldKey(name)), comparing `name` as it is given.
int32_t FindFieldByRequestedName(const clsOfflineRecord& record, std::string_view name) {
  const auto& fields = record.FieldListRef().Items();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] && SameFieldName(fields[i]->DescriptionView(), name)) {
      return static_cast<int32_t>(i + 1);
    }
  }
  return 0;
}

// Position (1-based) of `name` in the query's column names by the column-list rule (lower
// case, blanks kept); 0 when none.
int32_t FindColumnName(const Collection<std::string>* names, const std::string& name) {
  if (!names) return 0;
  const std::string key = LCase(name);
  int32_t pos = 0;
  for (const auto& n : names->Items()) {
    ++pos;
    if (LCase(n) == key) return pos;
  }
  return 0;
}

}  // namespace

bool DataLayer::NeedsLoaded() {
  if (loaded_) return true;
  ErrorStatus("Recordset not Loaded!");
  return false;
}

int32_t DataLayer::RecordCount() const {
  return recordset_ ? recordset_->RecordCount() : 0;
}

Variant DataLayer::MoveFirst() {
  if (NeedsLoaded()) position_ = 1;
  return Variant();
}

Variant DataLayer::MoveLast() {
  if (NeedsLoaded()) position_ = RecordCount();
  return Variant();
}

Variant DataLayer::MoveNext() {
  if (NeedsLoaded() && position_ < RecordCount()) ++position_;
  return Variant();
}

Variant DataLayer::MovePrevious() {
  if (NeedsLoaded() && position_ > 1) --position_;
  return Variant();
}

Variant DataLayer::MoveSpecific(const int32_t& lngRecordPos) {
  int32_t pos = lngRecordPos < 1 ? 1 : lngRecordPos;
  const int32_t count = RecordCount();
  if (pos > count) pos = count;
  position_ = pos;
  return Variant();
}

std::shared_ptr<clsOfflineField> DataLayer::ChooseField(const std::string& FieldName, int32_t Index,
                                                        bool& byName) {
  byName = false;
  if (!recordset_) RaiseRuntimeError(91);
  auto record = recordset_->Records(position_);
  if (!record) RaiseRuntimeError(91);
  if (FieldName.empty() && Index > 0) return record->Fields(Index);
  byName = true;
  const int32_t pos = FindFieldByRequestedName(*record, FieldName);
  return pos > 0 ? record->FieldListRef().Item(pos) : nullptr;
}

Variant DataLayer::FieldValue(const std::string& FieldName, const int32_t& Index) {
  if (position_ < 1) position_ = 1;
  if (!NeedsLoaded()) return Variant();
  try {
    bool byName = false;
    auto field = ChooseField(FieldName, Index, byName);
    if (!field) {
      // An index beyond the field count already left its own line; report the failed read.
      if (!byName) RaiseRuntimeError(91);
      return Variant();
    }
    return field->Value();
  } catch (const std::exception& e) {
    ErrorStatus("Fieldvalue could not be retrieved: \r\n" + DescriptionOf(e));
    return Variant();
  }
}

std::shared_ptr<clsOfflineField> DataLayer::FieldObject(const std::string& FieldName,
                                                        const int32_t& Index) {
  if (position_ < 1) position_ = 1;
  if (!NeedsLoaded()) return nullptr;
  try {
    bool byName = false;
    auto field = ChooseField(FieldName, Index, byName);
    if (!field && !byName) RaiseRuntimeError(91);
    return field;
  } catch (const std::exception& e) {
    ErrorStatus("Fieldvalue could not be retrieved: \r\n" + DescriptionOf(e));
    return nullptr;
  }
}

Variant DataLayer::SetFieldValue(const std::string& FieldName, Variant varValue,
                                 const int32_t& Index) {
  if (!NeedsLoaded()) return Variant();
  try {
    bool byName = false;
    auto field = ChooseField(FieldName, Index, byName);
    if (!field) {
      ErrorStatus("Could not save any value because the name " + FieldName + " was not rekognized");
      return Variant();
    }
    auto record = recordset_->Records(position_);
    // A plain value is the argument's own copy already: it moves into the field.
    if (varValue.IsObject())
      field->Value(varValue);
    else
      field->SetRawValue(std::move(varValue));
    field->HasChanged(true);
    record->HasChanged(true);
    dataChanged_ = true;
    if (byName && !record->NewlyAdded() && State().realtimeSave) Save();
  } catch (const std::exception& e) {
    ErrorStatus("Error in SetField Method: " + DescriptionOf(e));
  }
  return Variant();
}

int32_t DataLayer::FieldID(const std::string& FieldName) {
  try {
    const int32_t pos = FindColumnName(dbFieldNames_.get(), FieldName);
    if (pos > 0) return pos;
  } catch (const std::exception&) {
    // Reading the column list failed: fall through to the record's fields.
  }
  if (!NeedsLoaded()) return 0;
  std::string description;
  try {
    if (RecordCount() == 0) {
      ErrorStatus("No Records set!");
      return 0;
    }
    if (position_ == 0) position_ = 1;
    auto record = recordset_->Records(position_);
    if (!record) RaiseRuntimeError(91);
    const int32_t pos = FindFieldByName(*record, FieldKey(FieldName));
    if (pos > 0) return pos;
  } catch (const std::exception& e) {
    description = DescriptionOf(e);
  }
  ErrorStatus("FieldID: Fieldname '" + FieldName + "' not found (or error: " + description + ")");
  return 0;
}

bool DataLayer::CheckContainsFieldName(const std::string& FieldName) {
  try {
    if (FindColumnName(dbFieldNames_.get(), FieldName) > 0) return true;
  } catch (const std::exception&) {
    // Fall through to the record's fields.
  }
  if (!loaded_ || RecordCount() == 0) return false;
  try {
    if (position_ == 0) position_ = 1;
    auto record = recordset_->Records(position_);
    return record && FindFieldByName(*record, FieldKey(FieldName)) > 0;
  } catch (const std::exception&) {
    return false;
  }
}

Variant DataLayer::FieldValueConvertedYesNo(const std::string& FieldName) {
  Variant v = FieldValue(FieldName);
  // Texts are returned unchanged; only numbers, Booleans and Empty compare with False / True.
  if (v.IsEmpty()) return Variant("Nein");
  if (v.IsBoolean() || v.IsNumber()) {
    if (VariantEquals(v, Variant(false))) return Variant("Nein");
    if (VariantEquals(v, Variant(true))) return Variant("Ja");
  }
  return v;
}

}  // namespace bontaro
