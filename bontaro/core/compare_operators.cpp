// MatchCondition and its comparison routines, and the two recordset operations built on
// them: GetHitRecords and DeleteOutfilteredRecords.
#include "bontaro/core/compare_operators.h"

#include <exception>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"

namespace bontaro {
namespace {

enum class Kind { Text, Suffix, Prefix, Contains, Date, Number };

// Applies `op` to a three-way comparison result; false for an unknown operator.
bool ApplyOperator(int cmp, const std::string& op) {
  if (op == "=") return cmp == 0;
  if (op == ">") return cmp > 0;
  if (op == ">=") return cmp >= 0;
  if (op == "<") return cmp < 0;
  if (op == "<=") return cmp <= 0;
  if (op == "<>") return cmp != 0;
  return false;
}

bool IsKnownOperator(const std::string& op) {
  return op == "=" || op == ">" || op == ">=" || op == "<" || op == "<=" || op == "<>";
}

// The field's value at `fieldId` of `record`, as the public Fields(...).Value reads it: a
// missing record or field raises 91 (Fields has already added its error-list line).
Variant FieldValueOrRaise(const clsOfflineRecordset::RecordPtr& record, int32_t fieldId) {
  if (!record) RaiseRuntimeError(91);
  auto field = record->Fields(fieldId);
  if (!field) RaiseRuntimeError(91);
  return field->Value();
}

}  // namespace

bool CompareNumbers(const double& a, const double& b, const std::string& strOperator) {
  const std::string& op = strOperator;
  if (op == "=") return a == b;
  if (op == ">") return a > b;
  if (op == ">=") return a >= b;
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == "<>") return a != b;
  return false;
}

bool CompareDates(const double& a, const double& b, const std::string& strOperator) {
  return CompareNumbers(a, b, strOperator);
}

bool CompareValues(const Variant& a, const Variant& b, const std::string& strOperator) {
  if (!IsKnownOperator(strOperator)) return false;
  return ApplyOperator(CompareVariants(a, b), strOperator);
}

bool MatchCondition(Variant fieldValue, Variant compareValue, const std::string& strOperator) {
  Variant a = fieldValue.IsNull() ? Variant("") : std::move(fieldValue);
  Variant b = compareValue.IsNull() ? Variant("") : std::move(compareValue);

  const std::string bText = CStr(b);
  Kind kind = Kind::Text;
  const bool starts = !bText.empty() && bText.front() == '*';
  const bool ends = !bText.empty() && bText.back() == '*';
  if (starts) kind = Kind::Suffix;
  if (ends) kind = Kind::Prefix;
  if (starts && ends) kind = Kind::Contains;
  if (IsDate(a) && IsDate(b)) kind = Kind::Date;
  if (IsNumeric(a) && IsNumeric(b)) kind = Kind::Number;

  switch (kind) {
    case Kind::Suffix: {
      const std::string pattern = UCase(bText.substr(1));
      const std::string tail = UCase(Right(CStr(a), Len(pattern)));
      return CompareValues(Variant(tail), Variant(pattern), strOperator);
    }
    case Kind::Prefix: {
      const std::string pattern = UCase(bText.substr(0, bText.size() - 1));
      const std::string head = UCase(Left(CStr(a), Len(pattern)));
      return CompareValues(Variant(head), Variant(pattern), strOperator);
    }
    case Kind::Contains: {
      // "*" alone leaves an empty pattern, which every text contains.
      const std::string pattern =
          bText.size() >= 2 ? UCase(bText.substr(1, bText.size() - 2)) : std::string();
      std::string text = UCase(CStr(a));
      if (pattern.empty()) {
        text.clear();
      } else {
        const auto pos = text.find(pattern);
        if (pos != std::string::npos) text = pattern;
      }
      return CompareValues(Variant(text), Variant(pattern), strOperator);
    }
    case Kind::Date:
      return CompareDates(CDate(a), CDate(b), strOperator);
    case Kind::Number:
      return CompareNumbers(CDbl(a), CDbl(b), strOperator);
    case Kind::Text:
      break;
  }
  return CompareValues(Variant(UCase(CStr(a))), Variant(UCase(bText)), strOperator);
}

std::shared_ptr<clsOfflineRecordset::RecordList> clsOfflineRecordset::GetHitRecords(
    const int32_t& lngFilterFieldID, const std::string& strOperator,
    const Variant& varCompareValue) {
  if (lngFilterFieldID == 0) return nullptr;
  auto hits = RecordList::Create();
  for (int32_t i = 1; i <= recordCount_; ++i) {
    const RecordPtr record = Records(i);
    if (MatchCondition(FieldValueOrRaise(record, lngFilterFieldID), varCompareValue, strOperator)) {
      hits->Items().push_back(record);
    }
  }
  return hits;
}

void clsOfflineRecordset::DeleteOutfilteredRecords(const int32_t& lngFilterFieldID,
                                                   const std::string& strOperator,
                                                   const Variant& varCompareValue) {
  if (lngFilterFieldID == 0) return;
  // Visits the records from the last counted one down to position 1 and marks the matches;
  // the marked records are then taken out in one sweep, which leaves the same list as
  // removing each one on the way down (also when an error stops the visit).
  auto& items = records_->Items();
  std::vector<char> remove(items.size(), 0);
  size_t removed = 0;
  auto sweep = [&] {
    if (removed == 0) return;
    size_t out = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!remove[i]) items[out++] = std::move(items[i]);
    }
    items.resize(out);
    recordCount_ -= static_cast<int32_t>(removed);
  };
  try {
    for (int32_t i = recordCount_; i >= 1; --i) {
      const RecordPtr record = Records(i);
      if (MatchCondition(FieldValueOrRaise(record, lngFilterFieldID), varCompareValue,
                         strOperator)) {
        remove[static_cast<size_t>(i - 1)] = 1;
        ++removed;
      }
    }
  } catch (...) {
    sweep();
    throw;
  }
  sweep();
}

}  // namespace bontaro
