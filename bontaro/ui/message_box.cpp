// This thread's message box handler, MsgBox and the component's ShowMessage.
#include "bontaro/ui/message_box.h"

#include "bontaro/runtime/component_state.h"
#include "bontaro/ui/message_box_default.h"

namespace bontaro {
namespace ui {
namespace {

MessageBoxHandler& Handler() {
  thread_local MessageBoxHandler handler;
  return handler;
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
  Handler() = std::move(handler);
}

int32_t MsgBox(const std::string& prompt, int32_t buttons, const std::string& title) {
  // A copy, so that a handler replacing itself while it runs stays alive.
  const MessageBoxHandler handler = Handler();
  if (handler) return handler(prompt, buttons, title);
  return DefaultMessageBox(prompt, buttons, title);
}

}  // namespace ui

int32_t ShowMessage(const std::string& prompt, int32_t buttons, const std::string& title) {
  auto& state = State();
  if (!state.messagesSuppressed) return ui::MsgBox(prompt, buttons, title);
  if (prompt.empty()) {
    // The empty text would clear the list as a numbered append; record an empty entry instead.
    ++state.errorCounter;
    state.errorText += "\r\n" + std::to_string(state.errorCounter) + ") ";
  } else {
    AppendError(prompt);
  }
  return 0;
}

}  // namespace bontaro
