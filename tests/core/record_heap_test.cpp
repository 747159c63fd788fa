// The slab heap: blocks that do not overlap, reuse of freed blocks and of emptied slabs,
// large blocks, and use from several threads at once.
#include "bontaro/core/record_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/scratch_allocator.h"

namespace bontaro::testing {
namespace {

struct Block {
  unsigned char* p;
  size_t bytes;
  unsigned char mark;
};

// Allocates `count` blocks of the sizes in turn, each filled with its own mark.
std::vector<Block> FillBlocks(SlabHeap& heap, const std::vector<size_t>& sizes, size_t count) {
  std::vector<Block> blocks;
  for (size_t i = 0; i < count; ++i) {
    const size_t bytes = sizes[i % sizes.size()];
    auto* p = static_cast<unsigned char*>(heap.Allocate(bytes));
    const auto mark = static_cast<unsigned char>(i * 31 + 7);
    std::memset(p, mark, bytes);
    blocks.push_back({p, bytes, mark});
  }
  return blocks;
}

bool Intact(const Block& b) {
  for (size_t i = 0; i < b.bytes; ++i) {
    if (b.p[i] != b.mark) return false;
  }
  return true;
}

TEST(SlabHeap, BlocksAreAlignedAndKeepTheirContents) {
  SlabHeap heap;
  // Sizes across classes, 0 bytes and blocks beyond the largest class (operator new).
  const std::vector<size_t> sizes = {0, 1, 16, 17, 40, 176, 336, 2048, 2049, 10000};
  auto blocks = FillBlocks(heap, sizes, 30000);
  for (const auto& b : blocks) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.p) % 16, 0u);
    ASSERT_TRUE(Intact(b)) << b.bytes << " bytes";
  }
  for (const auto& b : blocks) heap.Deallocate(b.p, b.bytes);
}

TEST(SlabHeap, FreedBlocksAndEmptiedSlabsAreReused) {
  SlabHeap heap;
  void* a = heap.Allocate(100);
  heap.Deallocate(a, 100);
  void* b = heap.Allocate(100);
  EXPECT_EQ(b, a);  // the same size class hands the block out again
  heap.Deallocate(b, 100);

  // Filling several slabs and emptying them, over and over, maps no more slabs than the
  // first round did.
  auto round = [&] {
    auto blocks = FillBlocks(heap, {64, 200}, 40000);
    for (const auto& b : blocks) ASSERT_TRUE(Intact(b));
    for (const auto& b : blocks) heap.Deallocate(b.p, b.bytes);
  };
  round();
  const size_t slabs = heap.SlabCount();
  EXPECT_GE(slabs, 3u);
  for (int i = 0; i < 3; ++i) round();
  EXPECT_EQ(heap.SlabCount(), slabs);
}

TEST(SlabHeap, ThreadsAllocateAndFreeTogether) {
  SlabHeap heap;
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        auto blocks = FillBlocks(heap, {48, 96, 48}, 2000 + static_cast<size_t>(t) * 100);
        for (const auto& b : blocks) failures[static_cast<size_t>(t)] += Intact(b) ? 0 : 1;
        for (const auto& b : blocks) heap.Deallocate(b.p, b.bytes);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;
}

TEST(RecordHeapAllocator, CarriesRecordsFieldListsAndContainers) {
  // Records made and dropped in numbers, with fields that keep their values.
  std::vector<std::shared_ptr<clsOfflineRecord>> records;
  for (int i = 0; i < 5000; ++i) {
    auto rec = clsOfflineRecord::CreateWithFields(1 + i % 12);
    rec->FieldAt(1)->varValue(Variant(std::string(30, static_cast<char>('a' + i % 26))));
    records.push_back(std::move(rec));
  }
  for (int i = 0; i < 5000; i += 2) records[static_cast<size_t>(i)].reset();
  for (int i = 1; i < 5000; i += 2) {
    const auto& rec = records[static_cast<size_t>(i)];
    ASSERT_EQ(rec->FieldCount(), 1 + i % 12);
    EXPECT_EQ(rec->FieldAt(1)->ValueRef().AsString(),
              std::string(30, static_cast<char>('a' + i % 26)));
  }
  std::vector<int, RecordHeapAllocator<int>> numbers;
  for (int i = 0; i < 100000; ++i) numbers.push_back(i);  // grows past the largest class
  EXPECT_EQ(numbers[99999], 99999);
}

TEST(ScratchAllocator, LargeArraysWorkAndAreKeptForReuse) {
  ReleaseKeptScratch();
  {
    ScratchVector<uint64_t> big(size_t{1} << 20, 5);  // 8 MB
    big.back() = 9;
    EXPECT_EQ(big.front() + big.back(), 14u);
  }
  if (!RecordHeapInUse()) GTEST_SKIP() << "arrays come from operator new in this build";
  const size_t kept = KeptScratchBytes();
  EXPECT_GE(kept, size_t{8} << 20);
  {
    // The next array of that size takes the kept mapping (its old contents may be gone).
    ScratchVector<uint64_t> again(size_t{1} << 20, 1);
    EXPECT_EQ(KeptScratchBytes(), 0u);
    EXPECT_EQ(again[12345], 1u);
  }
  EXPECT_EQ(KeptScratchBytes(), kept);
  ReleaseKeptScratch();
  EXPECT_EQ(KeptScratchBytes(), 0u);
}

}  // namespace
}  // namespace bontaro::testing
