// The condition test of filters, extracts and removal by condition: one field value against a
// compare value with one of the operators "=", ">", ">=", "<", "<=", "<>" (exactly; any other
// text never matches). A compare value with a leading and/or trailing "*" is a wildcard
// pattern; otherwise the kind (date, number, text) follows from the two values.
#pragma once

#include <string>

#include "bontaro/runtime/variant.h"

namespace bontaro {

// True when `fieldValue` <op> `compareValue`. Null on either side reads as "". Patterns:
// "*x" compares the end of the field's text with x, "x*" its start, "*x*" tests whether it
// contains x ("=" contains, "<>" does not), all without regard to case; "*" alone matches
// every value with "=" (and ">=", "<=") and none with "<>". Both dates (IsDate): compared as
// dates; both numeric (IsNumeric, tested last): as numbers; otherwise as upper-case texts.
// Conversion errors of the runtime pass through.
bool MatchCondition(Variant fieldValue, Variant compareValue, const std::string& strOperator);

// a <op> b under the runtime's variant comparison; False for any other operator.
bool CompareValues(const Variant& a, const Variant& b, const std::string& strOperator);

// a <op> b as numbers; False for any other operator.
bool CompareNumbers(const double& a, const double& b, const std::string& strOperator);
// The same for date serials.
bool CompareDates(const double& a, const double& b, const std::string& strOperator);

}  // namespace bontaro
