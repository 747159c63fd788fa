// Modal message boxes through a replaceable handler, and ShowMessage with its suppression.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace bontaro {
namespace ui {

// Button and icon codes, added together as the platform's message box takes them.
inline constexpr int32_t vbOKOnly = 0;
inline constexpr int32_t vbOKCancel = 1;
inline constexpr int32_t vbAbortRetryIgnore = 2;
inline constexpr int32_t vbYesNoCancel = 3;
inline constexpr int32_t vbYesNo = 4;
inline constexpr int32_t vbRetryCancel = 5;
inline constexpr int32_t vbCritical = 16;
inline constexpr int32_t vbQuestion = 32;
inline constexpr int32_t vbExclamation = 48;
inline constexpr int32_t vbInformation = 64;
inline constexpr int32_t vbDefaultButton1 = 0;
inline constexpr int32_t vbDefaultButton2 = 256;
inline constexpr int32_t vbDefaultButton3 = 512;
// Results.
inline constexpr int32_t vbOK = 1;
inline constexpr int32_t vbCancel = 2;
inline constexpr int32_t vbAbort = 3;
inline constexpr int32_t vbRetry = 4;
inline constexpr int32_t vbIgnore = 5;
inline constexpr int32_t vbYes = 6;
inline constexpr int32_t vbNo = 7;

// Shows `prompt` with the buttons and icon of `buttons` and `title`; returns the button code.
using MessageBoxHandler =
    std::function<int32_t(const std::string& prompt, int32_t buttons, const std::string& title)>;

// Replaces this thread's handler; an empty function restores the default (a dialog when a
// display and the window backend exist, a prompt on a terminal, otherwise the text on standard
// error and the safe default answer: OK, Cancel for Retry/Cancel, No for Yes/No).
void SetMessageBoxHandler(MessageBoxHandler handler);

// Always shows the box (the boxes the component shows even when messages are suppressed)
// through this thread's handler and returns the handler's answer.
int32_t MsgBox(const std::string& prompt, int32_t buttons = vbOKOnly,
               const std::string& title = "");

}  // namespace ui

// The component's message helper: with messages suppressed the prompt becomes a numbered
// error-list entry and the result is 0 (an empty prompt still makes an entry, it never clears
// the list); otherwise the box is shown and its answer returned.
int32_t ShowMessage(const std::string& prompt, int32_t buttons, const std::string& title);

}  // namespace bontaro
