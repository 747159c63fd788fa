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
std::chrono::steady_clock::time_point ClockNow();

// Starts a repeating timer on this thread; it fires from DoEvents once `intervalMs` have
// passed on the clock since it started or last fired. Returns an id > 0.
int64_t StartTimer(int64_t intervalMs, std::function<void()> onTick);
// Stops a timer; unknown ids are ignored. Safe from inside a tick.
void StopTimer(int64_t id);

// Runs the due timers of this thread once, and pumps the window backend when one is shown.
// A tick that throws is caught here, so a timer never ends the host program.
void DoEvents();

}  // namespace ui
}  // namespace bontaro
