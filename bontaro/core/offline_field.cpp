// clsOfflineField: value access, status mark and the shared column header.
#include "bontaro/core/offline_field.h"

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"

namespace bontaro {

clsOfflineField::~clsOfflineField() {
  // The low three bits of the word are marks, so they are masked off before it is used as a
  // pointer. A field that never got a header passes null.
  ColumnHeader::Release(reinterpret_cast<ColumnHeader::Rep*>(bits_ & ~kFlags));
}

clsOfflineField::clsOfflineField(const clsOfflineField& other)
    : Object(), value_(other.value_), bits_(other.bits_) {
  // The copied word already holds the header pointer, so the copy needs a reference of its own;
  // without it both destructors would release the same one.
  ColumnHeader::Retain(const_cast<ColumnHeader::Rep*>(other.header().rep));
}

std::shared_ptr<clsOfflineField> clsOfflineField::Create() {
  return std::make_shared<clsOfflineField>();
}

void clsOfflineField::AdoptHeader(ColumnHeader::Rep* rep) noexcept {
  ColumnHeader::Release(reinterpret_cast<ColumnHeader::Rep*>(bits_ & ~kFlags));
  // The old marks are carried over, so a new name or type code never resets them. This relies on
  // the low three bits of `rep` being zero.
  bits_ = reinterpret_cast<uintptr_t>(rep) | (bits_ & kFlags);
}

ColumnHeader clsOfflineField::Header() const noexcept {
  ColumnHeader h;
  h.rep_ = const_cast<ColumnHeader::Rep*>(header().rep);
  ColumnHeader::Retain(h.rep_);
  return h;
}

void clsOfflineField::Header(const ColumnHeader& header) noexcept {
  // AdoptHeader takes over a reference, so one is added for this field first; the caller's
  // `header` keeps its own.
  ColumnHeader::Retain(header.rep_);
  AdoptHeader(header.rep_);
}

void clsOfflineField::Description(const std::string& value) {
  const HeaderView h = header();
  if (h.Name() == value) return;  // keeps a shared header when nothing changes
  // The shared block is not edited, because other fields of the column may use it; only this field
  // moves to the new header.
  ColumnHeader fresh(value, h.Type());
  Header(fresh);
}

void clsOfflineField::lngFieldType(const int32_t& value) {
  const HeaderView h = header();
  if (h.Type() == value) return;
  ColumnHeader fresh(h.Name(), value);
  Header(fresh);
}

Variant clsOfflineField::Anything() const {
  if (IsStatusSet()) return Variant(Status());
  return Value();
}

void clsOfflineField::FieldStatus(const bool& value) noexcept {
  SetBit(kStatus, value);
  // Set for False too: after FieldStatus(False), Anything returns False and no longer the value.
  SetBit(kStatusSet, true);
}

Variant clsOfflineField::Value() const {
  if (value_.IsNull()) return Variant("");
  return value_;
}

void clsOfflineField::Value(const Variant& value) {
  if (!value.IsObject()) {
    value_ = value;
    return;
  }
  if (State().allowStoreOfObjects) {
    value_ = value;
    return;
  }
  // A plain assignment takes the object's default value.
  const auto& obj = value.AsObject();
  if (!obj) RaiseRuntimeError(91);
  if (!obj->HasDefaultValue()) RaiseRuntimeError(438);
  Variant plain = obj->DefaultValue();
  // Only one level is resolved. The stored value is assigned last, so each of these errors leaves
  // the old one in place.
  if (plain.IsObject()) RaiseRuntimeError(438);
  value_ = std::move(plain);
}

}  // namespace bontaro
