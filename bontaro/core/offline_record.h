// clsOfflineRecord: one offline row, an ordered 1-based list of clsOfflineField objects with a
// change mark and a mark for rows that exist only offline.
//
// Fields added together (Add, CreateWithFields) live in one allocation; the list holds
// aliasing shared pointers into it, so each field stays alive as long as anyone holds it.
// Records, field lists and fields come from the record heap (record_heap.h).
#pragma once

#include <cstdint>
#include <memory>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/record_heap.h"
#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"

namespace bontaro {

class clsOfflineRecord : public Object, public std::enable_shared_from_this<clsOfflineRecord> {
  struct Key {};

 public:
  using FieldPtr = std::shared_ptr<clsOfflineField>;
  using FieldList = Collection<FieldPtr, RecordHeapAllocator<FieldPtr>>;

  // Records only exist in shared pointers; use Create or CreateWithFields.
  explicit clsOfflineRecord(Key) noexcept {}

  // A new record without fields.
  static std::shared_ptr<clsOfflineRecord> Create();
  // A new record with `numberOfFields` empty fields made in one allocation (none for <= 0).
  static std::shared_ptr<clsOfflineRecord> CreateWithFields(int32_t numberOfFields);

  // Change mark; starts False.
  bool HasChanged() const noexcept { return hasChanged_; }
  void HasChanged(const bool& value) noexcept { hasChanged_ = value; }
  // Mark for a record that exists only offline; starts False.
  bool NewlyAdded() const noexcept { return newlyAdded_; }
  void NewlyAdded(const bool& value) noexcept { newlyAdded_ = value; }

  // Appends `intNumberOfFields` empty fields (empty name and value, type 0); none for <= 0.
  void Add(const int32_t& intNumberOfFields);
  // The field list itself (not a copy); changes through it change the record.
  std::shared_ptr<FieldList> FieldCollection() const;
  // Number of fields in the list.
  int32_t FieldCount() const noexcept { return fields_.Count(); }
  // The field at 1-based `Index`; for a position that does not exist, no object, and the
  // error list gets the unnumbered line "FieldIndex <Index> does not exist: <description>".
  FieldPtr Fields(const int32_t& Index) const;
  // Moves the field at `CurrentFieldID` so that it stands at `NewFieldID` afterwards.
  // `NewFieldID` beyond the field count becomes the field count, below 1 becomes 1 (both
  // written back). A `CurrentFieldID` that does not exist raises 9 and changes no field.
  void MoveFieldToNewPos(const int32_t& CurrentFieldID, ByRef<int32_t> NewFieldID);
  // Removes the field at `lngPosField`; a position that does not exist changes nothing.
  void Remove(const int32_t& lngPosField);

  // Library access: the list itself, and the field at a 1-based position without a
  // reference count change (nullptr when absent; no error-list line).
  FieldList& FieldListRef() noexcept { return fields_; }
  const FieldList& FieldListRef() const noexcept { return fields_; }
  clsOfflineField* FieldAt(int32_t index) const noexcept {
    return index >= 1 && index <= fields_.Count()
               ? fields_.Items()[static_cast<size_t>(index - 1)].get()
               : nullptr;
  }

 private:
  FieldList fields_;
  int32_t fieldCounter_ = 0;  // raised by Add, lowered by Remove
  bool hasChanged_ = false;
  bool newlyAdded_ = false;
};

}  // namespace bontaro
