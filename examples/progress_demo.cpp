// Shows the progress window as a long operation would: SetProgress, Show and DoEvents on each
// pass, then keeps it up at its last value for a while and unloads it.
//
//   progress_demo [SECONDS] [CURRENT] [TOTAL]    (defaults: 3, 147, 441)
//
// Prints "ready" on standard output once the window (or terminal line) is up.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/progress_window.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const int32_t last = argc > 2 ? std::atoi(argv[2]) : 147;
  int32_t total = argc > 3 ? std::atoi(argv[3]) : 441;
  if (total <= 0) {
    std::cerr << "progress_demo: TOTAL must be positive\n";
    return 2;
  }

  auto window = bontaro::ui::ProgressWindow();
  std::string description = "Sortiere Datensätze...";
  for (int32_t current = 0; current <= last; ++current) {
    int32_t shown = current;
    window->SetProgress(shown, total, description);
    window->Show();
    bontaro::ui::DoEvents();
    if (shown == total) break;
  }
  // Wait until the window is really on the display (bounded), then report it.
  for (int i = 0; i < 200 && window->RendererKind() == bontaro::ui::ProgressRendererKind::Window &&
                  !window->WindowMapped();
       ++i) {
    bontaro::ui::DoEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::cout << "ready" << std::endl;

  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    bontaro::ui::DoEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bontaro::ui::ReleaseProgressWindow();
  return 0;
}
