// ColumnHeader: the name and database type code of one column, shared by all fields of that
// column. An 8-byte handle to an immutable, reference-counted block, so the fields of a loaded
// column hold one copy of the name between them instead of one each.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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
  friend class ColumnHeaderReferences;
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

// References to one header handed out in bulk, for loaders that give one header to a great
// many fields: the shared count is raised once per block of references instead of once per
// field, and the references left over are given back when this object ends.
class ColumnHeaderReferences {
 public:
  explicit ColumnHeaderReferences(ColumnHeader header) noexcept : header_(std::move(header)) {}
  ~ColumnHeaderReferences();
  ColumnHeaderReferences(ColumnHeaderReferences&& other) noexcept
      : header_(std::move(other.header_)), left_(other.left_) {
    other.left_ = 0;
  }
  ColumnHeaderReferences(const ColumnHeaderReferences&) = delete;
  ColumnHeaderReferences& operator=(const ColumnHeaderReferences&) = delete;
  ColumnHeaderReferences& operator=(ColumnHeaderReferences&&) = delete;

  // The header the references are to.
  const ColumnHeader& Header() const noexcept { return header_; }

 private:
  friend class clsOfflineField;
  static constexpr int32_t kBlock = 4096;
  // One counted reference to the header's block (nullptr for the default header); the caller
  // owns it from here on.
  ColumnHeader::Rep* Take() noexcept {
    ColumnHeader::Rep* rep = header_.rep_;
    if (!rep) return nullptr;
    if (left_ == 0) {
      rep->refs.fetch_add(kBlock, std::memory_order_relaxed);
      left_ = kBlock;
    }
    --left_;
    return rep;
  }
  ColumnHeader header_;
  int32_t left_ = 0;  // references counted in the block but not yet handed out
};

}  // namespace bontaro
