// SQL token scanner: quotes ('...', "...", [...], `...`), comments and nesting depth.
#include "bontaro/platform/dao/sql_scan.h"

#include <cctype>

namespace bontaro::dao {

namespace {
// Bytes from 0x80 up count as letters, which keeps UTF-8 names in one piece.
bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}
}  // namespace

std::vector<SqlToken> ScanSql(std::string_view s) {
  std::vector<SqlToken> out;
  int depth = 0;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      // Searching from i + 2 stops the star of the opening mark from also closing the comment.
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t start = i++;
      std::string text;
      while (i < s.size()) {
        if (s[i] == close) {
          // A doubled quote stands for one: 'it''s' gives it's. Brackets have no such escape, and
          // an unclosed quote runs to the end of the text.
          if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
            text.push_back(close);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text.push_back(s[i++]);
      }
      out.push_back({c == '\'' ? SqlToken::String : SqlToken::Quoted, text, depth, start});
    } else if (IsWordChar(c)) {
      // Dots are taken into the word, so t.order is the single token T.ORDER and does not match
      // the keyword ORDER.
      const size_t start = i;
      while (i < s.size() && (IsWordChar(s[i]) || s[i] == '.')) ++i;
      std::string text(s.substr(start, i - start));
      const bool number = std::isdigit(static_cast<unsigned char>(c)) != 0;
      // Upper-casing byte by byte keeps the length, which NamesIn needs to cut the original
      // spelling out of the text.
      if (!number)
        for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      out.push_back({number ? SqlToken::Number : SqlToken::Word, text, depth, start});
    } else {
      if (c == '(') {
        // Both parentheses carry the depth of the text around them: in COUNT(a) the tokens have
        // depths 0, 0, 1, 0. A stray closing one leaves the depth at 0.
        out.push_back({SqlToken::Symbol, "(", depth, i});
        ++depth;
      } else if (c == ')') {
        if (depth > 0) --depth;
        out.push_back({SqlToken::Symbol, ")", depth, i});
      } else {
        out.push_back({SqlToken::Symbol, std::string(1, c), depth, i});
      }
      ++i;
    }
  }
  return out;
}

bool HasReadOnlyShape(std::string_view sql) {
  static const char* kKeywords[] = {"JOIN",      "GROUP",  "HAVING", "DISTINCT", "UNION",
                                    "INTERSECT", "EXCEPT", "OVER",   "WINDOW"};
  static const char* kAggregates[] = {"COUNT", "SUM",   "AVG",          "MIN",
                                      "MAX",   "TOTAL", "GROUP_CONCAT", "STRING_AGG"};
  const auto tokens = ScanSql(sql);
  bool inSelectList = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const auto& t = tokens[i];
    // Subqueries lie at depth 1 or more, so a JOIN inside a parenthesized WHERE condition does not
    // make the outer statement read-only.
    if (t.depth != 0 || t.kind != SqlToken::Word) continue;
    for (const char* k : kKeywords)
      if (t.text == k) return true;
    if (t.text == "SELECT") inSelectList = true;
    if (t.text == "FROM") {
      inSelectList = false;
      // A comma in the FROM list at top level joins tables.
      for (size_t j = i + 1; j < tokens.size(); ++j) {
        const auto& u = tokens[j];
        if (u.depth != 0) continue;
        // Stops here so that commas in ORDER BY a, b are not taken for a join. GROUP need not be
        // listed, as it makes the result true anyway.
        if (u.kind == SqlToken::Word &&
            (u.text == "WHERE" || u.text == "ORDER" || u.text == "LIMIT"))
          break;
        if (u.kind == SqlToken::Symbol && u.text == ",") return true;
      }
    }
    // A function name counts if an opening parenthesis follows, so a column called Count is not an
    // aggregate.
    if (inSelectList && i + 1 < tokens.size() && tokens[i + 1].text == "(")
      for (const char* a : kAggregates)
        if (t.text == a) return true;
  }
  return false;
}

std::vector<std::string> NamesIn(std::string_view sql) {
  std::vector<std::string> names;
  for (const auto& t : ScanSql(sql)) {
    if (t.kind == SqlToken::Quoted) {
      names.push_back(t.text);
    } else if (t.kind == SqlToken::Word) {
      // Qualified names "a.b" give both parts.
      size_t start = 0;
      // Cuts from the original text: Orders.Date gives Orders and Date. A word that ends in a dot,
      // as in t.*, gives t and an empty name. Keywords are returned like other words.
      const std::string raw(sql.substr(t.offset, t.text.size()));
      while (start <= raw.size()) {
        const size_t dot = raw.find('.', start);
        names.push_back(
            raw.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
      }
    }
  }
  return names;
}

std::string ViewSelectText(std::string_view createSql) {
  for (const auto& t : ScanSql(createSql)) {
    // A column list in parentheses is at depth 1 and a quoted "AS" is not a Word, so neither
    // matches. In CREATE VIEW v AS SELECT 1 the word is at 14, and the text from 16 on is kept,
    // less its leading blanks.
    if (t.depth == 0 && t.kind == SqlToken::Word && t.text == "AS") {
      std::string_view rest = createSql.substr(t.offset + 2);
      while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
        rest.remove_prefix(1);
      return std::string(rest);
    }
  }
  return std::string(createSql);
}

std::string StripTrailingSemicolons(std::string_view sql) {
  while (!sql.empty() &&
         (sql.back() == ';' || std::isspace(static_cast<unsigned char>(sql.back()))))
    sql.remove_suffix(1);
  return std::string(sql);
}

bool OnlyBlanksAndComments(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i]))) {
      ++i;
    } else if (s.compare(i, 2, "--") == 0) {
      const size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end + 1;
    } else if (s.compare(i, 2, "/*") == 0) {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else {
      // A semicolon counts as text too, so the rest after the first one in SELECT 1;; does not
      // pass.
      return false;
    }
  }
  return true;
}

size_t FindTopLevelKeyword(std::string_view sql, std::string_view first, std::string_view second) {
  auto is = [](const SqlToken& t, std::string_view word) {
    // Scanned words are already upper-case, so just the caller's letters need raising. The length
    // test keeps ORDERS from matching ORDER.
    if (t.kind != SqlToken::Word || t.depth != 0 || t.text.size() != word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (t.text[k] != std::toupper(static_cast<unsigned char>(word[k]))) return false;
    return true;
  };
  const auto tokens = ScanSql(sql);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!is(tokens[i], first)) continue;
    // Neighbouring tokens are compared, so blanks or comments between ORDER and BY make no
    // difference.
    if (second.empty() || (i + 1 < tokens.size() && is(tokens[i + 1], second)))
      return tokens[i].offset;
  }
  return std::string_view::npos;
}

}  // namespace bontaro::dao
