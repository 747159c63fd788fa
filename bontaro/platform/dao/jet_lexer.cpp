// Tokenizer of the engine's SQL dialect; see jet_lexer.h.
#include "bontaro/platform/dao/jet_lexer.h"

#include <iterator>

#include "bontaro/platform/dao/dao_error.h"

namespace bontaro::dao::jet {

namespace {

// Byte classes, looked up in one table (no locale lookups, one load per byte).
constexpr unsigned char kSpace = 1, kDigit = 2, kHex = 4, kWordStart = 8, kWordChar = 16;
struct ByteClasses {
  unsigned char of[256] = {};
  constexpr ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      const bool digit = c >= '0' && c <= '9';
      unsigned char k = 0;
      if (c == ' ' || (c >= '\t' && c <= '\r')) k |= kSpace;
      if (digit) k |= kDigit;
      if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) k |= kHex;
      if (alpha || c == '_' || c >= 0x80) k |= kWordStart;
      if (alpha || digit || c == '_' || c == '$' || c >= 0x80) k |= kWordChar;
      of[c] = k;
    }
  }
};
constexpr ByteClasses kBytes;

bool IsDigit(unsigned char c) {
  return (kBytes.of[c] & kDigit) != 0;
}
bool IsSpace(unsigned char c) {
  return (kBytes.of[c] & kSpace) != 0;
}
bool IsHex(unsigned char c) {
  return (kBytes.of[c] & kHex) != 0;
}
bool IsWordStart(unsigned char c) {
  return (kBytes.of[c] & kWordStart) != 0;
}
bool IsWordChar(unsigned char c) {
  return (kBytes.of[c] & kWordChar) != 0;
}

[[noreturn]] void Unclosed(const char* what, std::string_view text, size_t from) {
  std::string excerpt(text.substr(from, 40));
  throw DaoError(
      kErrSyntax, "DAO.Database",
      std::string("Syntax error in ") + what + " in query expression '" + excerpt + "'.");
}

// The words the parser treats specially, sorted for a binary search: keywords never start
// an expression (SELECT, FROM, AND, ...); operator words continue one (AND, LIKE, IN, ...).
constexpr int kKeyword = 1;
constexpr int kOperatorWord = 2;
struct WordClass {
  std::string_view word;
  int flags;
};
constexpr WordClass kWordClasses[] = {
    {"ALIKE", kKeyword | kOperatorWord},
    {"ALL", kKeyword},
    {"ALTER", kKeyword},
    {"AND", kKeyword | kOperatorWord},
    {"AS", kKeyword},
    {"ASC", kKeyword},
    {"BETWEEN", kKeyword | kOperatorWord},
    {"BY", kKeyword},
    {"COLLATE", kKeyword | kOperatorWord},
    {"CREATE", kKeyword},
    {"CROSS", kKeyword},
    {"DELETE", kKeyword},
    {"DESC", kKeyword},
    {"DISTINCT", kKeyword},
    {"DISTINCTROW", kKeyword},
    {"DROP", kKeyword},
    {"ELSE", kKeyword},
    {"END", kKeyword},
    {"EQV", kKeyword | kOperatorWord},
    {"ESCAPE", kKeyword},
    {"EXCEPT", kKeyword},
    {"FROM", kKeyword},
    {"FULL", kKeyword},
    {"GLOB", kOperatorWord},
    {"GROUP", kKeyword},
    {"HAVING", kKeyword},
    {"IMP", kKeyword | kOperatorWord},
    {"IN", kKeyword | kOperatorWord},
    {"INDEX", kKeyword},
    {"INNER", kKeyword},
    {"INSERT", kKeyword},
    {"INTERSECT", kKeyword},
    {"INTO", kKeyword},
    {"IS", kKeyword | kOperatorWord},
    {"ISNULL", kKeyword | kOperatorWord},
    {"JOIN", kKeyword},
    {"LEFT", kKeyword},
    {"LIKE", kKeyword | kOperatorWord},
    {"LIMIT", kKeyword},
    {"MATCH", kOperatorWord},
    {"MOD", kKeyword | kOperatorWord},
    {"NATURAL", kKeyword},
    {"NOT", kOperatorWord},
    {"NOTNULL", kKeyword | kOperatorWord},
    {"OFFSET", kKeyword},
    {"ON", kKeyword},
    {"OR", kKeyword | kOperatorWord},
    {"ORDER", kKeyword},
    {"OUTER", kKeyword},
    {"PERCENT", kKeyword},
    {"REGEXP", kOperatorWord},
    {"RIGHT", kKeyword},
    {"SELECT", kKeyword},
    {"SET", kKeyword},
    {"TABLE", kKeyword},
    {"THEN", kKeyword},
    {"TOP", kKeyword},
    {"UNION", kKeyword},
    {"UPDATE", kKeyword},
    {"USING", kKeyword},
    {"VALUES", kKeyword},
    {"VIEW", kKeyword},
    {"WHEN", kKeyword},
    {"WHERE", kKeyword},
    {"WINDOW", kKeyword},
    {"XOR", kKeyword | kOperatorWord},
};

// For each first letter A..Z, the range of kWordClasses starting with it: a word is compared
// with a handful of entries of its own length at most, never with the whole table.
struct LetterRanges {
  unsigned char from[27] = {};
  constexpr LetterRanges() {
    size_t k = 0;
    for (int letter = 0; letter < 26; ++letter) {
      from[letter] = static_cast<unsigned char>(k);
      while (k < std::size(kWordClasses) && kWordClasses[k].word[0] == 'A' + letter) ++k;
    }
    from[26] = static_cast<unsigned char>(k);
  }
};
constexpr LetterRanges kLetterRanges;
constexpr size_t kLongestWord = 11;  // DISTINCTROW

