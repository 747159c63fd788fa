// One-line progress bar on a terminal.
#include "bontaro/ui/terminal_progress_renderer.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "bontaro/ui/progress_layout.h"

namespace bontaro {
namespace ui {

// Draws the progress by rewriting one terminal line in place. Show remembers the text it wrote to
// skip identical redraws, and Hide forgets it, so the next Show writes again.
TerminalProgressRenderer::TerminalProgressRenderer(std::ostream& out) : out_(out) {}

TerminalProgressRenderer::~TerminalProgressRenderer() {
  Hide();
}

std::string TerminalProgressRenderer::LineFor(const ProgressView& view) {
  std::string description = view.description;
  // Control characters would break the single line.
  std::replace_if(
      description.begin(), description.end(),
      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, ' ');
  // Clamping keeps the count of dots below from going negative. 2205 twips give 1/3, so 10 of 30
  // cells are filled.
  const double fraction = std::clamp(view.barTwips / kFullBarTwips, 0.0, 1.0);
  const int filled = static_cast<int>(std::lround(fraction * kBarCells));
  return description + " [" + std::string(filled, '#') + std::string(kBarCells - filled, '.') +
         "] " + view.percent;
}

void TerminalProgressRenderer::Show(const ProgressView& view) {
  std::string line = LineFor(view);
  if (shown_ && line == lastLine_) return;
  // Erasing after the text removes the tail of a longer previous line.
  out_ << "\r" << line << "\x1b[K" << std::flush;
  lastLine_ = std::move(line);
  shown_ = true;
}

void TerminalProgressRenderer::Hide() {
  // Lets the destructor follow an explicit Hide without writing again.
  if (!shown_) return;
  out_ << "\r\x1b[K" << std::flush;
  shown_ = false;
  lastLine_.clear();
}

}  // namespace ui
}  // namespace bontaro
