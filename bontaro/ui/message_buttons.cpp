// Button groups, icons and labels of the platform's message box codes.
#include "bontaro/ui/message_buttons.h"

#include "bontaro/ui/message_box.h"

namespace bontaro {
namespace ui {

// Splits a message box code into independent bit fields: the low three bits give the button group,
// mask 0x70 the icon, and bits 8 and 9 the default button. For example 292 (4 + 32 + 256) is
// Yes/No with the question icon and No as default. Unknown groups count as a lone OK.
std::vector<int32_t> ButtonsOf(int32_t buttons) {
  switch (buttons & 7) {
    case vbOKCancel:
      return {vbOK, vbCancel};
    case vbAbortRetryIgnore:
      return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel:
      return {vbYes, vbNo, vbCancel};
    case vbYesNo:
      return {vbYes, vbNo};
    case vbRetryCancel:
      return {vbRetry, vbCancel};
    default:
      return {vbOK};
  }
}

size_t DefaultButtonIndex(int32_t buttons) {
  const size_t index = static_cast<size_t>((buttons >> 8) & 3);
  // vbOKCancel + vbDefaultButton3 asks for index 2 of two buttons, so the first one is used.
  return index < ButtonsOf(buttons).size() ? index : 0;
}

MessageIcon IconOf(int32_t buttons) {
  // The field is compared as a whole, since vbExclamation (48) has the bits of both vbCritical
  // (16) and vbQuestion (32).
  switch (buttons & 0x70) {
    case vbCritical:
      return MessageIcon::Critical;
    case vbQuestion:
      return MessageIcon::Question;
    case vbExclamation:
      return MessageIcon::Exclamation;
    case vbInformation:
      return MessageIcon::Information;
    default:
      return MessageIcon::NoIcon;
  }
}

std::string IconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Critical:
      return "Error";
    case MessageIcon::Question:
      return "Question";
    case MessageIcon::Exclamation:
      return "Warning";
    case MessageIcon::Information:
      return "Information";
    case MessageIcon::NoIcon:
      break;
  }
  return "";
}

std::string ButtonLabel(int32_t result) {
  switch (result) {
    case vbOK:
      return "OK";
    case vbCancel:
      return "Cancel";
    case vbAbort:
      return "Abort";
    case vbRetry:
      return "Retry";
    case vbIgnore:
      return "Ignore";
    case vbYes:
      return "Yes";
    case vbNo:
      return "No";
    default:
      return "?";
  }
}

int32_t SafeDefaultAnswer(int32_t buttons) {
  // The answer must be one of the buttons ButtonsOf lists for the same group, so change the two
  // together.
  switch (buttons & 7) {
    case vbOKCancel:
    case vbYesNoCancel:
    case vbRetryCancel:
      return vbCancel;
    case vbAbortRetryIgnore:
      return vbAbort;
    case vbYesNo:
      return vbNo;
    default:
      return vbOK;
  }
}

}  // namespace ui
}  // namespace bontaro
