// Tab completion of the shell: what a half-typed line can go on with (ShellSession::Complete),
// and the readline side. Readline hands the completion function the word from the last blank
// to the cursor; the session's candidates may start before it (a field name with blanks) or
// after it (a <Field> reference), so each is cut or extended to replace exactly readline's
// word.
#include "tools/bontaro/shell_completion.h"

#include <readline/readline.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/text.h"
#include "tools/bontaro/shell_session.h"
#include "tools/bontaro/shell_words.h"

namespace bontaro::tool {
namespace {

bool StartsWithIgnoringCase(const std::string& name, const std::string& typed) {
  return typed.size() <= name.size() && LCase(name.substr(0, typed.size())) == LCase(typed);
}

}  // namespace

std::vector<std::string> ShellSession::FieldNames() {
  std::vector<std::string> names;
  auto rs = layer_->GetOfflineRecordset();
  if (!rs || rs->RecordCount() < 1) return names;
  for (const auto& f : rs->Records(1)->FieldListRef().Items()) names.push_back(f->Description());
  return names;
}

ShellCompletion ShellSession::Complete(const std::string& line, size_t point) {
  ShellCompletion result;
  const std::string before = line.substr(0, std::min(point, line.size()));
  std::vector<ShellWord> words;
  const char open = ScanShellWords(before, words);
  if (!open && (before.empty() || before.back() == ' ' || before.back() == '\t'))
    words.push_back(ShellWord{"", before.size(), false});  // a new word at the cursor
  const size_t index = words.size() - 1;
  const ShellWord& current = words.back();
  result.start = current.start;
  if (index == 0 || (index == 1 && words[0].text == "help")) {
    for (const std::string& name : CommandNames())
      if (StartsWithIgnoringCase(name, current.text)) result.candidates.push_back(name);
    return result;
  }
  const std::string& command = words[0].text;
  const std::vector<std::string> fields = FieldNames();
  // The fields starting with before[from...], each written by `write` (skipped when empty).
  auto offer = [&](size_t from, auto write) {
    result.start = from;
    const std::string typed = before.substr(from);
    for (const std::string& f : fields) {
      if (!StartsWithIgnoringCase(f, typed)) continue;
      const std::string written = write(f);
      if (!written.empty()) result.candidates.push_back(written);
    }
  };
  auto bare = [](const std::string& f) { return f; };
  if (command == "filter" || command == "extract") {
    // The field is the text before the operator, blanks and all, as it stands.
    if (before.find_first_of("<>=", words[1].start) != std::string::npos) return result;
    offer(words[1].start, bare);
    return result;
  }
  if (command == "calc" && index >= 2) {
    // A <Field> reference in the formula.
    const size_t ref = before.rfind('<');
    if (ref == std::string::npos || ref < words[2].start ||
        before.find('>', ref) != std::string::npos)
      return result;
    result.appendBlank = false;
    offer(ref + 1, [](const std::string& f) {
      return f.find('>') == std::string::npos ? "<" + f + ">" : std::string();
    });
    result.start = ref;
    return result;
  }
  const char quote = current.quoted ? before[current.start] : 0;
  if (current.quoted && quote != '"' && quote != '\'') return result;  // a quote mid-word
  if (command == "pivot" && index == 2) {
    // One part of the ;-separated value fields.
    const size_t semicolon = before.rfind(';');
    const size_t from = semicolon != std::string::npos && semicolon >= current.start
                            ? semicolon + 1
                            : current.start + (quote ? 1 : 0);
    result.appendBlank = false;
    if (quote) {
      offer(from, [quote](const std::string& f) {
        const bool fits = quote == '"' ? f.find_first_of("\"\\") == std::string::npos
                                       : f.find('\'') == std::string::npos;
        return fits ? f : std::string();
      });
    } else {
      offer(from, [](const std::string& f) { return AsShellWord(f, 0); });
    }
    return result;
  }
  const bool takesField =
      command == "sort" || (index == 1 && (command == "set" || command == "find" ||
                                           command == "calc" || command == "pivot"));
  if (!takesField) return result;
  result.start = current.start;
  for (const std::string& f : fields)
    if (StartsWithIgnoringCase(f, current.text)) {
      const std::string written = AsShellWord(f, quote);
      if (!written.empty()) result.candidates.push_back(written);
    }
  if (command == "sort" && index >= 2 && !current.quoted)
    for (const char* flag : {"desc", "numeric"})
      if (StartsWithIgnoringCase(flag, current.text)) result.candidates.push_back(flag);
  return result;
}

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
