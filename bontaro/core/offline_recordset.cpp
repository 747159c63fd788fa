// clsOfflineRecordset: the record list and counter, adding and removing records and columns.
#include "bontaro/core/offline_recordset.h"

#include <exception>

#include "bontaro/core/column_header.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {

clsOfflineRecordset::clsOfflineRecordset() : records_(RecordList::Create()) {}

std::shared_ptr<clsOfflineRecordset> clsOfflineRecordset::Create() {
  return std::make_shared<clsOfflineRecordset>();
}

void clsOfflineRecordset::OverwriteRecordCollection(
    const std::shared_ptr<RecordList>& RecordCollection) {
  // A missing list is taken as an empty one, so the recordset always has a list.
  records_ = RecordCollection ? RecordCollection : RecordList::Create();
  recordCount_ = records_->Count();
}

void clsOfflineRecordset::Destroy() {
  records_ = RecordList::Create();
  recordCount_ = 0;
}

clsOfflineRecordset::RecordPtr clsOfflineRecordset::Records(const int32_t& Index) const {
  if (Index < 1 || Index > records_->Count()) return nullptr;
  return records_->Items()[static_cast<size_t>(Index - 1)];
}

void clsOfflineRecordset::Remove(const int32_t& lngPosRecord) {
  if (lngPosRecord < 1 || lngPosRecord > records_->Count()) return;
  records_->Remove(lngPosRecord);
  --recordCount_;
}

void clsOfflineRecordset::Add(const int32_t& intNumberOfRecords) {
  const int32_t n = intNumberOfRecords;
  if (n <= 0) return;
  auto& items = records_->Items();
  items.reserve(items.size() + static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    items.push_back(clsOfflineRecord::Create());
    ++recordCount_;
  }
}

void clsOfflineRecordset::AppendRecord(RecordPtr record) {
  records_->Items().push_back(std::move(record));
  ++recordCount_;
}

void clsOfflineRecordset::ReserveRecords(size_t n) {
  auto& items = records_->Items();
  items.reserve(items.size() + n);
}

void clsOfflineRecordset::FieldDim(const int32_t& lngNumberOfFields,
                                   const std::string& FieldDescription) {
  const int32_t n = lngNumberOfFields;
  if (n >= 2 && !FieldDescription.empty()) {
    try {
      ui::MsgBox(
          "Sie k\xC3\xB6nnen nur ein Feld hinzuf\xC3\xBCgen, wenn Sie eine Feldbeschreibung "
          "verwenden. Lassen Sie entweder die Feldbeschreibung leer oder f\xC3\xBCgen Sie nur "
          "ein Feld hinzu!\r\nDie Aktion wurde abgebrochen!",
          ui::vbExclamation + ui::vbOKOnly, "OfflineRecordset.FieldDim");
    } catch (const std::exception&) {
      // FieldDim swallows every error but reports this case only through the box.
    }
    return;
  }
  // One header for all the new named fields, so the name is stored once.
  ColumnHeader named;
  if (!FieldDescription.empty() && n >= 1) named = ColumnHeader(FieldDescription, 0);
  for (const auto& record : records_->Items()) {
    try {
      if (!record) continue;
      record->Add(n);
      if (FieldDescription.empty()) continue;
      clsOfflineField* last = record->FieldAt(record->FieldCount());
      if (!last) continue;
      if (n >= 1) {
        last->Header(named);
      } else {
        last->Description(FieldDescription);
      }
    } catch (const std::exception&) {
      // Errors on single records are ignored; the next record goes on.
    }
  }
}

void clsOfflineRecordset::RemoveField(const int32_t& FieldIndex) {
  const RecordPtr& first = records_->Item(1);  // raises 9 on an empty list
  if (!first) RaiseRuntimeError(91);
  const int32_t width = first->FieldCount();
  if (FieldIndex > width) return;
  for (const auto& record : records_->Items()) {
    if (record) record->Remove(FieldIndex);
  }
}

}  // namespace bontaro
