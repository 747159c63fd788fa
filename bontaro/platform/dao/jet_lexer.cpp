// Tokenizer of the engine's SQL dialect; see jet_lexer.h.
#include "bontaro/platform/dao/jet_lexer.h"

#include <iterator>

#include "bontaro/platform/dao/dao_error.h"

namespace bontaro::dao::jet {

namespace {

// ASCII classes without the C library's locale lookups.
bool IsAlpha(unsigned char c) {
  // Setting bit 0x20 turns an ASCII capital into its small letter ('A' 0x41 becomes 0x61), so one
  // range test covers both cases; '@' and '[' land just outside the range, and bytes from 0x80 up
  // stay above it.
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool IsSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsHex(unsigned char c) {
  return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
bool IsWordStart(unsigned char c) {
  // Bytes from 0x80 up count as letters, so a UTF-8 name with umlauts stays one word without being
  // decoded.
  return IsAlpha(c) || c == '_' || c >= 0x80;
}
bool IsWordChar(unsigned char c) {
  // '$' may follow inside a word but not start one: Left$ is a single word, while $name is read as
  // a parameter.
  return IsAlpha(c) || IsDigit(c) || c == '_' || c == '$' || c >= 0x80;
}

// `from` must not lie beyond the end of the text, or substr throws an exception of its own. The
// excerpt is cut to 40 bytes.
[[noreturn]] void Unclosed(const char* what, std::string_view text, size_t from) {
  std::string excerpt(text.substr(from, 40));
  throw DaoError(
      kErrSyntax, "DAO.Database",
      std::string("Syntax error in ") + what + " in query expression '" + excerpt + "'.");
}

// The words the parser treats specially, sorted for a binary search: keywords never start
// an expression (SELECT, FROM, AND, ...); operator words continue one (AND, LIKE, IN, ...).
constexpr int kKeyword = 1;
// GLOB, MATCH, REGEXP and NOT carry this flag without kKeyword, so the parser also lets them begin
// an expression, as NOT does and as a column of such a name would.
constexpr int kOperatorWord = 2;
struct WordClass {
  std::string_view word;
  int flags;
};
// Keep the words upper-cased, unique and in ascending byte order (IN before INDEX, NOT before
// NOTNULL): ClassOf halves this table and would miss a word that is out of place.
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

// Searches the half-open range [lo, hi), which shrinks at each step until it is empty. The word
// must already be upper-cased; 0 means an ordinary name.
int ClassOf(std::string_view upper) {
  size_t lo = 0, hi = std::size(kWordClasses);
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const int c = kWordClasses[mid].word.compare(upper);
    if (c == 0) return kWordClasses[mid].flags;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0;
}

}  // namespace

bool Token::IsOp(std::string_view op) const {
  return kind == kOperator && value == op;
}

std::vector<Token> Tokenize(std::string_view s, std::string& upperText) {
  // Upper-casing changes single bytes and leaves the length alone, so an offset in `s` is the same
  // offset in `upperText`.
  upperText.assign(s);
  for (char& ch : upperText)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  const std::string_view upperView(upperText);
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = s.size();
  out.reserve(n / 3 + 2);
  auto push = [&](Token::Kind kind, size_t begin, size_t end, std::string_view upper = {},
                  std::string&& value = {}) {
    out.push_back(Token{kind, begin, end, upper, std::move(value)});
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
      std::string value;
      ++i;
      bool closed = false;
      while (i < n) {
        if (s[i] == closeChar) {
          // A doubled quote stands for one quote: 'it''s' gives the value it's. Brackets have no
          // such form, so a bracketed name ends at its first "]".
          if (closeChar != ']' && i + 1 < n && s[i + 1] == closeChar) {
            value.push_back(closeChar);
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        // Bytes are copied as they are; a multi-byte UTF-8 character cannot contain a quote or
        // bracket byte, so the value is not cut inside a character.
        value.push_back(s[i++]);
      }
      if (!closed) Unclosed(c == '\'' ? "string" : "name", s, start);
      push(c == '\'' ? Token::kString : Token::kName, start, i, {}, std::move(value));
      continue;
    }
    if (c == '#') {
      const size_t close = s.find('#', i + 1);
      if (close == std::string_view::npos) Unclosed("date", s, i);
      // The text between the hashes is not checked here; the parser's ParseDateLiteral decides
      // whether it is a date.
      push(Token::kDate, start, close + 1, {}, std::string(s.substr(i + 1, close - i - 1)));
      i = close + 1;
      continue;
    }
    // A dot starts a number when a digit follows it, so ".5" is a number while the dot of "t.name"
    // becomes a kDot token.
    if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(static_cast<unsigned char>(s[i + 1])))) {
      if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        while (i < n && IsHex(static_cast<unsigned char>(s[i]))) ++i;
      } else {
        while (i < n && (IsDigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
        if (i < n && (s[i] == 'e' || s[i] == 'E')) {
          size_t j = i + 1;
          if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
          // The exponent is taken when a digit follows the optional sign: "2E-3" is one number. In
          // "2E-x" the word loop below takes the "E", and "-" becomes an operator of its own.
          if (j < n && IsDigit(static_cast<unsigned char>(s[j]))) {
            i = j;
            while (i < n && IsDigit(static_cast<unsigned char>(s[i]))) ++i;
          }
        }
      }
      // A number runs into no name: "1abc" is refused by SQLite, not split here.
      while (i < n && IsWordChar(static_cast<unsigned char>(s[i]))) ++i;
      push(Token::kNumber, start, i, {}, std::string(s.substr(start, i - start)));
      continue;
    }
    if (IsWordStart(c)) {
      while (i < n && IsWordChar(static_cast<unsigned char>(s[i]))) ++i;
      const std::string_view upper = upperView.substr(start, i - start);
      const int flags = ClassOf(upper);
      push(Token::kWord, start, i, upper);
      // The flags are set on the token just pushed, because `push` takes no flags. A word's
      // `value` stays empty; its text is reached through `upper` or the offsets.
      out.back().keyword = (flags & kKeyword) != 0;
      out.back().operatorWord = (flags & kOperatorWord) != 0;
      continue;
    }
    // "?" is a parameter even when alone; ":", "@" and "$" need a word character behind them and
    // otherwise fall through to the operators.
    if (c == '?' || ((c == ':' || c == '@' || c == '$') && i + 1 < n &&
                     IsWordChar(static_cast<unsigned char>(s[i + 1])))) {
      ++i;
      while (i < n && (IsWordChar(static_cast<unsigned char>(s[i])) || s[i] == ':')) ++i;
      push(Token::kParameter, start, i, {}, std::string(s.substr(start, i - start)));
      continue;
    }
    switch (c) {
      case '(':
        // `start` was saved before the increment, so the token spans exactly the one character.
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
    // The first entry that fits wins, so "->>" must come before "->", or it would be split into
    // "->" and ">".
    static constexpr std::string_view kLong[] = {
        "->>", "<>", "!=", "==", "<=", ">=", "||", "<<", ">>", "->"};
    // A byte that no rule above claims becomes an operator of one character, so the loop advances
    // on every pass and the parser decides what to do with it.
    size_t len = 1;
    for (std::string_view op : kLong)
      if (s.substr(i, op.size()) == op) {
        len = op.size();
        break;
      }
    push(Token::kOperator, start, i + len, {}, std::string(s.substr(i, len)));
    i += len;
  }
  // The empty token at the end of the text lets the parser look at the first token even when the
  // text is blank.
  push(Token::kEnd, n, n);
  return out;
}

}  // namespace bontaro::dao::jet
