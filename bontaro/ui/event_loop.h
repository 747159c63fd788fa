// The per-thread event loop: a replaceable clock, timers and DoEvents, which runs the timers
// that are due. The component calls DoEvents where long operations let messages through;
// hosts call it from their own loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace bontaro {
namespace ui {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Replaces this thread's clock (tests); an empty function restores the steady clock.
void SetClock(Clock clock);
// The current time on this thread's clock.
std::chrono::steady_clock::time_point ClockNow();

// Starts a repeating timer on this thread; it fires from DoEvents once `intervalMs` have
// passed on the clock since it started or last fired (at most once per DoEvents call).
// A negative interval counts as 0, which fires at every DoEvents. Returns an id > 0.
int64_t StartTimer(int64_t intervalMs, std::function<void()> onTick);
// Stops a timer; unknown ids are ignored. Safe from inside a tick, also the timer's own.
void StopTimer(int64_t id);
// True while the timer `id` exists on this thread (started and not stopped).
bool TimerActive(int64_t id);

// Runs the due timers of this thread once, and pumps the window backend when a window is
// shown. A tick that throws is caught here and reported as a numbered error-list entry
// "DoEvents: <description>"; the timer stays active and the other timers still run.
// A timer whose tick is still running (a nested DoEvents) is not fired again meanwhile.
void DoEvents();

}  // namespace ui
}  // namespace bontaro
