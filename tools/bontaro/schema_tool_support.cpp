/*
 * Keeps a command usable without windows: component message boxes become text and get an answer at
 * once, and a password is read from the terminal or a pipe. The message-box handler is a single
 * global setting, so a ToolMessageBoxes object must exist before the component call whose boxes it
 * is to catch. Field type codes are turned into names for display.
 */
#include "tools/bontaro/schema_tool_support.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <ostream>

#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/ui/message_box.h"

namespace bontaro::tool {

ToolMessageBoxes::ToolMessageBoxes(std::ostream& err, bool collectOnly) {
  // The handler holds its own share of the list, while `err` is held by reference and must outlive
  // this object.
  auto texts = texts_;
  ui::SetMessageBoxHandler([texts, collectOnly, &err](const std::string& prompt, int32_t buttons,
                                                      const std::string& title) {
    texts->push_back((title.empty() ? std::string("message") : title) + ": " + prompt);
    if (!collectOnly) err << "bontaro: " << texts->back() << "\n";
    // The low three bits hold the button set; the mask drops added flags such as an icon, so 36
    // counts as 4.
    switch (buttons & 7) {
      case ui::vbRetryCancel:
        return ui::vbCancel;
      case ui::vbYesNo:
        return ui::vbNo;
      case ui::vbOKCancel:
        return ui::vbCancel;
      default:
        return ui::vbOK;
    }
  });
}

ToolMessageBoxes::~ToolMessageBoxes() {
  ui::SetMessageBoxHandler(nullptr);
}

bool ReadPassword(const std::string& prompt, std::ostream& err, std::string& password) {
  termios saved{};
  // The settings must have been read successfully, because they are put back after the input.
  const bool terminal = isatty(STDIN_FILENO) != 0 && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    err << prompt << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, password));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The Enter key was not echoed either, so the line is ended here.
    err << "\n";
  }
  // Piped text with CR LF line ends leaves a CR that is not part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return ok;
}

std::string FieldTypeName(int type) {
  switch (type) {
    case dao::dbBoolean:
      return "Boolean";
    case dao::dbByte:
      return "Byte";
    case dao::dbInteger:
      return "Integer";
    case dao::dbLong:
      return "Long";
    case dao::dbCurrency:
      return "Currency";
    case dao::dbSingle:
      return "Single";
    case dao::dbDouble:
      return "Double";
    case dao::dbDate:
      return "Date/Time";
    case dao::dbBinary:
      return "Binary";
    case dao::dbText:
      return "Text";
    case dao::dbLongBinary:
      return "Long Binary";
    case dao::dbMemo:
      return "Memo";
    case dao::dbGUID:
      return "GUID";
    case dao::dbBigInt:
      return "BigInt";
    default:
      return std::to_string(type);
  }
}

}  // namespace bontaro::tool
