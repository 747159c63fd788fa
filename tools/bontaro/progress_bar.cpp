// The tool's progress bar on a terminal.
#include "tools/bontaro/progress_bar.h"

#include <iostream>
#include <memory>
#include <string>

#include "bontaro/ui/progress_layout.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {

ProgressBar::ProgressBar(std::ostream& out, std::chrono::milliseconds interval)
    : renderer_(out), interval_(interval) {}

ui::ProgressView ProgressBar::ViewFor(std::string_view what, int64_t done, int64_t total) {
  ui::ProgressView view;
  view.caption = "Arbeite...";
  view.description = std::string(what);
  // With an unknown total there is no share to work out: the raw count goes where the percent
  // would be, and the bar keeps its default.
  if (total < 0) {
    view.percent = std::to_string(done);
    return view;
  }
  // Nothing to do is all of it done.
  const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  view.barTwips = ui::kFullBarTwips * fraction;
  // Multiplying before the whole-number division keeps the percent exact and rounds it down: 199
  // of 200 gives 19900 / 200 = 99, not 100. A total of 0 is handled apart, as it cannot divide.
  view.percent = std::to_string(total == 0 ? 100 : done * 100 / total) + "%";
  return view;
}

void ProgressBar::Update(std::string_view what, int64_t done, int64_t total) {
  const auto now = std::chrono::steady_clock::now();
  // Also true for 0 of 0, so empty work is drawn full once and cleared at once.
  const bool last = done == total;
  // The first report of a piece of work skips the interval test, so it is drawn even right after
  // an earlier piece.
  if (!drawing_) {
    std::cout.flush();  // what the tool printed before stays above the bar
  } else if (!last && now - lastDraw_ < interval_) {
    return;
  }
  renderer_.Show(ViewFor(what, done, total));
  lastDraw_ = now;
  // After the last report this is false again, so the next report counts as the start of new work.
  drawing_ = !last;
  if (last) renderer_.Hide();
}

TerminalProgressBar::TerminalProgressBar() {
  // Leaves `installed_` false, so the destructor does not touch the observer either.
  if (!ProgressOnTerminal()) return;
  auto bar = std::make_shared<ProgressBar>(std::cerr);
  // The observer shares ownership of the bar, which therefore lives as long as the observer does.
  // The one it replaces is kept for the destructor.
  previous_ = SetProgressObserver([bar](std::string_view what, int64_t done, int64_t total) {
    bar->Update(what, done, total);
  });
  installed_ = true;
}

TerminalProgressBar::~TerminalProgressBar() {
  // Without the test, an empty `previous_` would replace an observer that this object never took
  // over.
  if (installed_) SetProgressObserver(std::move(previous_));
}

}  // namespace bontaro::tool
