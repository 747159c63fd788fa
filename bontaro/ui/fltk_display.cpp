// FLTK window backend: the display probe and the event pump.
#ifdef BONTARO_HAVE_FLTK

#include <X11/Xlib.h>

#include <FL/Fl.H>
#include <FL/x.H>
#include <cstdlib>
#include <string>

#include "bontaro/ui/fltk_backend.h"
#include "bontaro/ui/window_backend.h"

namespace bontaro {
namespace ui {

bool WindowBackendAvailable() {
  // FLTK ends the process when it cannot open the display, so probe with Xlib first.
  const char* env = std::getenv("DISPLAY");
  const std::string display = env ? env : "";
  if (display.empty()) return false;
  thread_local std::string probed;
  thread_local bool reachable = false;
  if (probed != display || !reachable) {
    Display* connection = XOpenDisplay(display.c_str());
    reachable = connection != nullptr;
    if (connection) XCloseDisplay(connection);
    probed = display;
  }
  return reachable;
}

void OpenFltkDisplay() {
  if (!fl_display) fl_open_display();
}

void PumpWindowBackend() {
  if (fl_display && Fl::first_window()) Fl::check();
}

std::string FltkLiteral(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '@') out += '@';
  }
  return out;
}

}  // namespace ui
}  // namespace bontaro

#endif  // BONTARO_HAVE_FLTK
