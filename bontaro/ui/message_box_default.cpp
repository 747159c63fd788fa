// The default message box handler and its terminal and standard-error forms.
#include "bontaro/ui/message_box_default.h"

#include <unistd.h>

#include <cctype>
#include <iostream>
#include <istream>
#include <ostream>

#include "bontaro/ui/message_buttons.h"
#include "bontaro/ui/window_backend.h"

namespace bontaro {
namespace ui {
namespace {

// Shows a message box without a custom handler, by one of three routes picked from the display and
// standard input. The terminal route loops until an answer matches a button or input ends; the
// standard-error route prints the text and answers by itself. Both write the same heading, and
// both take their unattended answer from SafeDefaultAnswer, which may differ from the default
// button.
void WriteHeading(const std::string& prompt, int32_t buttons, const std::string& title,
                  std::ostream& out) {
  const std::string icon = IconName(IconOf(buttons));
  if (!icon.empty()) out << "[" << icon << "]" << (title.empty() ? "" : " ");
  if (!title.empty()) out << title;
  if (!icon.empty() || !title.empty()) out << "\n";
  out << prompt << "\n";
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, so bytes above 127 go through
  // unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Stripping "\r" as well lets lines with CRLF endings match.
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The button an answer names, or 0.
int32_t ButtonNamed(const std::string& answer, const std::vector<int32_t>& choices) {
  // For Yes/No/Cancel, "2", "no" and "N" all give vbNo. The first match wins, which is unambiguous
  // because the labels within a group start with different letters.
  const std::string a = Lower(answer);
  for (size_t i = 0; i < choices.size(); ++i) {
    const std::string label = Lower(ButtonLabel(choices[i]));
    if (a == std::to_string(i + 1) || a == label || a == label.substr(0, 1)) return choices[i];
  }
  return 0;
}

}  // namespace

MessageBoxRoute ChooseMessageBoxRoute(bool windowAvailable, bool stdinIsTerminal) {
  if (windowAvailable) return MessageBoxRoute::Window;
  if (stdinIsTerminal) return MessageBoxRoute::Terminal;
  return MessageBoxRoute::StandardError;
}

int32_t AskOnTerminal(const std::string& prompt, int32_t buttons, const std::string& title,
                      std::istream& in, std::ostream& out) {
  const std::vector<int32_t> choices = ButtonsOf(buttons);
  // The index is in range because DefaultButtonIndex falls back to 0 for a button the group lacks.
  const int32_t defaultChoice = choices[DefaultButtonIndex(buttons)];
  WriteHeading(prompt, buttons, title, out);
  for (;;) {
    for (size_t i = 0; i < choices.size(); ++i) {
      out << (i ? "  " : "") << i + 1 << ") " << ButtonLabel(choices[i]);
    }
    out << "  [" << ButtonLabel(defaultChoice) << "]: " << std::flush;
    std::string line;
    // Without this return, ended input would repeat the question forever. For vbYesNo it answers
    // No, while an empty line takes the default button, Yes.
    if (!std::getline(in, line)) {
      out << "\n";
      return SafeDefaultAnswer(buttons);
    }
    const std::string answer = Trimmed(line);
    if (answer.empty()) return defaultChoice;
    // No button code is 0, so 0 can stand for an unknown answer and the question is asked again.
    if (int32_t chosen = ButtonNamed(answer, choices)) return chosen;
    out << "Please answer with one of the choices.\n";
  }
}

int32_t ReportWithoutAsking(const std::string& prompt, int32_t buttons, const std::string& title,
                            std::ostream& err) {
  const int32_t answer = SafeDefaultAnswer(buttons);
  WriteHeading(prompt, buttons, title, err);
  err << "(no one to ask; answered " << ButtonLabel(answer) << ")\n" << std::flush;
  return answer;
}

int32_t DefaultMessageBox(const std::string& prompt, int32_t buttons, const std::string& title) {
  switch (ChooseMessageBoxRoute(WindowBackendAvailable(), isatty(STDIN_FILENO) == 1)) {
    case MessageBoxRoute::Window:
      return WindowMessageBox(prompt, buttons, title);
    case MessageBoxRoute::Terminal:
      return AskOnTerminal(prompt, buttons, title, std::cin, std::cerr);
    case MessageBoxRoute::StandardError:
      break;
  }
  return ReportWithoutAsking(prompt, buttons, title, std::cerr);
}

}  // namespace ui
}  // namespace bontaro
