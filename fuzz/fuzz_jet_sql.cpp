// Fuzz target: the translation of the engine's SQL dialect. Arbitrary text is either refused
// with the engine's error (a DaoError) or becomes exactly one statement: nothing but blanks
// and comments follows the end of the first complete statement of the output, as SQLite reads
// it. The translation of the output again is refused or one statement too (a translation
// never opens a second statement, whatever it writes). Any other exception, a crash or a hang
// fails.
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "bontaro/platform/dao/dao_error.h"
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
