// Readline hands the completion function the word from the last blank to the cursor; the
// session's candidates may start before it (a field name with blanks) or after it (a <Field>
// reference), so each is cut or extended to replace exactly readline's word.
#include "tools/bontaro/shell_completion.h"

#include <readline/readline.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bontaro/runtime/text.h"
#include "tools/bontaro/shell_session.h"

namespace bontaro::tool {
namespace {

ShellSession* completingSession = nullptr;
std::vector<std::string> pending;  // the candidates of the completion under way
std::vector<std::string> shown;    // the same, whole, for the list of them

// Two Tabs list the candidates: whole names, not only their parts after readline's word.
void ShowCandidates(char** /*matches*/, int /*count*/, int /*longest*/) {
  std::vector<char*> list = {nullptr};
  size_t longest = 0;
  for (std::string& name : shown) {
    list.push_back(name.data());
    longest = std::max(longest, name.size());
  }
  list.push_back(nullptr);
  rl_display_match_list(list.data(), static_cast<int>(shown.size()), static_cast<int>(longest));
  rl_forced_update_display();
}

char* NextCandidate(const char* /*text*/, int state) {
  static size_t next = 0;
  if (state == 0) next = 0;
  return next < pending.size() ? strdup(pending[next++].c_str()) : nullptr;
}

char** CompleteLine(const char* text, int start, int end) {
  rl_attempted_completion_over = 1;  // never file names
  pending.clear();
  shown.clear();
  if (!completingSession) return nullptr;
  const std::string line(rl_line_buffer, static_cast<size_t>(end));
  const ShellCompletion c = completingSession->Complete(line, static_cast<size_t>(end));
  const size_t word = static_cast<size_t>(start);
  std::string keptAs;  // the typed part before readline's word as the candidates write it
  bool keptAgrees = true;
  for (const std::string& candidate : c.candidates) {
    if (word <= c.start) {
      pending.push_back(line.substr(word, c.start - word) + candidate);
      shown.push_back(candidate);
      continue;
    }
    // The typed part before readline's word stays; the candidate must go on from it.
    const size_t kept = word - c.start;
    if (candidate.size() < kept ||
        LCase(candidate.substr(0, kept)) != LCase(line.substr(c.start, kept)))
      continue;
    if (pending.empty()) keptAs = candidate.substr(0, kept);
    keptAgrees = keptAgrees && keptAs == candidate.substr(0, kept);
    pending.push_back(candidate.substr(kept));
    shown.push_back(candidate);
  }
  if (pending.empty()) return nullptr;
  // "shelf r" completed to "Shelf Row": the typed part takes the name's letter case (same
  // length, so readline's word stays where it is).
  if (!keptAs.empty() && keptAgrees)
    std::memcpy(rl_line_buffer + c.start, keptAs.data(), keptAs.size());
  rl_completion_append_character = c.appendBlank ? ' ' : '\0';
  return rl_completion_matches(text, NextCandidate);
}

}  // namespace

void CompleteShellLines(ShellSession* session) {
  completingSession = session;
  rl_attempted_completion_function = session ? CompleteLine : nullptr;
  rl_completion_display_matches_hook = session ? ShowCandidates : nullptr;
  // Words end at blanks only: quotes, "<" and ";" are parts of what the shell reads.
  static char blanks[] = " \t";
  rl_completer_word_break_characters = blanks;
  rl_basic_word_break_characters = blanks;
  rl_completer_quote_characters = nullptr;
  rl_variable_bind("completion-ignore-case", "on");
}

}  // namespace bontaro::tool
