// What a message box code means: its buttons in display order, the default button, the icon,
// the labels, and the safe answer when nobody can be asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bontaro {
namespace ui {

enum class MessageIcon { NoIcon, Critical, Question, Exclamation, Information };

// The result codes of the buttons of `buttons` (its lowest three bits), left to right.
// Unknown button groups show OK only.
std::vector<int32_t> ButtonsOf(int32_t buttons);
// Index into ButtonsOf of the default button (vbDefaultButton2/3/4); 0 when out of range.
size_t DefaultButtonIndex(int32_t buttons);
// The icon of `buttons` (16, 32, 48, 64).
MessageIcon IconOf(int32_t buttons);
// "Error", "Question", "Warning", "Information" or "" for none.
std::string IconName(MessageIcon icon);
// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No".
std::string ButtonLabel(int32_t result);
// The answer given when no one can be asked: OK for OK only; Cancel where Cancel is offered;
// Abort for Abort/Retry/Ignore; No for Yes/No.
int32_t SafeDefaultAnswer(int32_t buttons);

}  // namespace ui
}  // namespace bontaro
