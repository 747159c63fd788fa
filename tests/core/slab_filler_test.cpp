// The slab filler: slabs made ready in the background are handed out once each, a Take with
// none ready does not wait, and whatever is left is released with the filler.
#include "bontaro/core/slab_filler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <set>
#include <thread>

namespace bontaro::testing {
namespace {

std::atomic<size_t> prepared{0};
std::atomic<size_t> released{0};
std::atomic<bool> outOfMemory{false};

void* Prepare() {
  if (outOfMemory) throw std::bad_alloc();
  ++prepared;
  return new char[64];
}

void Release(void* slab) noexcept {
  ++released;
  delete[] static_cast<char*>(slab);
}

// Waits until the filler has prepared `count` slabs in all (fails after a minute).
void AwaitPrepared(size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (prepared < count) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << prepared << " of " << count;
    std::this_thread::yield();
  }
}

TEST(SlabFiller, HandsOutEachReadySlabOnceAndReleasesTheRest) {
  prepared = released = 0;
  size_t taken = 0;
  {
    SlabFiller filler(&Prepare, &Release);
    // Nothing is ready before the first Take, which starts the thread and does not wait.
    EXPECT_EQ(filler.Take(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::set<void*> slabs;
    while (slabs.size() < 2 * SlabFiller::kAhead) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << slabs.size() << " slabs taken";
      if (void* slab = filler.Take()) {
        EXPECT_TRUE(slabs.insert(slab).second) << "handed out twice";
      } else {
        std::this_thread::yield();
      }
    }
    taken = slabs.size();
    for (void* slab : slabs) delete[] static_cast<char*>(slab);
    AwaitPrepared(taken + 1);  // taking slabs asks for new ones
  }
  // Every prepared slab was taken or released once; the sanitizer catches a leak or a double.
  EXPECT_EQ(released + taken, prepared.load());
}

TEST(SlabFiller, OutOfMemoryLeavesTheTakerMappingItsOwn) {
  prepared = released = 0;
  outOfMemory = true;
  SlabFiller filler(&Prepare, &Release);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(filler.Take(), nullptr);
  outOfMemory = false;
  void* slab = filler.Take();  // asks again: the filler gets going once memory is back
  AwaitPrepared(1);
  if (slab) Release(slab);
}

}  // namespace
}  // namespace bontaro::testing
