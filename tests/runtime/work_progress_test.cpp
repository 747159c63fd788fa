// WorkProgress: the reports a piece of work gives this thread's observer.
#include "bontaro/runtime/work_progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace bontaro {
namespace {

using Reports = std::vector<std::pair<int64_t, int64_t>>;  // done, total

// The reports of `work` on a WorkProgress "w" of `total` units.
Reports Observed(int64_t total, const std::function<void(WorkProgress&)>& work) {
  Reports reports;
  // Installed before the WorkProgress exists, because its constructor already reports the start as
  // 0 of the total.
  SetProgressObserver([&](std::string_view what, int64_t done, int64_t all) {
    EXPECT_EQ(what, "w");
    reports.emplace_back(done, all);
  });
  {
    WorkProgress progress("w", total);
    // If the work does not call Finish, the end is reported when progress is destroyed, so the
    // observer has to stay installed until this block is left.
    work(progress);
  }
  // The observer refers to the local reports and must be gone before they are.
  SetProgressObserver({});
  return reports;
}

TEST(WorkProgress, ReportsEachHundredthAndTheEnd) {
  const Reports reports = Observed(1000, [](WorkProgress& p) {
    // One hundredth of 1000 is 10 units, so Step(10) reports and Step(11) does not. Step(0) adds
    // nothing to the start report.
    for (int64_t i = 0; i < 1000; ++i) p.Step(i);
    p.Finish();
  });
  ASSERT_EQ(reports.size(), 101u);  // 0, 10, ..., 990, then the end
  // The bound leaves out the last report, which is checked separately below.
  for (size_t i = 0; i + 1 < reports.size(); ++i)
    EXPECT_EQ(reports[i], std::make_pair(static_cast<int64_t>(i) * 10, int64_t{1000}));
  EXPECT_EQ(reports.back(), std::make_pair(int64_t{1000}, int64_t{1000}));
}

TEST(WorkProgress, EdgesOfTheCounts) {
  struct Case {
    const char* name;
    int64_t total;
    std::function<void(WorkProgress&)> work;
    Reports expected;
  };
  // Each list begins with the start report. Step(5000) of 100 is held at 99, and Step(6000) adds
  // nothing because 99 is already reported. An unknown total shows as -1 until the end, where done
  // and total are equal.
  const std::vector<Case> cases = {
      {"stopped early: the end is the last count reported",
       100,
       [](WorkProgress& p) {
         for (int64_t i = 0; i < 5; ++i) p.Step(i);
       },
       {{0, 100}, {1, 100}, {2, 100}, {3, 100}, {4, 100}, {4, 4}}},
      {"counts beyond the total wait for the end",
       100,
       [](WorkProgress& p) {
         p.Step(5000);
         p.Step(6000);
         p.Finish();
       },
       {{0, 100}, {99, 100}, {100, 100}}},
      {"nothing to do: only the end", 0, [](WorkProgress& p) { p.Finish(); }, {{0, 0}}},
      {"unknown total: every 4096 units, the end at the count given",
       WorkProgress::kUnknownTotal,
       [](WorkProgress& p) {
         for (int64_t i = 1; i <= 9000; ++i) p.Step(i);
         p.Finish(9000);
       },
       {{0, -1}, {4096, -1}, {8192, -1}, {9000, 9000}}},
      {"a second Finish is ignored",
       10,
       [](WorkProgress& p) {
         p.Finish(4);
         p.Finish();
       },
       {{0, 10}, {4, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Observed(c.total, c.work), c.expected);
  }
}

TEST(WorkProgress, WithoutAnObserverNothingIsToldAndTheOldOneComesBack) {
  int calls = 0;
  ProgressObserver counting = [&](std::string_view, int64_t, int64_t) { ++calls; };
  // Setting an observer returns the previous one; an empty result shows that no earlier test left
  // one behind.
  EXPECT_FALSE(SetProgressObserver(counting));
  ProgressObserver previous = SetProgressObserver({});
  {
    WorkProgress progress("w", 10);
    progress.Step(5);
    progress.Finish();
  }
  EXPECT_EQ(calls, 0);
  // The observer handed back is the counting one, so it can be installed again.
  ASSERT_TRUE(previous);
  SetProgressObserver(previous);
  { WorkProgress progress("w", 10); }
  EXPECT_EQ(calls, 2);  // start and end
  // The counting observer refers to the local calls, so it is removed before the test ends.
  SetProgressObserver({});
}

}  // namespace
}  // namespace bontaro
