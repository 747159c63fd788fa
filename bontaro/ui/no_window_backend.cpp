// The window backend when the library is built without FLTK: no window is ever available,
// so message boxes and the progress window use the terminal or standard error.
#ifndef BONTARO_HAVE_FLTK

#include "bontaro/ui/message_buttons.h"
#include "bontaro/ui/progress_renderer.h"
#include "bontaro/ui/window_backend.h"

namespace bontaro {
namespace ui {

bool WindowBackendAvailable() {
  return false;
}

void PumpWindowBackend() {}

int32_t WindowMessageBox(const std::string&, int32_t buttons, const std::string&) {
  return SafeDefaultAnswer(buttons);
}

std::unique_ptr<ProgressRenderer> CreateWindowProgressRenderer() {
  return nullptr;
}

}  // namespace ui
}  // namespace bontaro

#endif  // !BONTARO_HAVE_FLTK
