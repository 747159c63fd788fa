// Fuzz target: the translation of the engine's SQL dialect. Arbitrary text is either refused
// with the engine's error (a DaoError) or becomes exactly one statement: nothing but blanks
// and comments follows the end of the first complete statement of the output, as SQLite reads
// it. The translation of the output again is refused or one statement too (a translation
// never opens a second statement, whatever it writes). Every string literal and quoted name of
// the text is in the output as a string literal, or a quoted name, of the same value (a Like
// pattern in SQLite's form where it is written for SQLite's LIKE): nothing of the client's text
// is re-quoted into something else. Any other exception, a crash or a hang fails.
#include <sqlite3.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_lexer.h"
#include "bontaro/platform/dao/jet_like.h"
#include "bontaro/platform/dao/jet_translate.h"
#include "bontaro/platform/dao/sql_scan.h"
#include "fuzz/fuzz_support.h"

namespace {

using bontaro::fuzz::Fail;

// True when `sql` holds one statement: the first prefix that SQLite calls complete ends it,
// and only blanks and comments follow (a text without any complete prefix is one statement
// without its ";").
bool OneStatement(const std::string& sql) {
  for (size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] != ';') continue;
    const std::string prefix = sql.substr(0, i + 1);
    if (sqlite3_complete(prefix.c_str()))
      return bontaro::dao::OnlyBlanksAndComments(std::string_view(sql).substr(i + 1));
  }
  return true;
}

// The string literals and quoted names of `sql` as SQLite reads them ('...', "...", [...],
// `...`), each with its quotes undone; comments are skipped.
struct Quoted {
  std::set<std::string> strings;
  std::set<std::string> names;
};
Quoted QuotedParts(std::string_view sql) {
  Quoted out;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t close = sql.find("*/", i + 2);
      i = close == std::string_view::npos ? sql.size() : close + 2;
      continue;
    }
    if (c != '\'' && c != '"' && c != '`' && c != '[') {
      ++i;
      continue;
    }
    const char close = c == '[' ? ']' : c;
    std::string value;
    ++i;
    while (i < sql.size()) {
      if (sql[i] == close) {
        if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
          value.push_back(close);
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      value.push_back(sql[i++]);
    }
    (c == '\'' ? out.strings : out.names).insert(std::move(value));
  }
  return out;
}

// Fails unless every string literal and quoted name of `text` is in `out` with its meaning.
void CheckQuotedPartsKept(const std::string& text, const std::string& out) {
  namespace jet = bontaro::dao::jet;
  jet::TokenText store;
  std::vector<jet::Token> tokens;
  try {
    tokens = jet::Tokenize(text, store);
  } catch (const bontaro::dao::DaoError&) {
    Fail("the text was translated, yet its tokens are refused");
  }
  const Quoted written = QuotedParts(out);
  for (size_t k = 0; k < tokens.size(); ++k) {
    const jet::Token& t = tokens[k];
    const std::string value(t.value);
    if (t.Is(jet::Token::kString)) {
      if (written.strings.count(value)) continue;
      // A Like pattern written for SQLite's LIKE.
      std::string like;
      bool escaped = false;
      if (jet::LikePattern(value).ToSqliteLike(like, escaped) && written.strings.count(like))
        continue;
      Fail("the string literal '" + value + "' is not in the translation: " + out);
    }
    if (t.Is(jet::Token::kName)) {
      if (written.names.count(value)) continue;
      // The table of "DELETE [t].* FROM t" is left out with its "*".
      if (k > 0 && tokens[k - 1].IsWord("DELETE") && tokens[k + 1].Is(jet::Token::kDot) &&
          k + 2 < tokens.size() && tokens[k + 2].IsOp("*"))
        continue;
      Fail("the name [" + value + "] is not in the translation: " + out);
    }
  }
}

void Check(const std::string& text, int round) {
  std::string out;
  try {
    out = bontaro::dao::TranslateSql(text);
  } catch (const bontaro::dao::DaoError&) {
    return;  // refused with the engine's error
  }
  if (out.find('\0') != std::string::npos && text.find('\0') == std::string::npos)
    Fail("the translation wrote a NUL byte");
  if (!OneStatement(out)) Fail("the translation holds more than one statement: " + out);
  CheckQuotedPartsKept(text, out);
  if (round == 0) Check(out, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // SQLite reads a text up to its first NUL byte; so does every caller of the engine.
  const std::string upToNul = text.substr(0, text.find('\0'));
  try {
    Check(upToNul, 0);
  } catch (const std::exception& e) {
    Fail(std::string("unexpected exception: ") + e.what());
  }
  return 0;
}
