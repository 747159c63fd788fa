// ByRef<T>: a by-reference parameter. Bound to a caller's variable, the callee's write-back
// reaches that variable; bound to a literal or temporary, it writes into its own copy.
#pragma once

#include <type_traits>
#include <utility>

namespace bontaro {

template <class T>
class ByRef {
 public:
  ByRef(T& variable) noexcept : local_(), ptr_(&variable) {}
  ByRef(const T& value) : local_(value), ptr_(&local_) {}
  ByRef(T&& value) : local_(std::move(value)), ptr_(&local_) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, ByRef>>>
  ByRef(U&& value) : local_(std::forward<U>(value)), ptr_(&local_) {}

  ByRef(const ByRef& other) : local_(other.local_), ptr_(other.bound() ? other.ptr_ : &local_) {}
  ByRef& operator=(const ByRef&) = delete;

  T& get() noexcept { return *ptr_; }
  const T& get() const noexcept { return *ptr_; }
  T& operator*() noexcept { return *ptr_; }
  const T& operator*() const noexcept { return *ptr_; }
  T* operator->() noexcept { return ptr_; }
  const T* operator->() const noexcept { return ptr_; }
  operator T&() noexcept { return *ptr_; }
  operator const T&() const noexcept { return *ptr_; }
  // Writes a value back to the bound variable (or the own copy).
  void set(T value) { *ptr_ = std::move(value); }
  // True when bound to a caller's variable.
  bool bound() const noexcept { return ptr_ != &local_; }

 private:
  T local_;
  T* ptr_;
};

}  // namespace bontaro
