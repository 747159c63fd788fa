/*
 * Holds one component state per thread and builds the error list inside it; appending and reading
 * both go through State(), so threads never see each other's errors.
 */
#include "bontaro/runtime/component_state.h"

namespace bontaro {

ComponentState& State() {
  thread_local ComponentState state;
  return state;
}

void AppendError(const std::string& text) {
  auto& s = State();
  if (text.empty()) {
    s.errorText.clear();
    s.errorCounter = 0;
    return;
  }
  // Counted before use, so the first entry is number 1.
  ++s.errorCounter;
  s.errorText += "\r\n" + std::to_string(s.errorCounter) + ") " + text;
}

void AppendErrorUnnumbered(const std::string& text) {
  State().errorText += "\r\n" + text;
}

const std::string& ErrorList() {
  return State().errorText;
}

}  // namespace bontaro
