// How the shell reads a command line into words, and writes a name back as one word.
#include "tools/bontaro/shell_words.h"

namespace bontaro::tool {

// Splits a typed line into words and writes a name back as one word. ScanShellWords makes one
// pass, tracking the open quote and whether a word has begun, and returns the quote still open at
// the end. SplitShellWords turns such a quote into an error, while AsShellWord adds the quoting
// that the scan removes.
char ScanShellWords(const std::string& line, std::vector<ShellWord>& words) {
  words.clear();
  ShellWord word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
        // The backslash is dropped and the next character kept, even a quote: "a\"b" gives a"b. In
        // single quotes or outside quotes a backslash is plain text.
        word.text += line[++i];
      } else {
        word.text += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word = ShellWord{};
      inWord = false;
      continue;
    }
    if (!inWord) word.start = i;
    // Set for an opening quote too, so "" counts as a word with empty text.
    inWord = true;
    if (c == '"' || c == '\'') {
      quote = c;
      word.quoted = true;
    } else {
      word.text += c;
    }
  }
  if (inWord) words.push_back(word);
  return quote;
}

std::string AsShellWord(const std::string& name, char open) {
  const bool plain = name.find_first_of(" \t\"'") == std::string::npos;
  if (!open && plain) return name;
  const char quote = open ? open : '"';
  // Single quotes have no escape, so a name that holds one gives an empty result.
  if (quote == '\'') return name.find('\'') == std::string::npos ? "'" + name + "'" : "";
  std::string word = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') word += '\\';
    word += c;
  }
  return word + "\"";
}

bool SplitShellWords(const std::string& line, std::vector<std::string>& words, std::string& error,
                     std::vector<bool>* quoted) {
  std::vector<ShellWord> raw;
  const char open = ScanShellWords(line, raw);
  words.clear();
  if (quoted) quoted->clear();
  if (open) {
    error = std::string("unclosed ") + open;
    return false;
  }
  for (const ShellWord& w : raw) {
    words.push_back(w.text);
    if (quoted) quoted->push_back(w.quoted);
  }
  return true;
}

}  // namespace bontaro::tool
