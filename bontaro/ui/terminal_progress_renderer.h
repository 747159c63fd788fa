// The progress window as one line on a terminal: description, a bar of '#' and the
// percentage, redrawn in place with a carriage return.
#pragma once

#include <iosfwd>
#include <string>

#include "bontaro/ui/progress_renderer.h"

namespace bontaro {
namespace ui {

class TerminalProgressRenderer : public ProgressRenderer {
 public:
  // Number of bar cells for a full bar.
  static constexpr int kBarCells = 30;

  // Writes to `out` (standard error in the library); `out` must outlive the renderer.
  explicit TerminalProgressRenderer(std::ostream& out);
  ~TerminalProgressRenderer() override;

  // Rewrites the line when its text changed since the last call.
  void Show(const ProgressView& view) override;
  // Clears the line.
  void Hide() override;

  // The line for a view, without the carriage return and erase sequence.
  static std::string LineFor(const ProgressView& view);

 private:
  std::ostream& out_;
  std::string lastLine_;
  bool shown_ = false;
};

}  // namespace ui
}  // namespace bontaro
