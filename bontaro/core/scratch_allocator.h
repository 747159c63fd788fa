// ScratchAllocator: an allocator for the large temporary arrays of sorts and passes over a
// whole recordset (keys, positions, field pointers).
//
// Arrays of 4 MB and more get mappings of their own that are kept for reuse when freed: a
// sort of a million records needs about a hundred megabytes of such arrays, and freshly
// mapped memory costs a page fault on every 4 KB touched. Kept mappings are handed back to
// the system lazily (it takes their pages whenever it needs them), at most 256 MB of
// them. Smaller arrays come from operator new; under AddressSanitizer all of them do, so the
// sanitizer sees every array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace bontaro {

// Raw storage for ScratchAllocator: `bytes` bytes aligned to 16 (throws std::bad_alloc).
void* AllocateScratch(size_t bytes);
// Gives back storage from AllocateScratch with the same `bytes`.
void FreeScratch(void* block, size_t bytes) noexcept;
// Drops every kept mapping (for tests and for programs that want their memory back now).
void ReleaseKeptScratch() noexcept;
// Bytes of kept mappings.
size_t KeptScratchBytes() noexcept;

template <class T>
struct ScratchAllocator {
  static_assert(alignof(T) <= 16, "scratch arrays are aligned to 16 bytes");
  using value_type = T;
  ScratchAllocator() noexcept = default;
  template <class U>
  ScratchAllocator(const ScratchAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateScratch(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeScratch(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const ScratchAllocator<U>&) const noexcept {
    return true;
  }
};

// A temporary array on ScratchAllocator.
template <class T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

}  // namespace bontaro
