// The default message box: a window dialog, a prompt on the terminal, or a note on standard
// error with the safe answer, whichever the process can offer.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace bontaro {
namespace ui {

enum class MessageBoxRoute { Window, Terminal, StandardError };

// The route of the default box: the window when the backend has a display, else the terminal
// when standard input is one, else standard error.
MessageBoxRoute ChooseMessageBoxRoute(bool windowAvailable, bool stdinIsTerminal);

// Writes the icon, title, prompt and choices to `out` and reads answers from `in` until one
// names a button (its number, its label or the label's first letter, any case; an empty line
// takes the default button). At the end of input the safe default answer is returned.
int32_t AskOnTerminal(const std::string& prompt, int32_t buttons, const std::string& title,
                      std::istream& in, std::ostream& out);

// Writes the icon, title and prompt to `err` with the answer given, and returns the safe
// default answer (OK; Cancel where offered; Abort; No for Yes/No).
int32_t ReportWithoutAsking(const std::string& prompt, int32_t buttons, const std::string& title,
                            std::ostream& err);

// The default handler: decides the route from the display and standard input and shows the
// box there (terminal prompts are written to standard error, so standard output stays clean).
int32_t DefaultMessageBox(const std::string& prompt, int32_t buttons, const std::string& title);

}  // namespace ui
}  // namespace bontaro
