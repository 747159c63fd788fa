// FilterCondition: MatchCondition prepared once per compare value.
#include "bontaro/datalayer/filter_condition.h"

#include <exception>
#include <utility>

#include "bontaro/core/compare_operators.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"

namespace bontaro {
namespace {

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Three-way comparison of the upper case of the ASCII text `ascii` with `upper`. For an ASCII
// text this is the code-point order: any byte of 0x80 or above in `upper` stands for a code
// point of 0x80 or above, whether it starts a valid sequence or not.
int CompareAsciiUpper(std::string_view ascii, std::string_view upper) {
  const size_t n = ascii.size() < upper.size() ? ascii.size() : upper.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = static_cast<unsigned char>(ascii[i]);
    if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - ('a' - 'A'));
    const unsigned char b = static_cast<unsigned char>(upper[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (ascii.size() == upper.size()) return 0;
  return ascii.size() < upper.size() ? -1 : 1;
}

bool ApplyOperator(int cmp, const std::string& op) {
  if (op == "=") return cmp == 0;
  if (op == "<>") return cmp != 0;
  if (op == ">") return cmp > 0;
  if (op == ">=") return cmp >= 0;
  if (op == "<") return cmp < 0;
  return cmp <= 0;  // "<="; the constructor sends other operators to the general path
}

bool IsKnownOperator(const std::string& op) {
  return op == "=" || op == ">" || op == ">=" || op == "<" || op == "<=" || op == "<>";
}

}  // namespace

FilterCondition::FilterCondition(const Variant& compareValue, std::string op)
    : compare_(compareValue), op_(std::move(op)) {
  if (!IsKnownOperator(op_)) {
    general_ = true;
    return;
  }
  try {
    const Variant b = compareValue.IsNull() ? Variant("") : compareValue;
    const std::string text = CStr(b);
    const bool starts = !text.empty() && text.front() == '*';
    const bool ends = !text.empty() && text.back() == '*';
    if (starts && ends) {
      kind_ = Kind::Contains;
      pattern_ = text.size() >= 2 ? UCase(text.substr(1, text.size() - 2)) : std::string();
    } else if (starts) {
      kind_ = Kind::Suffix;
      pattern_ = UCase(text.substr(1));
    } else if (ends) {
      kind_ = Kind::Prefix;
      pattern_ = UCase(text.substr(0, text.size() - 1));
    } else {
      pattern_ = UCase(text);
    }
    patternLen_ = Len(pattern_);
    compareIsNumber_ = IsNumeric(b);
    compareIsDate_ = IsDate(b);
    if (compareIsNumber_) compareNumber_ = CDbl(b);
    if (compareIsDate_) compareDate_ = CDate(b);
  } catch (const std::exception&) {
    general_ = true;
  }
}

bool FilterCondition::MatchText(std::string_view text) const {
  switch (kind_) {
    case Kind::Text:
      if (IsAscii(text)) return ApplyOperator(CompareAsciiUpper(text, pattern_), op_);
      return CompareValues(Variant(UCase(text)), Variant(pattern_), op_);
    case Kind::Suffix:
      return CompareValues(Variant(UCase(Right(text, patternLen_))), Variant(pattern_), op_);
    case Kind::Prefix:
      return CompareValues(Variant(UCase(Left(text, patternLen_))), Variant(pattern_), op_);
    case Kind::Contains: {
      std::string upper = UCase(text);
      if (pattern_.empty()) {
        upper.clear();
      } else if (upper.find(pattern_) != std::string::npos) {
        upper = pattern_;
      }
      return CompareValues(Variant(upper), Variant(pattern_), op_);
    }
  }
  return false;
}

bool FilterCondition::Match(const Variant& fieldValue) const {
  if (general_) return MatchCondition(fieldValue, compare_, op_);
  if (fieldValue.IsNull()) {
    // Null reads as "", which is neither a number nor a date.
    return MatchText(std::string_view());
  }
  if (fieldValue.IsString()) {
    if (compareIsNumber_ && IsNumeric(fieldValue)) {
      return CompareNumbers(CDbl(fieldValue), compareNumber_, op_);
    }
    if (compareIsDate_ && IsDate(fieldValue)) {
      return CompareDates(CDate(fieldValue), compareDate_, op_);
    }
    return MatchText(fieldValue.AsString());
  }
  if (fieldValue.IsNumber() && compareIsNumber_) {
    return CompareNumbers(CDbl(fieldValue), compareNumber_, op_);
  }
  return MatchCondition(fieldValue, compare_, op_);
}

}  // namespace bontaro
