// The shared column header block and its reference counting.
#include "bontaro/core/column_header.h"

namespace bontaro {

ColumnHeader::ColumnHeader(std::string_view name, int32_t type) {
  if (name.empty() && type == 0) return;
  rep_ = new Rep;
  rep_->type = type;
  rep_->name.assign(name);
}

ColumnHeader& ColumnHeader::operator=(const ColumnHeader& other) noexcept {
  Retain(other.rep_);
  Release(rep_);
  rep_ = other.rep_;
  return *this;
}

ColumnHeader& ColumnHeader::operator=(ColumnHeader&& other) noexcept {
  if (this != &other) {
    Release(rep_);
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

std::string_view ColumnHeader::Name() const noexcept {
  return rep_ ? std::string_view(rep_->name) : std::string_view();
}

int32_t ColumnHeader::Type() const noexcept {
  return rep_ ? rep_->type : 0;
}

ColumnHeaderReferences::~ColumnHeaderReferences() {
  // The references never handed out; the count cannot reach 0 here, header_ still holds one.
  if (left_ > 0 && header_.rep_) header_.rep_->refs.fetch_sub(left_, std::memory_order_relaxed);
}

}  // namespace bontaro
