// clsOfflineRecord: the field list, bulk field creation and field moves.
#include "bontaro/core/offline_record.h"

#include <string>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"

namespace bontaro {

std::shared_ptr<clsOfflineRecord> clsOfflineRecord::Create() {
  return std::allocate_shared<clsOfflineRecord>(RecordHeapAllocator<clsOfflineRecord>(), Key{});
}

std::shared_ptr<clsOfflineRecord> clsOfflineRecord::CreateWithFields(int32_t numberOfFields) {
  auto record = Create();
  record->Add(numberOfFields);
  return record;
}

void clsOfflineRecord::Add(const int32_t& intNumberOfFields) {
  const int32_t n = intNumberOfFields;
  if (n <= 0) return;
  auto block = std::allocate_shared<clsOfflineField[]>(RecordHeapAllocator<clsOfflineField>(),
                                                       static_cast<size_t>(n));
  auto& items = fields_.Items();
  // Room is made up front, so the list does not reallocate while the pointers are added.
  items.reserve(items.size() + static_cast<size_t>(n));
  for (int32_t i = 0; i + 1 < n; ++i) items.emplace_back(block, &block[static_cast<size_t>(i)]);
  // Taken before `block` is moved from, since indexing it afterwards would fail. With n = 3,
  // fields 0 and 1 get copies of the pointer and field 2 gets the original, leaving exactly three
  // references to the block.
  clsOfflineField* last = &block[static_cast<size_t>(n - 1)];
  items.emplace_back(std::move(block), last);  // the block's own reference goes to the last
  fieldCounter_ += n;
}

std::shared_ptr<clsOfflineRecord::FieldList> clsOfflineRecord::FieldCollection() const {
  // The returned pointer shares ownership of the whole record, so the list stays valid even when
  // the caller drops the record.
  auto self = std::const_pointer_cast<clsOfflineRecord>(shared_from_this());
  return std::shared_ptr<FieldList>(self, &self->fields_);
}

clsOfflineRecord::FieldPtr clsOfflineRecord::Fields(const int32_t& Index) const {
  if (Index >= 1 && Index <= fields_.Count()) return fields_.Item(Index);
  AppendErrorUnnumbered("FieldIndex " + std::to_string(Index) +
                        " does not exist: " + RuntimeErrorDescription(9));
  return nullptr;
}

void clsOfflineRecord::MoveFieldToNewPos(const int32_t& CurrentFieldID, ByRef<int32_t> NewFieldID) {
  const int32_t n = fields_.Count();
  if (NewFieldID.get() > n) NewFieldID.set(n);
  // Callers never pass a target below 1; treating it as 1 keeps every field.
  if (NewFieldID.get() < 1) NewFieldID.set(1);
  // The local pointer also keeps the field alive between Remove and Add. The clamped `NewFieldID`
  // has been written back by now, even if this raises.
  FieldPtr moving = fields_.Item(CurrentFieldID);  // raises 9 before anything changes
  fields_.Remove(CurrentFieldID);
  const int32_t target = NewFieldID.get();
  // The list is one shorter here. Of four fields, moving 2 to 4 leaves three, so the field is
  // appended; moving 1 to 3 inserts it before the present third, the former fourth.
  if (target > fields_.Count()) {
    fields_.Add(std::move(moving));
  } else {
    fields_.Add(std::move(moving), target);
  }
}

void clsOfflineRecord::Remove(const int32_t& lngPosField) {
  if (lngPosField < 1 || lngPosField > fields_.Count()) return;
  fields_.Remove(lngPosField);
  // Lowered only after a real removal. FieldCount reads the list and not this counter, which does
  // not follow changes made through FieldCollection.
  --fieldCounter_;
}

}  // namespace bontaro
