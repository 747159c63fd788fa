// frmProgress: the small modeless progress window of long operations, as a model (captions,
// layout in twips, bar width) plus a renderer chosen at Show: an FLTK window when a display
// exists and the backend was built, a one-line bar on standard error when that is a terminal,
// nothing otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/byref.h"

namespace bontaro {
namespace ui {

class ProgressRenderer;

class frmProgress {
 public:
  frmProgress();
  ~frmProgress();

  // Clamps `current` to `total` (written back), sets the bar to 6615 / total * current twips,
  // the description caption, and the percentage caption (rounded half to even, then "%").
  // A total of 0 raises 11 "Division by zero".
  void SetProgress(ByRef<int32_t> current, ByRef<int32_t> total, ByRef<std::string> description);

  // Shows the window without blocking (creates the renderer on first call) and repaints.
  void Show();
  // Closes the window.
  void Unload();

  std::string Caption() const { return "Arbeite..."; }
  const std::string& DescriptionCaption() const { return description_; }
  const std::string& PercentCaption() const { return percent_; }
  // Width of the bar in twips; 6615 means 100 %.
  double ProgressWidthTwips() const { return barWidth_; }
  bool Visible() const { return visible_; }

 private:
  std::string description_ = "Arbeite....";
  std::string percent_ = "0%";
  double barWidth_ = 0;
  bool visible_ = false;
  std::unique_ptr<ProgressRenderer> renderer_;
};

// This thread's default instance, created on first use.
std::shared_ptr<frmProgress> ProgressWindow();
// Unloads and clears this thread's default instance.
void ReleaseProgressWindow();

}  // namespace ui
}  // namespace bontaro
