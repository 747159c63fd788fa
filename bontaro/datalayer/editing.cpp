// DataLayer record editing: adding empty records and copies, removing the current record
// (optionally also in the database), filling and trimming one column in all records, the auto
// GUID column, and the repair of records whose fields are missing or out of order.
#include <exception>
#include <memory>
#include <string>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/field_key.h"
#include "bontaro/log/guid.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"

namespace bontaro {
namespace {

// 1-based position of the first field of `record` whose name matches by the field-name rule.
int32_t FindInRecord(const clsOfflineRecord& record, const std::string& name) {
  const std::string key = FieldKey(name);
  const auto& fields = record.FieldListRef().Items();
  for (size_t i = 0; i < fields.size(); ++i)
    if (HasKey(fields[i]->DescriptionView(), key)) return static_cast<int32_t>(i + 1);
  return 0;
}

// True when two fields of `record` carry exactly the same name.
bool HasRepeatedName(const clsOfflineRecord& record) {
  const auto& fields = record.FieldListRef().Items();
  for (size_t a = 0; a < fields.size(); ++a)
    for (size_t b = a + 1; b < fields.size(); ++b)
      if (fields[a]->DescriptionView() == fields[b]->DescriptionView()) return true;
  return false;
}

}  // namespace

Variant DataLayer::AddNew() {
  try {
    // Before the first query there is no offline recordset to add to; nothing becomes loaded.
    if (!recordset_) RaiseRuntimeError(91);
    const int32_t count = recordset_->RecordCount();
    std::shared_ptr<clsOfflineRecord> record;
    if (count == 0) {
      const int32_t n = dbFieldNames_ ? dbFieldNames_->Count() : 0;
      record = clsOfflineRecord::CreateWithFields(n);
      for (int32_t j = 1; j <= n; ++j) record->FieldAt(j)->Description(dbFieldNames_->Item(j));
    } else {
      auto last = recordset_->Records(count);
      if (!last) RaiseRuntimeError(91);
      record = clsOfflineRecord::CreateWithFields(last->FieldCount());
    }
    record->NewlyAdded(true);
    recordset_->AppendRecord(record);
    position_ = recordset_->RecordCount();
    loaded_ = true;
    emptyResult_ = false;

    auto first = recordset_->Records(1);
    if (!first) RaiseRuntimeError(91);
    // Records added one after another share their column names instead of one copy each.
    const auto previous = count > 0 ? recordset_->Records(count) : nullptr;
    const std::string guidColumn = LCase(State().autoGuidColumn);
    for (int32_t j = 1; j <= record->FieldCount(); ++j) {
      const clsOfflineField* source = first->FieldAt(j);
      if (!source) {
        first->Fields(j);  // leaves the error-list line of a missing field
        RaiseRuntimeError(9);
      }
      clsOfflineField* field = record->FieldAt(j);
      // Valid while `source` keeps its header, which this loop does not change.
      const std::string_view name = source->DescriptionView();
      clsOfflineField* neighbour =
          previous && j <= previous->FieldCount() ? previous->FieldAt(j) : nullptr;
      if (neighbour && neighbour->lngFieldType() == 0 && neighbour->DescriptionView() == name) {
        field->Header(neighbour->Header());
      } else {
        field->Description(std::string(name));
      }
      if (!guidColumn.empty() && LCase(name) == guidColumn) field->varValue(CreateGuidString());
    }
  } catch (const std::exception& e) {
    ErrorStatus("Error in AddNew Method: " + DescriptionOf(e));
  }
  return Variant();
}

Variant DataLayer::CopyCurrentRecord(const std::string& IDFieldName, const Variant& NewID) {
  if (!recordset_) RaiseRuntimeError(91);
  const int32_t sourcePos = position_;
  auto source = recordset_->Records(sourcePos);
  if (!source) RaiseRuntimeError(91);
  const int32_t before = recordset_->RecordCount();
  AddNew();
  // AddNew reports its own failures; the copy must not land on another record then.
  if (recordset_->RecordCount() != before + 1) RaiseRuntimeError(91);
  auto target = recordset_->Records(position_);
  for (int32_t j = 1; j <= source->FieldCount(); ++j) {
    clsOfflineField* from = source->FieldAt(j);
    auto to = target->Fields(j);
    if (!to) RaiseRuntimeError(9);
    if (from->IsStatusSet()) to->FieldStatus(from->Status());
    to->Value(from->Value());
    to->Description(from->Description());
    to->HasChanged(true);
  }
  SetFieldValue(IDFieldName, NewID);
  target->NewlyAdded(true);
  target->HasChanged(true);
  return Variant();
}

bool DataLayer::RemoveRecord(const bool& bolDeleteAlsoInDB) {
  if (bolDeleteAlsoInDB) {
    // The removal reaches the log on disk before the row leaves the database, so a crash
    // between the two never loses the record of a deletion; a deletion that then fails is
    // marked as not kept.
    (void)CLng(FieldValue("id"));  // a non-numeric id raises before anything is logged
    const bool logged = LogRecordRemoval(true);
    if (!DeleteCurrentRecordInDB()) {
      if (logged) LogRemovalNotKept();
      return false;
    }
  } else {
    LogRecordRemoval(false);
  }
  if (recordset_) recordset_->Remove(position_);
  return true;
}

void DataLayer::FillField(const std::string& FieldName, const Variant& varValue,
                          const bool& bolOverwriteExistingValues) {
  const int32_t column = FieldID(FieldName);
  if (column == 0) {
    ErrorStatus("FillField: Fieldname '" + FieldName + "' not reckkognized");
    return;
  }
  const int32_t count = RecordCount();
  for (int32_t i = 1; i <= count; ++i) {
    auto record = recordset_->Records(i);
    if (!record) RaiseRuntimeError(91);
    auto field = record->Fields(column);
    if (!field) RaiseRuntimeError(91);
    if (bolOverwriteExistingValues || CStr(field->Value()).empty()) field->Value(varValue);
  }
}

void DataLayer::TrimField(const std::string& strFieldname) {
  const int32_t column = FieldID(strFieldname);
  if (column == 0) {
    ErrorStatus("TrimField: Fieldname '" + strFieldname + "' not reckognized");
    return;
  }
  try {
    const int32_t remembered = position_;
    const int32_t count = RecordCount();
    for (int32_t i = 1; i <= count; ++i) {
      MoveSpecific(i);
      const Variant value = FieldValue(strFieldname);
      SetFieldValue(strFieldname, Variant(Trim(CStr(value))));
    }
    MoveSpecific(remembered);
  } catch (const std::exception& e) {
    ErrorStatus("TRIMFIELD: " + DescriptionOf(e));
  }
}

bool DataLayer::SetAutoGuidColumn(const std::string& strFieldname,
                                  const bool& bolUpdateVirtualTableNow) {
  bool result = false;
  try {
    bool listed = false;
    if (dbFieldNames_) {
      const std::string key = LCase(strFieldname);
      for (const auto& name : dbFieldNames_->Items()) listed = listed || LCase(name) == key;
    }
    if (!listed) {
      ErrorStatus("Fieldname " + strFieldname +
                  " is not listed as valid fieldname. Please correct your entry.");
      return false;
    }
    State().autoGuidColumn = strFieldname;
    result = true;
    if (bolUpdateVirtualTableNow) {
      const int32_t remembered = position_;
      const int32_t count = RecordCount();
      for (int32_t i = 1; i <= count; ++i) {
        MoveSpecific(i);
        if (CStr(FieldValue(strFieldname)).empty())
          SetFieldValue(strFieldname, Variant(CreateGuidString()));
      }
      MoveSpecific(remembered);
    }
  } catch (const std::exception& e) {
    ErrorStatus("SetAutoGuidColumn: Error! " + DescriptionOf(e));
  }
  return result;
}

std::string DataLayer::NewGUID() {
  return CreateGuidString();
}

bool DataLayer::RepairRecords(const Variant& RecordIDtoUse) {
  const int32_t refPos = CLng(RecordIDtoUse);
  const int32_t count = RecordCount();
  if (refPos > count) {
    ErrorStatus("Unable to start RepareRecords method because of invalid record ID");
    return false;
  }
  if (!recordset_) RaiseRuntimeError(91);
  auto reference = recordset_->Records(refPos);
  if (!reference) RaiseRuntimeError(9);
  const int32_t width = reference->FieldCount();

  for (int32_t i = 1; i <= count; ++i) {
    MoveSpecific(i);
    auto record = recordset_->Records(i);
    if (HasRepeatedName(*record)) {
      ErrorStatus(
          "RepareRecords not possible due to the usage of double fieldnames in the same record");
      return false;
    }
    if (record->FieldCount() < width) record->Add(width - record->FieldCount());
    for (int32_t j = 1; j <= width; ++j) {
      const std::string name = reference->FieldAt(j)->Description();
      // The field is looked up in this record itself: a query column's position need not be
      // its position in a record that is out of order.
      int32_t found = FindInRecord(*record, name);
      if (found == 0) {
        found = FindInRecord(*record, std::string());
        while (found == 0) {
          record->Add(1);
          found = FindInRecord(*record, std::string());
        }
        record->FieldAt(found)->Description(name);
      }
      if (found != j) {
        int32_t target = j;
        record->MoveFieldToNewPos(found, target);
      }
    }
  }
  return true;
}

}  // namespace bontaro
