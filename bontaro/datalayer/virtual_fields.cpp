// DataLayer virtual fields and tables: columns added, removed and renamed offline, an empty
// offline table made from a list of column names, and taking over a prepared recordset.
#include <exception>
#include <string>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/saving_helpers.h"
#include "bontaro/log/text_helpers.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/text.h"

namespace bontaro {

void DataLayer::AddVirtualField(const std::string& FieldName) {
  try {
    // Without a recordset there are no records to extend.
    if (recordset_) recordset_->FieldDim(1, FieldName);
  } catch (const std::exception& e) {
    ErrorStatus("AddVirtualField: " + DescriptionOf(e));
  }
}

// Both arguments are written back to the caller: an empty description becomes "SELECT * FROM
// Dummy", and "ID,Name" becomes "ID;Name". The two checks come before any of this, so a raised
// error leaves the arguments and the object as they were.
bool DataLayer::CreateNewVirtualOfflineTable(ByRef<std::string> TableDescription,
                                             ByRef<std::string> FieldsDividedBySemicolon) {
  if (FieldsDividedBySemicolon.get().empty()) {
    RaiseError(40000, "Bontaro DataLayer",
               "Cannot create new offline table because no fields stated!");
  }
  if (!sqlInUse_.empty()) {
    RaiseError(40000, "Bontaro DataLayer",
               "Cannot create table if a table already exists. Use new instance of the Bontaro "
               "DataLayer");
  }
  if (TableDescription.get().empty()) TableDescription.set("Dummy");
  const std::string sql = "SELECT * FROM " + TableDescription.get();
  TableDescription.set(sql);
  std::string comma = ",";
  std::string semicolon = ";";
  FieldsDividedBySemicolon.set(ReplaceAll(FieldsDividedBySemicolon.get(), comma, semicolon));

  auto names = Collection<std::string>::Create();
  bool hasId = false;
  // GetToken gives "" past the last part, which ends the loop. An empty or blank part inside the
  // list ends it too: "ID;;Name" yields only "ID".
  for (int32_t i = 1;; ++i) {
    const std::string name = Trim(GetToken(FieldsDividedBySemicolon.get(), semicolon, i));
    if (name.empty()) break;
    if (UCase(name) == "ID") hasId = true;
    names->Add(name);
  }
  // A missing ID column is only reported; the table is still made.
  if (!hasId) {
    ErrorStatus(
        "New virtual offline table created without an ID column. ID column is needed and it "
        "can cause errors if missing!");
  }
  // The members change only after the names have been parsed. The new recordset gets no records
  // here, so the column names exist only in dbFieldNames_; the now non-empty sqlInUse_ makes a
  // second call raise.
  recordset_ = clsOfflineRecordset::Create();
  sqlInUse_ = sql;
  dbFieldNames_ = std::move(names);
  return true;
}

// Removes the column from the recordset and from the name list by one position, looked up before
// either changes. Position 0 means the name was not found.
void DataLayer::RemoveVirtualField(const std::string& FieldName) {
  const int32_t column = FieldID(FieldName);
  if (column == 0) {
    ErrorStatus("RemoveVirtualField: Fieldname '" + FieldName + "' not found");
    return;
  }
  std::string failure;
  try {
    if (!recordset_) RaiseRuntimeError(91);
    recordset_->RemoveField(column);
  } catch (const std::exception& e) {
    failure = DescriptionOf(e);
  }
  // Has its own try so that the name list is shortened even when the recordset step failed. If
  // both fail, the later description replaces the earlier one.
  try {
    if (!dbFieldNames_) RaiseRuntimeError(91);
    dbFieldNames_->Remove(column);
  } catch (const std::exception& e) {
    failure = DescriptionOf(e);
  }
  if (!failure.empty()) ErrorStatus("RemoveVirtualField-Error: " + failure);
}

// The position is looked up once under the old name, then used for each record and for the name
// list, since the old name may no longer be found once renaming has begun.
void DataLayer::RenameVirtualField(const std::string& OldName, const std::string& NewName) {
  const int32_t column = FieldID(OldName);
  if (column == 0) {
    ErrorStatus("RenameVirtualField: OldName '" + OldName + "' not found");
    return;
  }
  if (NewName.empty()) {
    ErrorStatus("RenameVirtualField: empty NewName is not allowed");
    return;
  }
  std::string failure;
  if (recordset_) {
    for (const auto& record : recordset_->RecordListRef().Items()) {
      // Caught per record, so one that is missing or lacks the field does not stop the rest from
      // being renamed. Only the last failure is reported at the end.
      try {
        if (!record) RaiseRuntimeError(91);
        auto field = record->Fields(column);
        if (!field) RaiseRuntimeError(91);
        field->Description(NewName);
      } catch (const std::exception& e) {
        failure = DescriptionOf(e);
      }
    }
  }
  try {
    // A position beyond the name list is skipped without an error.
    if (dbFieldNames_ && column <= dbFieldNames_->Count()) dbFieldNames_->Item(column) = NewName;
  } catch (const std::exception& e) {
    failure = DescriptionOf(e);
  }
  if (!failure.empty()) ErrorStatus("RenameVirtualField-Error: " + failure);
}

// Takes over a prepared recordset after a chain of checks. A refusal sets an error status, returns
// Empty and changes neither this object nor the recordset; a null recordset raises error 91
// instead. After a success loaded_ is set, so another attach is refused.
Variant DataLayer::AttachOfflineRecordset(
    const std::shared_ptr<clsOfflineRecordset>& objOfflineRecordsetToAttach,
    const std::string& strQuery, const Variant& bolAreYouReallySureWhatYouDo) {
  bool sure = false;
  try {
    sure = VariantEquals(bolAreYouReallySureWhatYouDo, Variant(true));
  } catch (const std::exception&) {
    sure = false;  // a value that does not compare with True is no yes
  }
  if (!sure) {
    ErrorStatus("Attach OfflineRecordSet: If you are not sure, nothing will be done!");
    return Variant();
  }
  if (strQuery.empty()) {
    ErrorStatus("Attach OfflineRecordSet: Query Must be handed over!");
    return Variant();
  }
  if (loaded_) {
    ErrorStatus("Attach OfflineRecordSet: Recordset already loaded, use new Datalayer-Object!");
    return Variant();
  }
  if (!objOfflineRecordsetToAttach) RaiseRuntimeError(91);
  if (objOfflineRecordsetToAttach->Tag() != "AllowAttach") {
    ErrorStatus(
        "Attach OfflineRecordSet: This OfflineRecordSet ist not allowed for attachement! "
        ".Tag=\"AllowAttach\"");
    return Variant();
  }
  sqlInUse_ = strQuery;
  // The recordset is shared with the caller, not copied, so the read-only mark shows on the
  // caller's object as well.
  objOfflineRecordsetToAttach->RecordsetIsReadOnly(true);
  recordset_ = objOfflineRecordsetToAttach;
  loaded_ = true;
  // The cursor starts on the first record, as after a query.
  position_ = recordset_->RecordCount() > 0 ? 1 : 0;
  return Variant();
}

}  // namespace bontaro
