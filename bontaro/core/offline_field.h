// clsOfflineField: one value of one column of one offline row, with the column's name and
// type code, a change mark and an optional client status mark.
//
// Kept at 40 bytes: the stored Variant, and one word that holds the shared column header
// (name and type code, see column_header.h) with the three marks in its low bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bontaro/core/column_header.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class clsOfflineField : public Object {
 public:
  // An empty field: empty value and name, type code 0, no marks. Fields are handed out by
  // records; the library creates them through clsOfflineRecord::Add or Create.
  clsOfflineField() noexcept = default;
  ~clsOfflineField() override;
  // A copy of the field: value, name, type code and both marks (for copies of records).
  clsOfflineField(const clsOfflineField& other);
  clsOfflineField& operator=(const clsOfflineField&) = delete;

  // A new empty field in its own allocation.
  static std::shared_ptr<clsOfflineField> Create();

  // The stored value as it is: empty, null, any scalar or an object reference.
  Variant varValue() const { return value_; }
  // Stores `value` as it is, object references included; no conversion.
  void varValue(const Variant& value) { value_ = value; }

  // The column name ("" for a field made by clsOfflineRecord::Add).
  std::string Description() const { return std::string(header().Name()); }
  void Description(const std::string& value);

  // The change mark; starts False.
  bool HasChanged() const noexcept { return (bits_ & kChanged) != 0; }
  void HasChanged(const bool& value) noexcept { SetBit(kChanged, value); }

  // The database engine's type code of the source column; 0 when it came from no column.
  int32_t lngFieldType() const noexcept { return header().Type(); }
  void lngFieldType(const int32_t& value);

  // The status value as a Boolean once a status mark was ever set, otherwise Value.
  Variant Anything() const;
  // Sets the status value and marks the status as set (for good).
  void FieldStatus(const bool& value) noexcept;
  // True once FieldStatus was written.
  bool IsStatusSet() const noexcept { return (bits_ & kStatusSet) != 0; }
  // The status value; False when it was never set.
  bool Status() const noexcept { return (bits_ & kStatus) != 0; }

  // An object reference as it is, null as "", any other value as stored.
  Variant Value() const;
  // Stores `value`: an object reference is kept only while AllowStoreOfObjects is on,
  // otherwise its default value is stored (438 when it has none, 91 for a null reference).
  // Null stays null. HasChanged is not touched.
  void Value(const Variant& value);

  // Library access without copies, for loading, sorting and filtering.
  // The stored value.
  const Variant& ValueRef() const noexcept { return value_; }
  // Replaces the stored value as it is (as varValue let), without a copy.
  void SetRawValue(Variant&& value) noexcept { value_ = std::move(value); }
  // The column name without a copy; valid while the field keeps its header.
  std::string_view DescriptionView() const noexcept { return header().Name(); }
  // The shared column header (name and type code).
  ColumnHeader Header() const noexcept;
  // Takes `header` as name and type code; loaders give all fields of a column one header.
  void Header(const ColumnHeader& header) noexcept;
  // Takes one of `references` as name and type code, without touching the shared count.
  void Header(ColumnHeaderReferences& references) noexcept { AdoptHeader(references.Take()); }
  // True when this field holds exactly `header` (the same shared block, not just equal).
  bool SharesHeader(const ColumnHeader& header) const noexcept {
    return this->header().rep == header.rep_;
  }

 private:
  static constexpr uintptr_t kChanged = 1;
  static constexpr uintptr_t kStatus = 2;
  static constexpr uintptr_t kStatusSet = 4;
  static constexpr uintptr_t kFlags = 7;

  // A non-owning view of the header held in bits_.
  struct HeaderView {
    const ColumnHeader::Rep* rep;
    std::string_view Name() const noexcept {
      return rep ? std::string_view(rep->name) : std::string_view();
    }
    int32_t Type() const noexcept { return rep ? rep->type : 0; }
  };
  HeaderView header() const noexcept {
    return HeaderView{reinterpret_cast<const ColumnHeader::Rep*>(bits_ & ~kFlags)};
  }
  void SetBit(uintptr_t bit, bool on) noexcept { bits_ = on ? (bits_ | bit) : (bits_ & ~bit); }
  // Takes over one reference of `rep` and releases the old header.
  void AdoptHeader(ColumnHeader::Rep* rep) noexcept;

  Variant value_;
  uintptr_t bits_ = 0;  // ColumnHeader::Rep* | marks
};

static_assert(sizeof(clsOfflineField) == 40, "an offline field is meant to stay at 40 bytes");

}  // namespace bontaro
