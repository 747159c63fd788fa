// FilterCondition: the condition test of MatchCondition with the compare value and the
// operator prepared once, for loops that test one column of many records (Filter). The
// compare value's text, pattern kind and its date and number readings are computed in the
// constructor; plain texts of the field are compared without building variants.
#pragma once

#include <string>
#include <string_view>

#include "bontaro/runtime/variant.h"

namespace bontaro {

class FilterCondition {
 public:
  // Prepares `compareValue` <op> tests. A compare value whose preparation fails (for example
  // one without a text form) makes every test go through MatchCondition itself.
  FilterCondition(const Variant& compareValue, std::string op);

  // Exactly MatchCondition(fieldValue, compareValue, op), errors included.
  bool Match(const Variant& fieldValue) const;

 private:
  enum class Kind { Text, Suffix, Prefix, Contains };
  enum class Op { Equal, NotEqual, Greater, GreaterEqual, Less, LessEqual };
  // The pattern or text comparison of a field's text (the kind chosen by the compare value).
  bool MatchText(std::string_view text) const;
  // Whether a three-way comparison result satisfies the operator.
  bool ApplyOperator(int cmp) const;

  Variant compare_;  // as given, for the general path
  std::string op_;
  Op opCode_ = Op::Equal;  // op_ read once (for the general path: any)
  bool general_ = false;   // test every value with MatchCondition
  Kind kind_ = Kind::Text;
  std::string pattern_;        // upper-case compare text (without its "*"s for patterns)
  int32_t patternLen_ = 0;     // characters of pattern_
  bool patternValid_ = false;  // pattern_ is valid UTF-8 (byte order = code-point order)
  bool compareIsNumber_ = false;
  bool compareIsDate_ = false;
  double compareNumber_ = 0;
  double compareDate_ = 0;
};

}  // namespace bontaro
