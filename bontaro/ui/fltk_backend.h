// Helpers shared by the FLTK files of the window backend (built only with BONTARO_HAVE_FLTK).
#pragma once

#include <string>

namespace bontaro {
namespace ui {

// Opens FLTK's connection to the display once; callers have checked WindowBackendAvailable().
void OpenFltkDisplay();
// A text as FLTK shows it literally: '@' (which starts a symbol in labels) doubled.
std::string FltkLiteral(const std::string& text);

}  // namespace ui
}  // namespace bontaro
