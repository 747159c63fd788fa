// clsAnalyzer conditional fill, replace and counting: FillIf, ReplaceField, OccurrenceCount
// and SingleOccurrence.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "bontaro/calc/analyzer.h"
#include "bontaro/calc/value_reading.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"

namespace bontaro {
namespace {

// A FillIf operand: a field (position > 0) or a literal.
struct Operand {
  // Stays 0 when the operand's text names no column or cannot be formed; Of then returns the
  // literal.
  int32_t position = 0;
  Variant literal;
  Variant Of(const clsOfflineRecord& record) const {
    return position > 0 ? FieldValueAt(record, position) : literal;
  }
};

// The leading number of a text form with "," read as ".".
double CommaNumber(const Variant& v) {
  // "2,50 EUR" is read as 2.5.
  std::string text = CStr(v);
  std::replace(text.begin(), text.end(), ',', '.');
  return Val(std::string_view(text));
}

// The key OccurrenceCount compares without MatchCase: the text form, blanks trimmed, lower case.
std::string LooseKey(const Variant& v) {
  // PivotCountOnly builds its counting keys with the same three calls, so a change to this rule
  // has to be made there too.
  return LCase(Trim(CStr(v)));
}

}  // namespace

// Resolves each operand once, before the walk, as a field or a literal; a literal whose text
// equals a column name is therefore read as that field. Each record is then compared and filled on
// its own, and a failing record does not stop the others. Only the last failure is reported.
void clsAnalyzer::FillIf(const Variant& FieldNameOrValue1, const std::string& Operator,
                         const Variant& FieldNameOrValue2, const std::string& FieldNameToFill,
                         const Variant& FillWithFieldnameOrValue,
                         const std::optional<Variant>& ElseFillWithFieldnameOrValue,
                         const bool& NumericCompare) {
  std::string lastFailure;
  bool failed = false;
  const auto note = [&](const std::exception& e) {
    lastFailure = DescriptionOf(e);
    failed = true;
  };
  const auto operand = [&](const Variant& v) {
    Operand o;
    o.literal = v;
    try {
      o.position = ColumnOf(CStr(v));
    } catch (const std::exception& e) {
      note(e);
    }
    return o;
  };
  const Operand a = operand(FieldNameOrValue1);
  const Operand b = operand(FieldNameOrValue2);
  const Operand fill = operand(FillWithFieldnameOrValue);
  // Kept apart from the operand's content: without an else argument, records that miss the
  // condition stay untouched, whereas an else argument holding an empty value is written.
  const bool hasElse = ElseFillWithFieldnameOrValue.has_value();
  const Operand otherwise = hasElse ? operand(*ElseFillWithFieldnameOrValue) : Operand();
  const int32_t target = ColumnOf(FieldNameToFill);

  enum class Op { kEq, kGt, kLt, kNe, kNone };
  // Any other operator text becomes kNone, which keeps the loop from starting: no record changes
  // and no message appears.
  const Op op = Operator == "="    ? Op::kEq
                : Operator == ">"  ? Op::kGt
                : Operator == "<"  ? Op::kLt
                : Operator == "<>" ? Op::kNe
                                   : Op::kNone;
  try {
    if (!records_) RaiseRuntimeError(91);
    const int32_t count = records_->Count();
    for (int32_t i = 1; i <= count && op != Op::kNone; ++i) {
      try {
        clsOfflineRecord& record = *records_->Item(i);
        const Variant va = a.Of(record);
        const Variant vb = b.Of(record);
        int cmp = 0;
        // The numeric mode compares leading numbers: "10" and "9,5" become 10 and 9.5, so cmp is 1
        // and ">" holds.
        if (NumericCompare) {
          const double na = CommaNumber(va);
          const double nb = CommaNumber(vb);
          cmp = na < nb ? -1 : (na > nb ? 1 : 0);
        } else {
          cmp = CompareVariants(va, vb);
        }
        // The last branch can only mean kNe, because the loop does not run with kNone.
        const bool holds = op == Op::kEq   ? cmp == 0
                           : op == Op::kGt ? cmp > 0
                           : op == Op::kLt ? cmp < 0
                                           : cmp != 0;
        if (holds) {
          WriteFieldAt(record, target, fill.Of(record));
        } else if (hasElse) {
          WriteFieldAt(record, target, otherwise.Of(record));
        }
      } catch (const std::exception& e) {
        note(e);
      }
    }
  } catch (const std::exception& e) {
    note(e);
  }
  if (failed) Report("Analyzer.CalculateFields: " + lastFailure);
}

// Replaces matching values in one column. A single try surrounds the walk, so unlike in FillIf the
// first failure ends it; records already written keep their new value.
void clsAnalyzer::ReplaceField(const std::string& FieldName, const Variant& SourceValue,
                               const Variant& TargetValue, const bool& StringCompare,
                               const bool& MatchCase, const bool& PartOnly) {
  // Any one of the three flags selects comparison by text, so MatchCase or PartOnly works without
  // StringCompare.
  const bool textCompare = StringCompare || MatchCase || PartOnly;
  try {
    const int32_t position = ColumnOf(FieldName);
    if (!records_) RaiseRuntimeError(91);
    const int32_t count = records_->Count();
    // Leaves before the arguments are converted, so with no records a value without a text form is
    // not reported.
    if (count == 0) return;
    const std::string newText = CStr(TargetValue);
    const std::string sourceText = CStr(SourceValue);
    const std::string sourceTrimmed = Trim(sourceText);
    const std::string sourceLower = LCase(sourceTrimmed);
    for (int32_t i = 1; i <= count; ++i) {
      clsOfflineRecord& record = *records_->Item(i);
      const Variant value = FieldValueAt(record, position);
      bool found = false;
      // The new value is written as text, even when TargetValue is a number.
      std::string written = newText;
      if (textCompare) {
        const std::string full = CStr(value);
        const std::string current = Trim(full);
        found = MatchCase ? sourceTrimmed == current : sourceLower == LCase(current);
        // Tried only after the whole value did not match. The search is case-sensitive whatever
        // MatchCase says and uses the untrimmed source text, while the replacement works on the
        // untrimmed value: "ab" to "x" turns " cab " into " cx ", but " ab " matches as a whole
        // and becomes "x".
        if (!found && PartOnly && current.find(sourceText) != std::string::npos) {
          written = Replace(full, sourceText, newText);
          found = true;
        }
      } else {
        found = CompareVariants(SourceValue, value) == 0;
      }
      if (found) WriteFieldAt(record, position, Variant(written));
    }
  } catch (const std::exception& e) {
    Report("Analyzer.ReplaceField " + FieldName + ": " + DescriptionOf(e));
  }
}

// With MatchCase the values themselves are compared through CompareVariants; without it, their
// LooseKey texts. An unknown field or a missing record list gives 0 without a report.
int32_t clsAnalyzer::OccurrenceCount(const std::string& FieldName, const Variant& SearchValue,
                                     const bool& MatchCase) {
  const int32_t position = ColumnOf(FieldName);
  if (position == 0 || !records_) return 0;
  std::string key;
  if (!MatchCase) {
    try {
      key = LooseKey(SearchValue);
    } catch (const std::exception&) {
      return 0;  // a search value without a text form matches no record
    }
  }
  int32_t count = 0;
  for (const auto& record : records_->Items()) {
    try {
      const Variant value = FieldValueAt(*record, position);
      if (MatchCase ? CompareVariants(SearchValue, value) == 0 : LooseKey(value) == key) ++count;
    } catch (const std::exception&) {
      // A value that cannot be read or compared is not counted.
    }
  }
  return count;
}

std::shared_ptr<Collection<Variant>> clsAnalyzer::SingleOccurrence(const std::string& FieldName) {
  auto result = Collection<Variant>::Create();
  const int32_t position = ColumnOf(FieldName);
  if (position == 0 || !records_) return result;
  // The distinct values in ascending value order, each represented by its first occurrence in
  // record order: a stable sort keeps equal values in record order, and the first of each run
  // stays.
  std::vector<Variant> values;
  values.reserve(static_cast<size_t>(records_->Count()));
  for (const auto& record : records_->Items()) {
    try {
      Variant value = FieldValueAt(*record, position);
      // Comparing the value with itself makes it throw here, inside the try of its record. The
      // sort below has no try around it.
      CompareVariants(value, value);  // a value that cannot be compared is skipped
      values.push_back(std::move(value));
    } catch (const std::exception&) {
      // A record whose value cannot be read is skipped.
    }
  }
  std::stable_sort(values.begin(), values.end(),
                   [](const Variant& x, const Variant& y) { return CompareVariants(x, y) < 0; });
  auto& out = result->Items();
  for (auto& value : values) {
    // Equal values are neighbours after the sort, so 3, 1, 3, 2 gives 1, 2, 3. The comparison uses
    // the last value kept because the entries already passed on in values have been moved from.
    if (!out.empty() && CompareVariants(out.back(), value) == 0) continue;
    out.push_back(std::move(value));
  }
  return result;
}

}  // namespace bontaro
