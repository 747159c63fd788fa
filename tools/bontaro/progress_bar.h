// The tool's progress bar for the library's long work (loading rows, saving, import and
// export): one line on standard error in the look of the progress window's terminal line,
// drawn only when standard error is a terminal, and cleared when the work ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "bontaro/runtime/work_progress.h"
#include "bontaro/ui/terminal_progress_renderer.h"

namespace bontaro::tool {

class ProgressBar {
 public:
  // Draws on `out` (which must outlive the bar), redrawing at most once per `interval`; the
  // first and the last report of a piece of work are always drawn.
  explicit ProgressBar(std::ostream& out,
                       std::chrono::milliseconds interval = std::chrono::milliseconds(100));

  // One report of the library, as a ProgressObserver gets it: done == total ends the work
  // (drawn full, then the line is cleared); a total of -1 shows the count instead of a share.
  // Standard output is flushed before a piece of work is first drawn, so that what the tool
  // printed before stays above the bar.
  void Update(std::string_view what, int64_t done, int64_t total);

  // The view of one report: the bar and the whole percent reached (rounded down, so that 100%
  // means done), or for an unknown total an empty bar and the count.
  static ui::ProgressView ViewFor(std::string_view what, int64_t done, int64_t total);

 private:
  ui::TerminalProgressRenderer renderer_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point lastDraw_;
  bool drawing_ = false;  // a piece of work is on the line
};

// While it lives, the library's long work on this thread draws a ProgressBar on standard
// error when that is a terminal (and nothing otherwise, so captured error output holds only
// messages); the observer before it comes back afterwards.
class TerminalProgressBar {
 public:
  TerminalProgressBar();
  ~TerminalProgressBar();
  TerminalProgressBar(const TerminalProgressBar&) = delete;
  TerminalProgressBar& operator=(const TerminalProgressBar&) = delete;

 private:
  ProgressObserver previous_;
  bool installed_ = false;
};

}  // namespace bontaro::tool
