// Like patterns of the engine's dialect: "*" any text, "?" one character, "#" one digit,
// "[a-c]" and "[!a-c]" character classes; a pattern without any of these is read as SQL's
// ("%" and "_"), so text already written for SQLite keeps its meaning. Letter case is ignored
// beyond ASCII (umlauts and accented letters too).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bontaro::dao::jet {

class LikePattern {
 public:
  // Reads `pattern` (UTF-8); a "[" without its "]" stands for itself.
  explicit LikePattern(std::string_view pattern);

  // True when `text` (UTF-8) matches the whole pattern, letter case ignored.
  bool Matches(std::string_view text) const;

  // The same pattern for SQLite's LIKE (which ignores the case of ASCII letters only), when it
  // says the same: only ASCII characters besides the "any text" and "one character"
  // wildcards. `escaped` tells whether `out` needs ESCAPE '\'.
  bool ToSqliteLike(std::string& out, bool& escaped) const;

  // True when the pattern is read with the engine's wildcards.
  bool JetWildcards() const { return jet_; }

 private:
  enum Kind { kChar, kOne, kMany, kDigit, kClass };
  struct Item {
    Kind kind;
    char32_t ch;                                        // kChar: the folded character
    std::vector<std::pair<char32_t, char32_t>> ranges;  // kClass, folded
    bool negated;
  };
  bool MatchFrom(const std::vector<char32_t>& text) const;
  std::vector<Item> items_;
  bool jet_ = false;
};

// True when `pattern` holds one of the engine's wildcards ("*", "?", "#" or "[").
bool UsesJetWildcards(std::string_view pattern);

// The lower-case form of one character (Unicode simple case mapping).
char32_t FoldCase(char32_t c);

// Appends the characters of `text`, folded, to `out`; invalid UTF-8 bytes stand for
// themselves.
void FoldedCodePoints(std::string_view text, std::vector<char32_t>& out);

}  // namespace bontaro::dao::jet
