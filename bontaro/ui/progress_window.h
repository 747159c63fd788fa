// frmProgress: the small modeless progress window of long operations, as a model (captions,
// layout in twips, bar width) plus a renderer chosen at Show: an FLTK window when a display
// exists and the backend was built, a one-line bar on standard error when that is a terminal,
// nothing otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/byref.h"
#include "bontaro/ui/progress_renderer.h"

namespace bontaro {
namespace ui {

class frmProgress {
 public:
  frmProgress();
  ~frmProgress();
  frmProgress(const frmProgress&) = delete;
  frmProgress& operator=(const frmProgress&) = delete;

  // Clamps `current` to `total` (written back), sets the bar to 6615 / total * current twips,
  // the description caption, and the percentage caption (rounded half to even, then "%").
  // A total of 0 raises 11 "Division by zero" after the clamp, leaving the captions as they
  // were. A shown window is redrawn.
  void SetProgress(ByRef<int32_t> current, ByRef<int32_t> total, ByRef<std::string> description);

  // Shows the window without blocking (chooses and creates the renderer on the first call)
  // and draws the current values. Pending window events are processed by DoEvents.
  void Show();
  // Closes the window; a later Show opens it again with the same renderer kind.
  void Unload();

  // Window caption "Arbeite...".
  std::string Caption() const { return "Arbeite..."; }
  // Caption of lblDescription; "Arbeite...." until the first SetProgress.
  const std::string& DescriptionCaption() const { return description_; }
  // Caption of lblPercent; "0%" until the first SetProgress.
  const std::string& PercentCaption() const { return percent_; }
  // Width of the bar (lblProgress) in twips; 6615 means 100 %.
  double ProgressWidthTwips() const { return barWidth_; }
  // True between Show and Unload.
  bool Visible() const { return visible_; }
  // The renderer chosen at the first Show (Silent before it).
  ProgressRendererKind RendererKind() const { return kind_; }
  // True when the window renderer's window is mapped on the display.
  bool WindowMapped() const { return renderer_ && renderer_->Mapped(); }

 private:
  ProgressView View() const;

  std::string description_ = "Arbeite....";
  std::string percent_ = "0%";
  double barWidth_ = 0;
  bool visible_ = false;
  bool rendererChosen_ = false;
  ProgressRendererKind kind_ = ProgressRendererKind::Silent;
  std::unique_ptr<ProgressRenderer> renderer_;
};

// This thread's default instance, created on first use.
std::shared_ptr<frmProgress> ProgressWindow();
// Unloads and clears this thread's default instance.
void ReleaseProgressWindow();

}  // namespace ui
}  // namespace bontaro
