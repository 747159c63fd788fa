// Fuzz target: the translation of the engine's SQL dialect for PostgreSQL. Arbitrary text is
// either refused with the engine's error (a DaoError) or becomes exactly one statement as the
// server reads it: no ";" outside literals and quoted names, no comment (the server nests
// comments), no dollar quoting (a "$" only as a parameter $n). Any other exception, a crash or
// a hang fails.
#include <cctype>
#include <string>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_translate.h"
#include "fuzz/fuzz_support.h"

namespace {

using bontaro::fuzz::Fail;

bool WordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Reads `sql` as the server's lexer does for the forms the translation writes; fails on a
// second statement or a form that could hide one.
void CheckOneStatement(const std::string& sql) {
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // 'text' with '' inside, E'text' with \ escapes too, "name" with "" inside.
      const bool escapes = c == '\'' && i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                           (i < 2 || !WordChar(sql[i - 2]));
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= sql.size()) Fail("an unclosed literal or name: " + sql);
        if (escapes && sql[j] == '\\') {
          ++j;
          continue;
        }
        if (sql[j] == c) {
          if (j + 1 < sql.size() && sql[j + 1] == c) {
            ++j;
            continue;
          }
          break;
        }
      }
      i = j;
      continue;
    }
    if (c == ';') Fail("a \";\" in the translation: " + sql);
    if ((c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') ||
        (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*'))
      Fail("a comment in the translation: " + sql);
    if (c == '$' && (i + 1 >= sql.size() || !std::isdigit(static_cast<unsigned char>(sql[i + 1]))))
      Fail("a \"$\" that is no parameter: " + sql);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string upToNul = text.substr(0, text.find('\0'));
  try {
    const std::string out =
        bontaro::dao::TranslateSql(upToNul, bontaro::dao::SqlDialect::kPostgreSQL);
    if (out.find('\0') != std::string::npos) Fail("the translation wrote a NUL byte");
    CheckOneStatement(out);
  } catch (const bontaro::dao::DaoError&) {
    // refused with the engine's error
  } catch (const std::exception& e) {
    Fail(std::string("unexpected exception: ") + e.what());
  }
  return 0;
}
