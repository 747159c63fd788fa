// The slab filler: slabs made ready in the background are handed out once each, a Take with
// none ready does not wait, whatever is left is released with the filler, and taken slabs on
// small pages are merged.
#include "bontaro/core/slab_filler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace bontaro::testing {
namespace {

std::atomic<size_t> prepared{0};
std::atomic<size_t> released{0};
std::atomic<bool> outOfMemory{false};
std::atomic<bool> smallPages{false};
std::atomic<size_t> merged{0};

void* Prepare(bool& merge) {
  if (outOfMemory) throw std::bad_alloc();
  ++prepared;
  merge = smallPages;
  return new char[64]();
}

void Merge(void* slab) noexcept {
  ++merged;
  static_cast<char*>(slab)[0] = 1;  // the sanitizer catches a slab already freed
}

void Release(void* slab) noexcept {
  ++released;
  delete[] static_cast<char*>(slab);
}

// Waits until `counter` reaches `count` (fails after a minute).
void Await(const std::atomic<size_t>& counter, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (counter < count) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << counter << " of " << count;
    std::this_thread::yield();
  }
}

void AwaitPrepared(size_t count) {
  Await(prepared, count);
}

TEST(SlabFiller, HandsOutEachReadySlabOnceAndReleasesTheRest) {
  prepared = released = merged = 0;
  smallPages = false;
  size_t taken = 0;
  {
    SlabFiller filler(&Prepare, &Release, &Merge);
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
  EXPECT_EQ(merged, 0u);  // all on huge pages
}

TEST(SlabFiller, MergesTakenSlabsOnSmallPagesWhenIdle) {
  prepared = released = merged = 0;
  smallPages = true;
  std::vector<char*> slabs;
  {
    SlabFiller filler(&Prepare, &Release, &Merge);
    EXPECT_EQ(filler.Take(), nullptr);
    // Slabs the heap mapped itself, and slabs the filler made ready on small pages.
    for (int i = 0; i < 3; ++i) {
      slabs.push_back(new char[64]());
      filler.MergeLater(slabs.back());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (slabs.size() < 6) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      if (void* slab = filler.Take()) slabs.push_back(static_cast<char*>(slab));
    }
    Await(merged, 6);
  }
  for (char* slab : slabs) EXPECT_EQ(slab[0], 1);  // each one merged
  EXPECT_EQ(merged, 6u);                           // the ready slabs nobody took are not merged
  for (char* slab : slabs) delete[] slab;
  smallPages = false;
}

TEST(SlabFiller, OutOfMemoryLeavesTheTakerMappingItsOwn) {
  prepared = released = 0;
  outOfMemory = true;
  SlabFiller filler(&Prepare, &Release, &Merge);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(filler.Take(), nullptr);
  outOfMemory = false;
  void* slab = filler.Take();  // asks again: the filler gets going once memory is back
  AwaitPrepared(1);
  if (slab) Release(slab);
}

// A child forked while the filler's thread runs has no such thread: ending a filler there
// must neither join nor wait for the parent's lock, and still releases the ready slabs.
TEST(SlabFiller, AForkedChildEndsItsCopyWithoutTheThread) {
  prepared = released = merged = 0;
  smallPages = false;
  auto* filler = new SlabFiller(&Prepare, &Release, &Merge);
  filler->Take();
  AwaitPrepared(SlabFiller::kAhead);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const size_t before = released;
    delete filler;
    _exit(released == before + SlabFiller::kAhead ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  delete filler;
}

}  // namespace
}  // namespace bontaro::testing
