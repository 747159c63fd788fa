// When the record heap takes huge pages: the system's THP settings, the zones' reserves and
// free blocks as the kernel shows them, and handing out huge pages against counted blocks.
#include "bontaro/core/huge_page_advice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bontaro::testing {
namespace {

constexpr size_t k2MB = size_t{2} << 20;

TEST(HugePageFaults, FollowTheSelectedSettings) {
  struct Case {
    const char* enabled;
    const char* defrag;
    const char* pmdSize;
    HugePageFaults expected;
  };
  const Case cases[] = {
      {"always [madvise] never\n", "always defer defer+madvise [madvise] never\n", "2097152\n",
       HugePageFaults::kMayStall},
      {"[always] madvise never\n", "[always] defer defer+madvise madvise never\n", "2097152\n",
       HugePageFaults::kMayStall},
      {"always [madvise] never\n", "always defer [defer+madvise] madvise never\n", "2097152\n",
       HugePageFaults::kMayStall},
      {"always [madvise] never\n", "always [defer] defer+madvise madvise never\n", "2097152\n",
       HugePageFaults::kNeverStall},
      {"always [madvise] never\n", "always defer defer+madvise madvise [never]\n", "2097152\n",
       HugePageFaults::kNeverStall},
      {"always madvise [never]\n", "always [defer] defer+madvise madvise never\n", "2097152\n",
       HugePageFaults::kUnavailable},
      // Huge pages of another size (64 KB base pages: 512 MB) are no use to 2 MB slabs.
      {"always [madvise] never\n", "[defer]\n", "536870912\n", HugePageFaults::kUnavailable},
      // Unreadable files: no THP at all; an unknown defrag setting may stall; an unknown
      // huge page size is taken to be the usual one.
      {"", "[defer]", "2097152", HugePageFaults::kUnavailable},
      {"[madvise]", "", "2097152", HugePageFaults::kMayStall},
      {"[madvise]", "[defer]", "", HugePageFaults::kNeverStall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enabled) + " | " + c.defrag + " | " + c.pmdSize);
    EXPECT_EQ(HugePageFaultsFrom(c.enabled, c.defrag, c.pmdSize, k2MB), c.expected);
  }
}

// /proc/zoneinfo as the kernel writes it, shortened to the lines of two zones that matter.
const char kZoneinfo[] =
    "Node 0, zone      DMA\n"
    "  per-node stats\n"
    "      nr_inactive_anon 1163\n"
    "  pages free     3840\n"
    "        boost    0\n"
    "        min      10\n"
    "        low      13\n"
    "        high     16\n"
    "        spanned  4095\n"
    "        protection: (0, 3018, 24087, 24087, 24087)\n"
    "      nr_free_pages 3840\n"
    "Node 0, zone    DMA32\n"
    "  pages free     195247\n"
    "        boost    0\n"
    "        min      2116\n"
    "        low      2888\n"
    "        high     3660\n"
    "        protection: (0, 0, 21068, 21068, 21068)\n"
    "  pagesets\n"
    "    cpu: 0\n"
    "              count: 0\n"
    "              high:  0\n"
    "Node 0, zone   Normal\n"
    "  pages free     289344\n"
    "        min      16817\n"
    "        low      22210\n"
    "        high     27603\n"
    "        protection: (0, 0, 0, 0, 0)\n";

TEST(ZoneReserves, AreLowWatermarkWithMostBoostAndProtection) {
  const auto reserves = ZoneReservesFrom(kZoneinfo, 15000);
  ASSERT_EQ(reserves.size(), 3u);
  EXPECT_EQ(reserves[0].zone, "0 DMA");
  EXPECT_EQ(reserves[0].pages, 13u + 16u * 3 / 2 + 24087u);
  EXPECT_EQ(reserves[1].zone, "0 DMA32");
  EXPECT_EQ(reserves[1].pages, 2888u + 3660u * 3 / 2 + 21068u);  // the per-cpu "high:" skipped
  EXPECT_EQ(reserves[2].zone, "0 Normal");
  EXPECT_EQ(reserves[2].pages, 22210u + 27603u * 3 / 2);
  // Without watermark boosting, the low watermark and the protection.
  EXPECT_EQ(ZoneReservesFrom(kZoneinfo, 0)[2].pages, 22210u);
  EXPECT_TRUE(ZoneReservesFrom("", 15000).empty());
}

TEST(FreeBlocks, CountWhatAFaultMayTakeAboveEachZonesReserve) {
  // Orders 0 to 10 (1 page to 1024 pages); huge pages are order 9 (512 pages of 4 KB).
  const char buddyinfo[] =
      "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      "
      "1      3 \n"
      "Node 0, zone    DMA32      1      2      2      1      3      2      2      1      1      "
      "3    752 \n"
      "Node 0, zone   Normal   1656  75963  59281  20580   5812   1656    450    125     20     "
      "22    118 \n";
  // DMA is left out; an order-10 block counts as two; without reserves every block counts.
  EXPECT_EQ(FreeBlocksFrom(buddyinfo, 9, {}), (3u + 2 * 752) + (22u + 2 * 118));
  // Bigger huge pages (order 10) only count whole blocks of their size.
  EXPECT_EQ(FreeBlocksFrom(buddyinfo, 10, {}), 752u + 118u);

  // DMA32 has 772,229 free pages; keeping 771,600 back leaves room for one block of 512.
  // Normal has 883,346, far more than its reserve: all its 258 blocks count.
  const std::vector<ZoneReserve> reserves = {{"0 DMA32", 771600}, {"0 Normal", 100000}};
  EXPECT_EQ(FreeBlocksFrom(buddyinfo, 9, reserves), 1u + 258u);
  // A zone below its reserve gives none.
  EXPECT_EQ(FreeBlocksFrom(buddyinfo, 9, {{"0 DMA32", 772229}, {"0 Normal", 2000000}}), 0u);
  EXPECT_EQ(FreeBlocksFrom("", 9, {}), 0u);
}

TEST(HugePageAdvice, HandsOutHugePagesOnlyAgainstCountedFreeBlocks) {
  std::vector<size_t> counts = {3, 0, 0, 1};  // what the kernel shows at each count
  size_t counted = 0;
  HugePageAdvice advice(HugePageFaults::kMayStall, [&] { return counts.at(counted++); });
  std::vector<bool> answers;
  for (int i = 0; i < 6; ++i) answers.push_back(advice.HugePageNow());
  // Three blocks give three huge pages without counting again; then one count per slab
  // until a block is free again.
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true, false, false, true}));
  EXPECT_EQ(counted, 4u);
  EXPECT_TRUE(advice.Available());
}

TEST(HugePageAdvice, NeedsNoCountWhereFaultsNeverStallOrTheresNoHugePage) {
  size_t counted = 0;
  HugePageAdvice never(HugePageFaults::kNeverStall, [&] { return ++counted, size_t{0}; });
  HugePageAdvice none(HugePageFaults::kUnavailable, [&] { return ++counted, size_t{5}; });
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(never.HugePageNow());
    EXPECT_FALSE(none.HugePageNow());
  }
  EXPECT_EQ(counted, 0u);
  EXPECT_TRUE(never.Available());
  EXPECT_FALSE(none.Available());
}

}  // namespace
}  // namespace bontaro::testing
