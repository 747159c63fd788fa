// Reused mappings for large temporary arrays.
#include "bontaro/core/scratch_allocator.h"

#include <sys/mman.h>

#include <mutex>

#include "bontaro/core/record_heap.h"

namespace bontaro {
namespace {

constexpr size_t kMappedFrom = size_t{4} << 20;
constexpr size_t kKeptBytes = size_t{256} << 20;
constexpr size_t kKeptMappings = 32;
constexpr size_t kPage = 4096;
// Each mapping starts with its size; the array follows at this offset.
constexpr size_t kHead = 64;

struct Kept {
  void* mapping;
  size_t bytes;
};

struct KeptMappings {
  std::mutex lock;
  Kept items[kKeptMappings] = {};
  size_t count = 0;
  size_t bytes = 0;
};

KeptMappings& Keep() {
  static KeptMappings* keep = new KeptMappings;  // never destroyed: arrays may outlive statics
  return *keep;
}

bool Mapped(size_t bytes) noexcept {
  return bytes >= kMappedFrom && RecordHeapInUse();
}

size_t MappingBytes(size_t bytes) noexcept {
  return (bytes + kHead + kPage - 1) / kPage * kPage;
}

// A kept mapping of at least `bytes` and at most twice that, the smallest such, with its
// size in `size`; or null.
void* TakeKept(size_t bytes, size_t& size) {
  KeptMappings& keep = Keep();
  std::lock_guard<std::mutex> guard(keep.lock);
  size_t best = keep.count;
  for (size_t i = 0; i < keep.count; ++i) {
    const size_t have = keep.items[i].bytes;
    if (have >= bytes && have / 2 <= bytes &&
        (best == keep.count || have < keep.items[best].bytes)) {
      best = i;
    }
  }
  if (best == keep.count) return nullptr;
  void* mapping = keep.items[best].mapping;
  size = keep.items[best].bytes;
  keep.bytes -= size;
  keep.items[best] = keep.items[--keep.count];
  return mapping;
}

}  // namespace

void* AllocateScratch(size_t bytes) {
  if (!Mapped(bytes)) return ::operator new(bytes);
  const size_t needed = MappingBytes(bytes);
  size_t size = needed;
  void* mapping = TakeKept(needed, size);
  if (!mapping) {
    mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
  }
  // Written on every use: the system may have taken back a kept mapping's head page.
  *static_cast<size_t*>(mapping) = size;
  return static_cast<char*>(mapping) + kHead;
}

void FreeScratch(void* block, size_t bytes) noexcept {
  if (!block) return;
  if (!Mapped(bytes)) return ::operator delete(block);
  void* mapping = static_cast<char*>(block) - kHead;
  const size_t size = *static_cast<size_t*>(mapping);
  KeptMappings& keep = Keep();
  {
    std::lock_guard<std::mutex> guard(keep.lock);
    if (keep.count < kKeptMappings && keep.bytes + size <= kKeptBytes) {
      // Lazily handed back: until the system needs the pages, reusing them costs nothing.
      madvise(mapping, size, MADV_FREE);
      keep.items[keep.count++] = {mapping, size};
      keep.bytes += size;
      return;
    }
  }
  munmap(mapping, size);
}

void ReleaseKeptScratch() noexcept {
  KeptMappings& keep = Keep();
  std::lock_guard<std::mutex> guard(keep.lock);
  for (size_t i = 0; i < keep.count; ++i) munmap(keep.items[i].mapping, keep.items[i].bytes);
  keep.count = 0;
  keep.bytes = 0;
}

size_t KeptScratchBytes() noexcept {
  KeptMappings& keep = Keep();
  std::lock_guard<std::mutex> guard(keep.lock);
  return keep.bytes;
}

}  // namespace bontaro
