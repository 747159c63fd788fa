// Tokenizer of the engine's SQL dialect; see jet_lexer.h.
#include "bontaro/platform/dao/jet_lexer.h"

#include <cctype>

#include "bontaro/platform/dao/dao_error.h"

namespace bontaro::dao::jet {

namespace {

bool IsWordStart(unsigned char c) {
  return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool IsWordChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

[[noreturn]] void Unclosed(const char* what, std::string_view text, size_t from) {
  std::string excerpt(text.substr(from, 40));
  throw DaoError(
      kErrSyntax, "DAO.Database",
      std::string("Syntax error in ") + what + " in query expression '" + excerpt + "'.");
}

}  // namespace

bool Token::IsOp(std::string_view op) const {
  return kind == kOperator && value == op;
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  const size_t n = s.size();
  auto push = [&](Token::Kind kind, size_t begin, size_t end, std::string upper = {},
                  std::string value = {}) {
    out.push_back(Token{kind, begin, end, std::move(upper), std::move(value)});
  };
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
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
          if (closeChar != ']' && i + 1 < n && s[i + 1] == closeChar) {
            value.push_back(closeChar);
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        value.push_back(s[i++]);
      }
      if (!closed) Unclosed(c == '\'' ? "string" : "name", s, start);
      push(c == '\'' ? Token::kString : Token::kName, start, i, {}, std::move(value));
      continue;
    }
    if (c == '#') {
      const size_t close = s.find('#', i + 1);
      if (close == std::string_view::npos) Unclosed("date", s, i);
      push(Token::kDate, start, close + 1, {}, std::string(s.substr(i + 1, close - i - 1)));
      i = close + 1;
      continue;
    }
    if (std::isdigit(c) ||
        (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        while (i < n && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
      } else {
        while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
        if (i < n && (s[i] == 'e' || s[i] == 'E')) {
          size_t j = i + 1;
          if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
          if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
            i = j;
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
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
      std::string word(s.substr(start, i - start));
      std::string upper = word;
      for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      push(Token::kWord, start, i, std::move(upper), std::move(word));
      continue;
    }
    if (c == '?' || ((c == ':' || c == '@' || c == '$') && i + 1 < n &&
                     IsWordChar(static_cast<unsigned char>(s[i + 1])))) {
      ++i;
      while (i < n && (IsWordChar(static_cast<unsigned char>(s[i])) || s[i] == ':')) ++i;
      push(Token::kParameter, start, i, {}, std::string(s.substr(start, i - start)));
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
    static constexpr std::string_view kLong[] = {
        "->>", "<>", "!=", "==", "<=", ">=", "||", "<<", ">>", "->"};
    size_t len = 1;
    for (std::string_view op : kLong)
      if (s.substr(i, op.size()) == op) {
        len = op.size();
        break;
      }
    push(Token::kOperator, start, i + len, {}, std::string(s.substr(i, len)));
    i += len;
  }
  push(Token::kEnd, n, n);
  return out;
}

}  // namespace bontaro::dao::jet
