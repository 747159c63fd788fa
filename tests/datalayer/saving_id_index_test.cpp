// SaveIdIndex: positions by id, in the array for ids near each other and in the map for
// the others, alike for finding, refusing a second position and forgetting.
#include "bontaro/datalayer/saving_id_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace bontaro::testing {
namespace {

constexpr size_t kNone = SaveIdIndex::kNone;

TEST(SaveIdIndexTest, FindsRefusesAndForgetsIdsInAndOutsideTheRange) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* name;
    int64_t low, high;
    std::vector<int64_t> ids;
    int64_t absent;  // an id never added
  };
  const Case cases[] = {
      {"dense", 100, 109, {100, 105, 109, 101}, 102},
      {"ids beyond the range", 100, 109, {99, 110, -5, 100, kMin, kMax}, 111},
      {"range too wide for the array", 0, 1'000'000'000, {0, 1'000'000'000, 17}, 18},
      {"whole number range", kMin, kMax, {kMin, kMax, 0}, 1},
      {"empty range", 1, 0, {1, 0, 42}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveIdIndex index;
    index.Reset(c.low, c.high, c.ids.size());
    for (size_t i = 0; i < c.ids.size(); ++i) {
      EXPECT_EQ(index.Find(c.ids[i]), kNone);
      EXPECT_TRUE(index.Add(c.ids[i], i * 10));
    }
    for (size_t i = 0; i < c.ids.size(); ++i) {
      EXPECT_EQ(index.Find(c.ids[i]), i * 10);
      EXPECT_FALSE(index.Add(c.ids[i], 7));  // the first position stays
      EXPECT_EQ(index.Find(c.ids[i]), i * 10);
    }
    EXPECT_EQ(index.Find(c.absent), kNone);
    index.Erase(c.ids[1]);
    EXPECT_EQ(index.Find(c.ids[1]), kNone);
    EXPECT_EQ(index.Find(c.ids[0]), 0u);
    EXPECT_TRUE(index.Add(c.ids[1], 3));
    EXPECT_EQ(index.Find(c.ids[1]), 3u);
    // A new start holds nothing of the old.
    index.Reset(c.low, c.high, 1);
    for (int64_t id : c.ids) EXPECT_EQ(index.Find(id), kNone);
  }
}

}  // namespace
}  // namespace bontaro::testing