int ClassOf(std::string_view upper) {
  const unsigned char first = static_cast<unsigned char>(upper[0]);
  if (upper.size() < 2 || upper.size() > kLongestWord || first < 'A' || first > 'Z') return 0;
  for (size_t k = kLetterRanges.from[first - 'A']; k < kLetterRanges.from[first - 'A' + 1]; ++k) {
    const std::string_view word = kWordClasses[k].word;
    if (word.size() == upper.size() &&
        std::char_traits<char>::compare(word.data() + 1, upper.data() + 1, word.size() - 1) == 0)
      return kWordClasses[k].flags;
  }
  return 0;
}

// The length of the operator at the start of `s` (not empty): the longest one written there.
size_t OperatorLength(std::string_view s) {
  const char a = s[0];
  const char b = s.size() > 1 ? s[1] : '\0';
  switch (a) {
    case '-':
      if (b != '>') return 1;
      return s.size() > 2 && s[2] == '>' ? 3 : 2;  // ->> or ->
    case '<':
      return b == '>' || b == '=' || b == '<' ? 2 : 1;
    case '>':
      return b == '=' || b == '>' ? 2 : 1;
    case '!':
    case '=':
      return b == '=' ? 2 : 1;
    case '|':
      return b == '|' ? 2 : 1;
    default:
      return 1;
  }
}

}  // namespace

bool Token::IsOp(std::string_view op) const {
  return kind == kOperator && value == op;
}

std::vector<Token> Tokenize(std::string_view s, TokenText& store) {
  // Words are upper-cased in place as they are read; the rest of the copy is never looked at.
  store.upper.assign(s);
  char* const upper = store.upper.data();
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = s.size();
  out.reserve(n / 3 + 2);
  auto push = [&](Token::Kind kind, size_t begin, size_t end, std::string_view upper = {},
                  std::string_view value = {}) {
    out.push_back(Token{kind, begin, end, upper, value});
  };
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsSpace(c)) {
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const size_t close = s.find("*/", i + 2);
      if (close == std::string_view::npos) Unclosed("comment", s, i);
      i = close + 2;
      continue;
    }
    const size_t start = i;
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char closeChar = c == '[' ? ']' : static_cast<char>(c);
      ++i;
      bool closed = false;
      bool doubled = false;
      while (i < n) {
        const size_t close = s.find(closeChar, i);
        if (close == std::string_view::npos) break;
        if (closeChar != ']' && close + 1 < n && s[close + 1] == closeChar) {
          doubled = true;
          i = close + 2;
          continue;
        }
        i = close + 1;
        closed = true;
        break;
      }
      if (!closed) Unclosed(c == '\'' ? "string" : "name", s, start);
      std::string_view value = s.substr(start + 1, i - start - 2);
      if (doubled) {
        // The value with its doubled quotes undone, kept where the views can point.
        std::string& plain = store.unescaped.emplace_back();
        plain.reserve(value.size());
        for (size_t k = 0; k < value.size(); ++k) {
          plain.push_back(value[k]);
          if (value[k] == closeChar) ++k;
        }
        value = plain;
      }
      push(c == '\'' ? Token::kString : Token::kName, start, i, {}, value);
      continue;
    }
    if (c == '#') {
      const size_t close = s.find('#', i + 1);
      if (close == std::string_view::npos) Unclosed("date", s, i);
      push(Token::kDate, start, close + 1, {}, s.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(static_cast<unsigned char>(s[i + 1])))) {
      if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        while (i < n && IsHex(static_cast<unsigned char>(s[i]))) ++i;
      } else {
        while (i < n && (IsDigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
        if (i < n && (s[i] == 'e' || s[i] == 'E')) {
          size_t j = i + 1;
          if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
          if (j < n && IsDigit(static_cast<unsigned char>(s[j]))) {
            i = j;
            while (i < n && IsDigit(static_cast<unsigned char>(s[i]))) ++i;
          }
        }
      }
      // A number runs into no name: "1abc" is refused by SQLite, not split here.
      while (i < n && IsWordChar(static_cast<unsigned char>(s[i]))) ++i;
      push(Token::kNumber, start, i, {}, s.substr(start, i - start));
      continue;
    }
    if (IsWordStart(c)) {
      for (; i < n && IsWordChar(static_cast<unsigned char>(s[i])); ++i)
        if (s[i] >= 'a' && s[i] <= 'z') upper[i] = static_cast<char>(s[i] - 'a' + 'A');
      const std::string_view word(upper + start, i - start);
      const int flags = ClassOf(word);
      push(Token::kWord, start, i, word);
      out.back().keyword = (flags & kKeyword) != 0;
      out.back().operatorWord = (flags & kOperatorWord) != 0;
      continue;
    }
    if (c == '?' || ((c == ':' || c == '@' || c == '$') && i + 1 < n &&
                     IsWordChar(static_cast<unsigned char>(s[i + 1])))) {
      ++i;
      while (i < n && (IsWordChar(static_cast<unsigned char>(s[i])) || s[i] == ':')) ++i;
      push(Token::kParameter, start, i, {}, s.substr(start, i - start));
      continue;
    }
    switch (c) {
      case '(':
        push(Token::kLeftParen, start, ++i);
        continue;
      case ')':
        push(Token::kRightParen, start, ++i);
        continue;
      case ',':
        push(Token::kComma, start, ++i);
        continue;
      case '.':
        push(Token::kDot, start, ++i);
        continue;
      case ';':
        push(Token::kSemicolon, start, ++i);
        continue;
      default:
        break;
    }
    const size_t len = OperatorLength(s.substr(i));
    push(Token::kOperator, start, i + len, {}, s.substr(i, len));
    i += len;
  }
  push(Token::kEnd, n, n);
  return out;
}

}  // namespace bontaro::dao::jet
