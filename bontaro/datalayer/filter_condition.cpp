// FilterCondition: MatchCondition prepared once per compare value.
#include "bontaro/datalayer/filter_condition.h"

#include <exception>
#include <utility>

#include "bontaro/core/compare_operators.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"

namespace bontaro {
namespace {

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    if (len == 0 || (len == 2 && c < 0xC2) || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// CompareUpperLatin1's answer when it met a character it cannot upper-case by itself.
constexpr int kNotLatin1 = 2;

// Three-way comparison of the upper case of `text` with the valid UTF-8 text `upper`, for
// texts of characters whose simple upper case is a fixed byte change: ASCII (a-z become A-Z)
// and the Latin-1 letters (two bytes, 0xC2 or 0xC3 first; U+00E0..U+00FE but U+00F7 lose
// 0x20 on their second byte), but U+00B5 and U+00FF, whose upper case lies outside Latin-1.
// Both sides are valid UTF-8 then, whose byte order is the code-point order. The upper case
// of each character depends on that character alone, so the answer is known at the first
// difference; kNotLatin1 when another character comes before it.
int CompareUpperLatin1(std::string_view text, std::string_view upper) {
  const size_t n = text.size();
  const size_t m = upper.size();
  size_t i = 0;
  while (i < n) {
    if (i >= m) return 1;  // the upper case of the rest is not empty
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const unsigned char u = static_cast<unsigned char>(upper[i]);
    if (c < 0x80) {
      const unsigned char a = (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
      if (a != u) return a < u ? -1 : 1;
      ++i;
      continue;
    }
    if ((c != 0xC2 && c != 0xC3) || i + 1 >= n) return kNotLatin1;
    unsigned char d = static_cast<unsigned char>(text[i + 1]);
    if ((d & 0xC0) != 0x80 || (c == 0xC2 && d == 0xB5) || (c == 0xC3 && d == 0xBF)) {
      return kNotLatin1;
    }
    if (c == 0xC3 && d >= 0xA0 && d != 0xB7) d = static_cast<unsigned char>(d - 0x20);
    if (c != u) return c < u ? -1 : 1;
    if (i + 1 >= m) return 1;
    const unsigned char v = static_cast<unsigned char>(upper[i + 1]);
    if (d != v) return d < v ? -1 : 1;
    i += 2;
  }
  return n == m ? 0 : -1;
}

}  // namespace

bool FilterCondition::ApplyOperator(int cmp) const {
  switch (opCode_) {
    case Op::Equal:
      return cmp == 0;
    case Op::NotEqual:
      return cmp != 0;
    case Op::Greater:
      return cmp > 0;
    case Op::GreaterEqual:
      return cmp >= 0;
    case Op::Less:
      return cmp < 0;
    case Op::LessEqual:
      return cmp <= 0;
  }
  return false;
}

FilterCondition::FilterCondition(const Variant& compareValue, std::string op)
    : compare_(compareValue), op_(std::move(op)) {
  static constexpr std::pair<std::string_view, Op> kOperators[] = {
      {"=", Op::Equal},         {"<>", Op::NotEqual}, {">", Op::Greater},
      {">=", Op::GreaterEqual}, {"<", Op::Less},      {"<=", Op::LessEqual}};
  general_ = true;  // other operators take the general path
  for (const auto& [text, code] : kOperators) {
    if (op_ == text) {
      opCode_ = code;
      general_ = false;
    }
  }
  if (general_) return;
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
    patternValid_ = IsValidUtf8(pattern_);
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
    case Kind::Text: {
      if (patternValid_) {
        const int cmp = CompareUpperLatin1(text, pattern_);
        if (cmp != kNotLatin1) return ApplyOperator(cmp);
      }
      return CompareValues(Variant(UCase(text)), Variant(pattern_), op_);
    }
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
