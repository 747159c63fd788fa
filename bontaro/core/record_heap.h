// The record heap: where offline records, their field lists and their fields live.
//
// A large recordset is millions of small objects that sorts and filters then visit in an
// order unrelated to where they lie. On 4 KB pages each visit is a TLB miss, and freeing them
// keeps the general allocator busy consolidating. The record heap hands out small blocks
// from 2 MB slabs of one block size each (transparent huge pages once a size needs more than
// one slab, as far as the system has them at hand: huge_page_advice.h) and reuses freed
// blocks. Fresh slabs for growing sizes come ready from a background thread
// (slab_filler.h). Emptied slabs are kept for reuse, their pages handed back to the system
// lazily, up to kPoolSlabs of them; more are unmapped. Blocks above kMaxBlock bytes come
// from operator new. Thread-safe.
//
// Under AddressSanitizer the records use operator new instead, so the sanitizer keeps
// seeing every record; the slab heap itself stays testable through SlabHeap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "bontaro/core/slab_filler.h"

namespace bontaro {

class SlabHeap {
 public:
  static constexpr size_t kSlabBytes = size_t{2} << 20;
  static constexpr size_t kGranule = 16;
  static constexpr size_t kMaxBlock = 2048;
  // Empty slabs kept for reuse (their pages handed back lazily); more are unmapped.
  static constexpr size_t kPoolSlabs = 256;

  SlabHeap();
  // Returns every slab to the system; blocks still in use become invalid.
  ~SlabHeap();
  SlabHeap(const SlabHeap&) = delete;
  SlabHeap& operator=(const SlabHeap&) = delete;

  // A block of at least `bytes` bytes, aligned to 16; throws std::bad_alloc when the system
  // has no memory. 0 bytes gives a valid, distinct block.
  void* Allocate(size_t bytes);
  // Gives back a block from Allocate with the same `bytes`.
  void Deallocate(void* block, size_t bytes) noexcept;
  // Slabs currently mapped, in use or kept for reuse (for tests and diagnostics); those the
  // filler has ready but nobody took yet are not counted.
  size_t SlabCount() const noexcept;

  struct Slab;  // the head of one slab (record_heap.cpp)

 private:
  // A lock for critical sections of a few instructions: one exchange when free.
  class SpinLock {
   public:
    void lock() noexcept;
    void unlock() noexcept { locked_.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> locked_{false};
  };
  struct alignas(64) SizeClass {  // one cache line each: threads on other sizes don't meet
    SpinLock lock;
    Slab* partial = nullptr;  // slabs with room, most recently used first
    Slab* spare = nullptr;    // one empty slab kept back so that alloc/free pairs don't thrash
    Slab* all = nullptr;      // every slab of this size (spare included), for the destructor
    size_t slabs = 0;         // of this size, spare included
  };
  static constexpr size_t kClasses = kMaxBlock / kGranule;

  // A slab for blocks of `blockBytes`: from the pool, else newly mapped.
  Slab* TakeSlab(size_t blockBytes, bool hugePages);
  // Puts an empty slab into the pool, or unmaps it when the pool is full.
  void GiveBackSlab(Slab* slab) noexcept;

  SizeClass classes_[kClasses];
  SpinLock poolLock_;
  void* pool_[kPoolSlabs] = {};
  size_t pooled_ = 0;
  std::atomic<size_t> mapped_{0};
  SlabFiller filler_;  // fresh slabs for size classes past their first slab
};

// The process-wide heap of the offline records.
SlabHeap& RecordHeap();
// Whether records come from RecordHeap (false under AddressSanitizer).
bool RecordHeapInUse() noexcept;

// A standard allocator over RecordHeap, for allocate_shared and containers of records.
template <class T>
struct RecordHeapAllocator {
  using value_type = T;
  RecordHeapAllocator() noexcept = default;
  template <class U>
  RecordHeapAllocator(const RecordHeapAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if constexpr (alignof(T) > SlabHeap::kGranule) {
      return static_cast<T*>(::operator new (bytes, std::align_val_t{alignof(T)}));
    } else {
      if (!RecordHeapInUse()) return static_cast<T*>(::operator new(bytes));
      return static_cast<T*>(RecordHeap().Allocate(bytes));
    }
  }
  void deallocate(T* p, size_t n) noexcept {
    if constexpr (alignof(T) > SlabHeap::kGranule) {
      ::operator delete (p, std::align_val_t{alignof(T)});
    } else {
      if (!RecordHeapInUse()) return ::operator delete(p);
      RecordHeap().Deallocate(p, n * sizeof(T));
    }
  }
  template <class U>
  bool operator==(const RecordHeapAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace bontaro
