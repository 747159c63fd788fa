// The window backend (FLTK when built with it) as the rest of the ui module sees it. Without
// the backend every function reports "no window" and the callers fall back to the terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace bontaro {
namespace ui {

class ProgressRenderer;

// True when the backend was built, $DISPLAY is set and its X server accepts a connection.
// The probe result is kept per $DISPLAY value.
bool WindowBackendAvailable();

// Processes pending window events without waiting, when the backend has a window shown.
void PumpWindowBackend();

// Shows a modal dialog with prompt, title, the buttons and icon of `buttons`; blocks until a
// button is pressed and returns its code. Only called when WindowBackendAvailable().
int32_t WindowMessageBox(const std::string& prompt, int32_t buttons, const std::string& title);

// A renderer that draws the progress window in a real window. Only called when
// WindowBackendAvailable().
std::unique_ptr<ProgressRenderer> CreateWindowProgressRenderer();

}  // namespace ui
}  // namespace bontaro
