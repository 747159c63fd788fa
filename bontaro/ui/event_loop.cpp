// Per-thread timers driven by DoEvents, on a clock that tests can replace.
#include "bontaro/ui/event_loop.h"

#include <map>
#include <memory>
#include <vector>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/ui/window_backend.h"

namespace bontaro {
namespace ui {
namespace {

struct Timer {
  std::chrono::milliseconds interval;
  std::chrono::steady_clock::time_point last;  // start or last tick
  // Shared so that a tick which stops its own timer keeps its callable alive while it runs.
  std::shared_ptr<std::function<void()>> onTick;
  bool running = false;
};

struct LoopState {
  Clock clock;
  int64_t nextId = 1;
  std::map<int64_t, Timer> timers;
};

LoopState& Loop() {
  thread_local LoopState loop;
  return loop;
}

void RunTick(int64_t id, const std::shared_ptr<std::function<void()>>& onTick) {
  auto& timers = Loop().timers;
  if (auto it = timers.find(id); it != timers.end()) it->second.running = true;
  try {
    (*onTick)();
  } catch (const std::exception& e) {
    AppendError("DoEvents: " + DescriptionOf(e));
  } catch (...) {
    AppendError("DoEvents: unknown error in a timer tick");
  }
  // The timer may have been stopped (or the map changed) during the tick.
  if (auto it = timers.find(id); it != timers.end()) it->second.running = false;
}

}  // namespace

void SetClock(Clock clock) {
  Loop().clock = std::move(clock);
}

std::chrono::steady_clock::time_point ClockNow() {
  const auto& clock = Loop().clock;
  return clock ? clock() : std::chrono::steady_clock::now();
}

int64_t StartTimer(int64_t intervalMs, std::function<void()> onTick) {
  auto& loop = Loop();
  const int64_t id = loop.nextId++;
  Timer timer;
  timer.interval = std::chrono::milliseconds(intervalMs < 0 ? 0 : intervalMs);
  timer.last = ClockNow();
  timer.onTick = std::make_shared<std::function<void()>>(std::move(onTick));
  loop.timers.emplace(id, std::move(timer));
  return id;
}

void StopTimer(int64_t id) {
  Loop().timers.erase(id);
}

bool TimerActive(int64_t id) {
  return Loop().timers.count(id) != 0;
}

void DoEvents() {
  auto& loop = Loop();
  const auto now = ClockNow();
  // Timers started during this pass wait for the next one.
  std::vector<int64_t> ids;
  ids.reserve(loop.timers.size());
  for (const auto& [id, timer] : loop.timers) ids.push_back(id);
  for (int64_t id : ids) {
    auto it = loop.timers.find(id);
    if (it == loop.timers.end()) continue;  // stopped by an earlier tick
    Timer& timer = it->second;
    if (timer.running || now - timer.last < timer.interval || !*timer.onTick) continue;
    timer.last = now;
    auto onTick = timer.onTick;
    RunTick(id, onTick);
  }
  PumpWindowBackend();
}

}  // namespace ui
}  // namespace bontaro
