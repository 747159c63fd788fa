/*
 * Cuts one line of delimited text into raw fields and, separately, turns the text of a field into
 * the value a worksheet cell would hold. SplitFields asks DelimiterAt at each unquoted position,
 * so a delimiter may be several bytes long. GeneralValue tries Boolean, number and date in that
 * order and falls back to the untouched text. The two share no state and neither calls the other;
 * the check of grouped numbers depends on the current regional settings.
 */
#include "bontaro/platform/spreadsheet/text_fields.h"

#include <cstdint>

#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/text.h"

namespace bontaro::xl {
namespace {

bool StartsWithAt(std::string_view s, size_t i, const std::string& d) {
  return !d.empty() && s.compare(i, d.size(), d) == 0;
}

// The length of the delimiter starting at s[i], 0 when none does.
size_t DelimiterAt(std::string_view s, size_t i, const SplitRules& rules) {
  // The first delimiter in the list that matches wins, so with "," listed ahead of ",," the longer
  // one is not reached.
  for (const auto& d : rules.delimiters)
    if (StartsWithAt(s, i, d)) return d.size();
  return 0;
}

// True when the grouping separators of a number text stand where a worksheet reads them:
// between groups of three digits of the integer part ("1,234,567"); false for "15.01.2024".
bool GroupingFitsWorksheet(std::string_view text) {
  const auto& rs = CurrentRegionalSettings();
  const size_t first = text.find(rs.groupingSeparator);
  if (first == std::string_view::npos) return true;
  size_t end = text.find(rs.decimalSeparator);
  if (end == std::string_view::npos) end = text.find_first_of("eE");
  if (end == std::string_view::npos) end = text.size();
  if (first > end) return false;
  size_t digits = 0;
  bool grouped = false;
  for (size_t i = 0; i < end; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == rs.groupingSeparator) {
      // The first group may hold one to three digits and each later one exactly three: "1,234,567"
      // passes, while "15.01.2024" with "." as the separator fails at the second ".", after only
      // two digits.
      if (digits == 0 || (grouped && digits != 3) || (!grouped && digits > 3)) return false;
      grouped = true;
      digits = 0;
    } else if (digits > 0 || grouped) {
      return false;
    }
  }
  return digits == 3;
}

}  // namespace

std::vector<std::string> SplitFields(std::string_view line, const SplitRules& rules) {
  std::vector<std::string> fields;
  std::string field;
  size_t i = 0;
  bool atFieldStart = true;
  while (i <= line.size()) {
    if (i == line.size()) {
      // Reaching the end closes the last field, so an empty line gives one empty field, and "a;"
      // split at ";" gives "a" and "".
      fields.push_back(std::move(field));
      break;
    }
    if (atFieldStart && rules.qualifier && line[i] == rules.qualifier) {
      ++i;
      while (i < line.size()) {
        if (line[i] == rules.qualifier) {
          if (i + 1 < line.size() && line[i + 1] == rules.qualifier) {
            field += rules.qualifier;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      atFieldStart = false;
      continue;
    }
    atFieldStart = false;
    if (const size_t n = DelimiterAt(line, i, rules)) {
      fields.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      field.clear();
      i += n;
      if (rules.consecutiveAsOne) {
        while (i < line.size()) {
          const size_t m = DelimiterAt(line, i, rules);
          if (m == 0) break;
          i += m;
        }
      }
      atFieldStart = true;
      continue;
    }
    field += line[i++];
  }
  return fields;
}

Variant GeneralValue(std::string_view text) {
  if (text.empty()) return Variant();
  const std::string trimmed = Trim(text);
  // Blank text is not Empty: it stays text, with its spaces.
  if (trimmed.empty()) return Variant(text);
  const std::string upper = UCase(trimmed);
  if (upper == "TRUE") return Variant(true);
  if (upper == "FALSE") return Variant(false);
  // "&H" / "&O" prefixed texts are numbers to the runtime, not to a worksheet.
  if (trimmed[0] != '&') {
    try {
      double number = 0;
      if (GroupingFitsWorksheet(trimmed) && ParseNumericText(trimmed, number))
        return Variant(number);
    } catch (const std::exception&) {
      return Variant(text);  // beyond the Double range: keep the text
    }
  }
  double serial = 0;
  if (ParseDateText(trimmed, serial)) return Variant::FromDate(serial);
  return Variant(text);
}

}  // namespace bontaro::xl
