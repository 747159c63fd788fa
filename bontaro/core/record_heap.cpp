// The slab heap behind the offline records.
#include "bontaro/core/record_heap.h"

#include <sys/mman.h>

#include <thread>

#include "bontaro/core/huge_page_advice.h"

namespace bontaro {

// The head of every slab: a slab is kSlabBytes aligned to kSlabBytes, so a block finds its
// slab by rounding its address down.
struct SlabHeap::Slab {
  Slab* prev = nullptr;  // in the size class's partial list
  Slab* next = nullptr;
  Slab* allPrev = nullptr;  // in the size class's list of all slabs
  Slab* allNext = nullptr;
  void* freeList = nullptr;  // freed blocks, each holding the next one
  char* bump = nullptr;      // first block never handed out
  char* end = nullptr;
  size_t blockBytes = 0;
  size_t live = 0;
  bool inPartial = false;

  static constexpr size_t kHeadBytes = 128;

  explicit Slab(size_t block) noexcept
      : bump(reinterpret_cast<char*>(this) + kHeadBytes),
        end(reinterpret_cast<char*>(this) + kSlabBytes),
        blockBytes(block) {}
  bool Full() const noexcept {
    return freeList == nullptr && static_cast<size_t>(end - bump) < blockBytes;
  }
};

namespace {

template <class Node, Node* Node::*Prev, Node* Node::*Next>
struct IntrusiveList {
  static void Push(Node*& head, Node* node) noexcept {
    node->*Prev = nullptr;
    node->*Next = head;
    if (head) head->*Prev = node;
    head = node;
  }
  static void Unlink(Node*& head, Node* node) noexcept {
    if (node->*Prev) (node->*Prev)->*Next = node->*Next;
    if (node->*Next) (node->*Next)->*Prev = node->*Prev;
    if (head == node) head = node->*Next;
    node->*Prev = nullptr;
    node->*Next = nullptr;
  }
};

size_t ClassIndex(size_t bytes) noexcept {
  return bytes == 0 ? 0 : (bytes - 1) / SlabHeap::kGranule;
}

// kSlabBytes of fresh memory aligned to kSlabBytes: twice the size is mapped and the aligned
// middle kept, as mmap itself only aligns to pages.
void* MapAlignedSlab() {
  const size_t span = 2 * SlabHeap::kSlabBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + SlabHeap::kSlabBytes - 1) & ~(SlabHeap::kSlabBytes - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t tail = aligned + SlabHeap::kSlabBytes;
  if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
  return reinterpret_cast<void*>(aligned);
}

// Gives a slab of a growing size class its pages (the slab works on either size): a huge
// page when one is at hand without the kernel compacting memory first (huge_page_advice.h);
// otherwise small pages, all in one call rather than a fault per 4 KB, and the huge page mark
// only afterwards, for khugepaged to merge them in the background. `populate`: the huge page
// is put in place now rather than at the first touch. `kept`: a slab from the pool, whose
// huge page the system may have taken back meanwhile. Returns whether it got a huge page.
bool BackWithPages(void* slab, bool kept, bool populate) {
  HugePageAdvice& advice = SystemHugePageAdvice();
  const bool huge = advice.HugePageNow();
  if (huge) {
    madvise(slab, SlabHeap::kSlabBytes, MADV_HUGEPAGE);
    if (!populate) return true;
  } else if (kept) {
    madvise(slab, SlabHeap::kSlabBytes, MADV_NOHUGEPAGE);
  }
#ifdef MADV_POPULATE_WRITE
  // Kernels before 5.14 refuse this; the first touch below then maps the first page.
  madvise(slab, SlabHeap::kSlabBytes, MADV_POPULATE_WRITE);
#endif
  *static_cast<volatile char*>(slab) = 0;
  if (!huge && advice.Available()) madvise(slab, SlabHeap::kSlabBytes, MADV_HUGEPAGE);
  return huge;
}

// A fresh slab with all its pages, for the filler; `merge` when they are small ones but huge
// pages exist.
void* PrepareSlab(bool& merge) {
  void* slab = MapAlignedSlab();
  merge = !BackWithPages(slab, false, true) && SystemHugePageAdvice().Available();
  return slab;
}

void ReleaseSlab(void* slab) noexcept {
  munmap(slab, SlabHeap::kSlabBytes);
}

// Linux 6.1's MADV_COLLAPSE: merges the small pages of a range into huge pages now, with
// what memory compaction that takes. Older kernels refuse it; an unmapped range fails.
constexpr int kMadviseCollapse = 25;

void MergeSlab(void* slab) noexcept {
  madvise(slab, SlabHeap::kSlabBytes, kMadviseCollapse);
}

}  // namespace

using PartialList = IntrusiveList<SlabHeap::Slab, &SlabHeap::Slab::prev, &SlabHeap::Slab::next>;
using AllList = IntrusiveList<SlabHeap::Slab, &SlabHeap::Slab::allPrev, &SlabHeap::Slab::allNext>;

void SlabHeap::SpinLock::lock() noexcept {
  for (int spins = 0; locked_.exchange(true, std::memory_order_acquire); ++spins) {
    // Holders only run a few instructions, except when they map a slab: then give way.
    if (spins >= 64) std::this_thread::yield();
  }
}

SlabHeap::SlabHeap() : filler_(&PrepareSlab, &ReleaseSlab, &MergeSlab) {}

SlabHeap::~SlabHeap() {
  for (SizeClass& c : classes_) {
    while (c.all) {
      Slab* s = c.all;
      AllList::Unlink(c.all, s);
      munmap(s, kSlabBytes);
    }
  }
  for (size_t i = 0; i < pooled_; ++i) munmap(pool_[i], kSlabBytes);
}

SlabHeap::Slab* SlabHeap::TakeSlab(size_t blockBytes, bool hugePages) {
  void* memory = nullptr;
  {
    std::lock_guard<SpinLock> guard(poolLock_);
    if (pooled_ > 0) memory = pool_[--pooled_];
  }
  const bool kept = memory != nullptr;
  if (!kept) {
    // A growing size class takes a slab the filler made ready, else maps one right here.
    memory = hugePages ? filler_.Take() : nullptr;
    const bool ready = memory != nullptr;
    if (!ready) memory = MapAlignedSlab();
    mapped_.fetch_add(1, std::memory_order_relaxed);
    if (ready) return new (memory) Slab(blockBytes);
  }
  if (hugePages && !BackWithPages(memory, kept, false) && SystemHugePageAdvice().Available())
    filler_.MergeLater(memory);
  return new (memory) Slab(blockBytes);
}

void SlabHeap::GiveBackSlab(Slab* slab) noexcept {
  void* memory = slab;
  {
    std::lock_guard<SpinLock> guard(poolLock_);
    if (pooled_ < kPoolSlabs) {
      pool_[pooled_++] = memory;
      memory = nullptr;
    }
  }
  if (memory) {
    munmap(memory, kSlabBytes);
    mapped_.fetch_sub(1, std::memory_order_relaxed);
  } else {
    // The system may take the pages back whenever it needs them; until then a reuse costs
    // neither page faults nor zeroing. The slab's head is written anew on reuse.
    madvise(slab, kSlabBytes, MADV_FREE);
  }
}

void* SlabHeap::Allocate(size_t bytes) {
  if (bytes > kMaxBlock) return ::operator new(bytes);
  const size_t index = ClassIndex(bytes);
  SizeClass& c = classes_[index];
  std::lock_guard<SpinLock> guard(c.lock);
  Slab* s = c.partial;
  if (!s) {
    if (c.spare) {
      s = c.spare;
      c.spare = nullptr;
    } else {
      // The first slab of a size stays on small pages: small programs stay small.
      s = TakeSlab((index + 1) * kGranule, c.slabs > 0);
      AllList::Push(c.all, s);
      ++c.slabs;
    }
    PartialList::Push(c.partial, s);
    s->inPartial = true;
  }
  void* block;
  if (s->freeList) {
    block = s->freeList;
    s->freeList = *static_cast<void**>(block);
  } else {
    block = s->bump;
    s->bump += s->blockBytes;
  }
  ++s->live;
  if (s->Full()) {
    PartialList::Unlink(c.partial, s);
    s->inPartial = false;
  }
  return block;
}

void SlabHeap::Deallocate(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (bytes > kMaxBlock) return ::operator delete(block);
  SizeClass& c = classes_[ClassIndex(bytes)];
  auto* s = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(kSlabBytes - 1));
  Slab* emptied = nullptr;
  {
    std::lock_guard<SpinLock> guard(c.lock);
    *static_cast<void**>(block) = s->freeList;
    s->freeList = block;
    if (--s->live == 0) {
      if (s->inPartial) PartialList::Unlink(c.partial, s);
      AllList::Unlink(c.all, s);
      if (!c.spare) {
        const size_t blockBytes = s->blockBytes;
        c.spare = new (s) Slab(blockBytes);  // emptied: starts over at its first block
        AllList::Push(c.all, c.spare);
      } else {
        --c.slabs;
        emptied = s;
      }
    } else if (!s->inPartial) {
      PartialList::Push(c.partial, s);
      s->inPartial = true;
    }
  }
  if (emptied) GiveBackSlab(emptied);
}

size_t SlabHeap::SlabCount() const noexcept {
  return mapped_.load(std::memory_order_relaxed);
}

SlabHeap& RecordHeap() {
  // Never destroyed: records may still be released while static objects are torn down.
  static SlabHeap* heap = new SlabHeap;
  return *heap;
}

bool RecordHeapInUse() noexcept {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

}  // namespace bontaro
