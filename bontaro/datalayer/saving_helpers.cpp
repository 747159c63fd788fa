// Module helpers of the save path; see saving_helpers.h.
#include "bontaro/datalayer/saving_helpers.h"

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
  const std::string upper = UCase(query);
  if (upper.find("WHERE ID =") == std::string::npos && upper.find("WHERE ID=") == std::string::npos)
    return query;
  return upper.substr(0, upper.find("WHERE"));
}

std::string NullToEmpty(const Variant& value) {
  if (value.IsNull()) return std::string();
  return CStr(value);
}

}  // namespace bontaro
