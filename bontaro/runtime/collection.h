// Collection<T>: the ordered, 1-based list that crosses class boundaries (records of a
// recordset, fields of a record, field names). Bad positions raise the runtime's errors:
// 9 "Subscript out of range" for Item and Remove, 5 for an Add position that does not exist.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/object.h"

namespace bontaro {

template <class T, class Alloc = std::allocator<T>>
class Collection : public Object {
 public:
  static std::shared_ptr<Collection> Create() { return std::make_shared<Collection>(); }

  // Number of items.
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }

  // The item at 1-based `index`; raises 9 when there is none.
  const T& Item(int32_t index) const {
    Check(index);
    return items_[static_cast<size_t>(index - 1)];
  }
  T& Item(int32_t index) {
    Check(index);
    return items_[static_cast<size_t>(index - 1)];
  }

  // Appends `item`, or inserts it before / after the given 1-based position (at most one of
  // the two); a position that does not exist raises 5.
  void Add(T item, std::optional<int32_t> before = std::nullopt,
           std::optional<int32_t> after = std::nullopt) {
    if (before && after) RaiseRuntimeError(5);
    if (before) {
      if (*before < 1 || *before > Count()) RaiseRuntimeError(5);
      items_.insert(items_.begin() + (*before - 1), std::move(item));
    } else if (after) {
      if (*after < 1 || *after > Count()) RaiseRuntimeError(5);
      items_.insert(items_.begin() + *after, std::move(item));
    } else {
      items_.push_back(std::move(item));
    }
  }

  // Removes the item at 1-based `index`; raises 9 when there is none.
  void Remove(int32_t index) {
    Check(index);
    items_.erase(items_.begin() + (index - 1));
  }

  // Direct access for bulk work inside the library (loading, sorting, filtering).
  std::vector<T, Alloc>& Items() noexcept { return items_; }
  const std::vector<T, Alloc>& Items() const noexcept { return items_; }
  void Reserve(size_t n) { items_.reserve(n); }
  void Clear() noexcept { items_.clear(); }

  auto begin() noexcept { return items_.begin(); }
  auto end() noexcept { return items_.end(); }
  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }

 private:
  void Check(int32_t index) const {
    if (index < 1 || index > Count()) RaiseRuntimeError(9);
  }
  std::vector<T, Alloc> items_;
};

template <class T>
using CollectionPtr = std::shared_ptr<Collection<T>>;

}  // namespace bontaro
