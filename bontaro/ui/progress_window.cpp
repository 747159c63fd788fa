// The progress window model and this thread's default instance.
#include "bontaro/ui/progress_window.h"

#include <unistd.h>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/ui/progress_layout.h"
#include "bontaro/ui/window_backend.h"

namespace bontaro {
namespace ui {

// Holds the progress values as a model and hands a new snapshot to the renderer, if there is one.
// SetProgress before the first Show only stores values, which Show then draws.
frmProgress::frmProgress() = default;

frmProgress::~frmProgress() {
  Unload();
}

void frmProgress::SetProgress(ByRef<int32_t> current, ByRef<int32_t> total,
                              ByRef<std::string> description) {
  if (*current > *total) current.set(*total);
  // Precedes the divisions and the member writes, so a failed call keeps the last view.
  if (*total == 0) RaiseRuntimeError(11, "frmProgress");
  const double ratio = static_cast<double>(*current) / *total;
  // For 147 of 441: 6615 / 441 * 147 = 2205 twips, shown as "33%".
  barWidth_ = kFullBarTwips / *total * *current;
  description_ = *description;
  // A tie goes to the even number: 1 of 8 is 12.5, giving "12%".
  const auto rounded = static_cast<int64_t>(RoundHalfEven(ratio * 100));
  percent_ = std::to_string(rounded) + "%";
  if (visible_ && renderer_) renderer_->Show(View());
}

void frmProgress::Show() {
  // A flag, not the pointer, marks the choice as made, since null is a valid outcome.
  if (!rendererChosen_) {
    kind_ = ChooseProgressRenderer(WindowBackendAvailable(), isatty(STDERR_FILENO) == 1);
    renderer_ = CreateProgressRenderer(kind_);
    rendererChosen_ = true;
  }
  visible_ = true;
  if (renderer_) renderer_->Show(View());
}

void frmProgress::Unload() {
  if (renderer_) renderer_->Hide();
  visible_ = false;
}

ProgressView frmProgress::View() const {
  return ProgressView{Caption(), description_, percent_, barWidth_};
}

std::shared_ptr<frmProgress> ProgressWindow() {
  auto& window = State().progressWindow;
  if (!window) window = std::make_shared<frmProgress>();
  return window;
}

void ReleaseProgressWindow() {
  auto& window = State().progressWindow;
  if (window) window->Unload();
  window.reset();
}

}  // namespace ui
}  // namespace bontaro
