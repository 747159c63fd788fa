// ColumnHeader: the name and database type code of one column, shared by all fields of that
// column. An 8-byte handle to an immutable, reference-counted block, so the fields of a loaded
// column hold one copy of the name between them instead of one each.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace bontaro {

class clsOfflineField;

class ColumnHeader {
 public:
  // The default header: empty name, type code 0. Allocates nothing.
  ColumnHeader() noexcept = default;
  // A header with `name` and `type`; an empty name with type 0 is the default header.
  ColumnHeader(std::string_view name, int32_t type);

  ColumnHeader(const ColumnHeader& other) noexcept : rep_(other.rep_) { Retain(rep_); }
  ColumnHeader(ColumnHeader&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  ColumnHeader& operator=(const ColumnHeader& other) noexcept;
  ColumnHeader& operator=(ColumnHeader&& other) noexcept;
  ~ColumnHeader() { Release(rep_); }

  // The column name ("" for the default header).
  std::string_view Name() const noexcept;
  // The type code (0 for the default header).
  int32_t Type() const noexcept;

 private:
  friend class clsOfflineField;
  struct alignas(8) Rep {
    std::atomic<int32_t> refs{1};
    int32_t type = 0;
    std::string name;
  };
  static void Retain(Rep* rep) noexcept {
    if (rep) rep->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void Release(Rep* rep) noexcept {
    if (rep && rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep;
  }
  Rep* rep_ = nullptr;
};

}  // namespace bontaro
