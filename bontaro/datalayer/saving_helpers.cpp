// Module helpers of the save path; see saving_helpers.h.
#include "bontaro/datalayer/saving_helpers.h"

#include "bontaro/platform/dao/sql_scan.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"

namespace bontaro {

std::string GetToken(std::string text, ByRef<std::string> delimiter, ByRef<int32_t> index) {
  const std::string& delim = delimiter.get();
  const int32_t wanted = index.get();
  if (wanted < 1) return std::string();
  if (delim.empty()) return wanted == 1 ? text : std::string();

  // Count the delimiters of the text itself: part `wanted` needs wanted - 1 of them.
  int32_t own = 0;
  for (size_t pos = text.find(delim); pos != std::string::npos;
       pos = text.find(delim, pos + delim.size()))
    ++own;
  if (own < wanted - 1) return std::string();

  // The sentinel makes the last part end with a delimiter, like every other part.
  text += delim;
  text += "***********";
  size_t start = 0;
  for (int32_t k = 1;; ++k) {
    const size_t end = text.find(delim, start);
    if (end == std::string::npos) return std::string();
    if (k == wanted) return text.substr(start, end - start);
    start = end + delim.size();
  }
}

std::string TempQueryName(double localTime) {
  std::string timeText = FormatLongTime(localTime);
  std::string colon = ":";
  return "DataLayer_" + GetToken(timeText, colon, 1) + GetToken(timeText, colon, 2) +
         GetToken(timeText, colon, 3);
}

namespace {
std::function<double()>& TempQueryClock() {
  thread_local std::function<double()> clock;
  return clock;
}
}  // namespace

void SetTempQueryClock(std::function<double()> clock) {
  TempQueryClock() = std::move(clock);
}

std::string TempQueryName() {
  const auto& clock = TempQueryClock();
  return TempQueryName(clock ? clock() : Now());
}

std::string StripIdRestriction(const std::string& query) {
  // Read as tokens, so that "WHERE ID =" inside a quoted text or a name such as "Nowhere" is
  // no restriction, and cut from the original text: upper-casing names beyond ASCII would
  // change them for SQLite ("Bücher" is not "BÜCHER").
  const auto tokens = dao::ScanSql(query);
  auto isWord = [](const dao::SqlToken& t, const char* word) {
    return t.kind == dao::SqlToken::Word && t.depth == 0 && t.text == word;
  };
  bool restricted = false;
  for (size_t i = 0; i + 2 < tokens.size() && !restricted; ++i)
    restricted = isWord(tokens[i], "WHERE") && isWord(tokens[i + 1], "ID") &&
                 tokens[i + 2].kind == dao::SqlToken::Symbol && tokens[i + 2].text == "=";
  if (!restricted) return query;
  return query.substr(0, dao::FindTopLevelKeyword(query, "WHERE"));
}

std::string NullToEmpty(const Variant& value) {
  if (value.IsNull()) return std::string();
  return CStr(value);
}

}  // namespace bontaro
