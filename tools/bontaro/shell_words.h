// The words of a shell command line: blanks separate, "..." and '...' group (the quotes are
// dropped), a backslash inside double quotes takes the next character as it is.
#pragma once

#include <string>
#include <vector>

namespace bontaro::tool {

// One word of a command line: its text without the quotes and where it begins.
struct ShellWord {
  std::string text;
  size_t start = 0;
  bool quoted = false;  // a quote stood in it
};

// Reads `line` into `words`; returns the quote left open at the end (0 for none), which the
// completion of a half-typed line needs.
char ScanShellWords(const std::string& line, std::vector<ShellWord>& words);

// The words of a whole line. False with `error` for an unclosed quote. With `quoted`, also
// which words held a quote (a quoted "desc" is a field name, not a flag).
bool SplitShellWords(const std::string& line, std::vector<std::string>& words, std::string& error,
                     std::vector<bool>* quoted = nullptr);

// `name` as one word that reads back as `name`: bare when it can be, else in the quote the
// user opened (`open`, 0 for none) or in double quotes. Empty when it cannot be written so.
std::string AsShellWord(const std::string& name, char open);

}  // namespace bontaro::tool
