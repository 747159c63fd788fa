// Timers on a fake clock: due times, one tick per DoEvents, stopping inside a tick, and ticks
// that throw.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/ui/event_loop.h"

namespace bontaro::ui {
namespace {

using std::chrono::milliseconds;

// Drives the event loop's timers on a clock that moves only when a test advances it. SetUp
// installs a clock function that reads now_; tests start timers through Start, move time with
// Advance and call DoEvents to let due ticks run. Start notes the ids so that TearDown can stop
// timers that would otherwise fire in later tests on the same thread. The last test leaves the
// fixture out and uses the real clock.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppendError("");
    SetClock([this] { return now_; });
  }
  void TearDown() override {
    for (int64_t id : started_) StopTimer(id);
    // The installed clock captures `this`; left in place, ClockNow would read a destroyed fixture.
    SetClock({});
    AppendError("");
  }
  int64_t Start(int64_t intervalMs, std::function<void()> tick) {
    const int64_t id = StartTimer(intervalMs, std::move(tick));
    started_.push_back(id);
    return id;
  }
  void Advance(int64_t ms) { now_ += milliseconds(ms); }

  std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
  std::vector<int64_t> started_;
};

TEST_F(TimerTest, ClockIsReplaceableAndRestorable) {
  EXPECT_EQ(ClockNow(), now_);
  Advance(5);
  EXPECT_EQ(ClockNow(), now_);
  SetClock({});
  // Sampled before ClockNow is called: a steady clock never goes back, so the restored real clock
  // must read the same or later.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_GE(ClockNow(), before);
}

TEST_F(TimerTest, FiresOnlyWhenDueAndOncePerDoEvents) {
  int ticks = 0;
  const int64_t id = Start(60000, [&] { ++ticks; });
  EXPECT_GT(id, 0);
  DoEvents();
  Advance(59999);
  DoEvents();
  EXPECT_EQ(ticks, 0);
  Advance(1);
  DoEvents();
  EXPECT_EQ(ticks, 1);
  DoEvents();  // same time: not due again
  EXPECT_EQ(ticks, 1);
  Advance(5 * 60000);  // several intervals passed: still one tick per DoEvents
  DoEvents();
  EXPECT_EQ(ticks, 2);
  // The next due time counts from the last tick.
  Advance(59999);
  // The second tick ran at 360000 ms, so the next is due at 420000. Moving the old due time on by
  // single intervals would already give a tick here, at 419999.
  DoEvents();
  EXPECT_EQ(ticks, 2);
  Advance(1);
  DoEvents();
  EXPECT_EQ(ticks, 3);
}

TEST_F(TimerTest, TimersHaveDistinctIdsAndRunIndependently) {
  std::vector<char> order;
  const int64_t a = Start(100, [&] { order.push_back('a'); });
  const int64_t b = Start(250, [&] { order.push_back('b'); });
  EXPECT_NE(a, b);
  for (int i = 0; i < 5; ++i) {
    Advance(100);
    DoEvents();
  }
  // `b` is due at 250 but first seen at 300, after `a`; its next due time is 550, beyond the last
  // pass at 500.
  EXPECT_EQ(order, (std::vector<char>{'a', 'a', 'a', 'b', 'a', 'a'}));
}

TEST_F(TimerTest, StopTimerInsideItsOwnTickEndsIt) {
  int ticks = 0;
  int64_t id = 0;
  // The tick captures `id` by reference because Start returns the value only after the lambda is
  // built.
  id = Start(10, [&] {
    ++ticks;
    StopTimer(id);
  });
  Advance(10);
  DoEvents();
  EXPECT_FALSE(TimerActive(id));
  Advance(10);
  DoEvents();
  EXPECT_EQ(ticks, 1);
}

TEST_F(TimerTest, StopTimerInsideATickStopsALaterTimerOfTheSamePass) {
  int secondTicks = 0;
  int64_t second = 0;
  // Both timers are due in the same pass, so the loop has to notice that `second` was stopped
  // after the pass began.
  Start(10, [&] { StopTimer(second); });
  second = Start(10, [&] { ++secondTicks; });
  Advance(10);
  DoEvents();
  EXPECT_EQ(secondTicks, 0);
  EXPECT_FALSE(TimerActive(second));
  StopTimer(12345678);  // unknown ids are ignored
}

TEST_F(TimerTest, ThrowingTickIsReportedAndTheLoopGoesOn) {
  int throwing = 0, other = 0;
  const int64_t bad = Start(10, [&] {
    ++throwing;
    RaiseRuntimeError(11);
  });
  // Started between the two throwing timers, so its tick shows that the pass survives the first
  // exception.
  Start(10, [&] { ++other; });
  Start(10, [] { throw 42; });
  Advance(10);
  ASSERT_NO_THROW(DoEvents());
  EXPECT_EQ(other, 1);
  EXPECT_EQ(ErrorList(),
            "\r\n1) DoEvents: Division by zero\r\n2) DoEvents: unknown error in a timer tick");
  // The failing timer stays active and fires again when due.
  EXPECT_TRUE(TimerActive(bad));
  Advance(10);
  DoEvents();
  EXPECT_EQ(throwing, 2);
  EXPECT_EQ(other, 2);
  // Two passes with two failing ticks each make four numbered entries.
  EXPECT_EQ(State().errorCounter, 4);
}

TEST_F(TimerTest, TimerStartedInATickWaitsForTheNextPass) {
  int inner = 0;
  bool started = false;
  Start(0, [&] {
    if (started) return;
    started = true;
    Start(0, [&] { ++inner; });
  });
  DoEvents();
  EXPECT_EQ(inner, 0);
  DoEvents();
  EXPECT_EQ(inner, 1);
}

TEST_F(TimerTest, NestedDoEventsDoesNotReenterARunningTick) {
  int depth = 0, maxDepth = 0, ticks = 0;
  // With interval 0 the timer is due again during its own tick, so without a guard the inner
  // DoEvents would recurse endlessly.
  Start(0, [&] {
    ++ticks;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    DoEvents();  // a long operation letting messages through
    --depth;
  });
  DoEvents();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(maxDepth, 1);
}

TEST(TimerThreads, TimersBelongToTheirThread) {
  int ticks = 0;
  SetClock({});
  const int64_t id = StartTimer(0, [&] { ++ticks; });
  std::thread other([] { DoEvents(); });
  // Joining first means `ticks` is read with no other thread running.
  other.join();
  EXPECT_EQ(ticks, 0);
  DoEvents();
  EXPECT_EQ(ticks, 1);
  StopTimer(id);
}

}  // namespace
}  // namespace bontaro::ui
