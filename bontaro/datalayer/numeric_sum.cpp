// The CalcSum kernel: one pass over the records with the stored values read in place. The
// rare cases (missing records or fields) take the general path so that their error-list lines
// and descriptions are the ones the field lookup writes.
#include "bontaro/datalayer/numeric_sum.h"

#include <exception>

#include "bontaro/core/offline_record.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/number_text.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro::detail {
namespace {

// The regional number reading of a text: the value when the whole text is a number. A text
// beyond the Double range is no number for IsNumeric, so it adds nothing.
void AddNumericText(std::string_view text, const RegionalSettings& region, double& sum) {
  double value = 0;
  if (ReadRegionalNumber(text, region, value) == NumberReading::kNumber) sum += value;
}

void AddValue(const Variant& stored, const RegionalSettings& region, double& sum) {
  switch (stored.VarType()) {
    case vbBoolean:
    case vbByte:
    case vbInteger:
    case vbLong:
    case vbLongLong:
    case vbSingle:
    case vbDouble:
      sum += stored.NumberAsDouble();
      return;
    case vbCurrency:
      // Currency beside a Double follows the runtime's addition rules (rank, rounding,
      // overflow), so it takes the general path.
      sum = CDbl(VariantAdd(Variant(sum), stored));
      return;
    case vbString:
      AddNumericText(stored.AsString(), region, sum);
      return;
    default:
      // Empty adds 0 to a sum that is never -0; null reads as "", which is no number; dates,
      // objects and byte arrays do not pass the numeric test.
      return;
  }
}

// The general path for a record that is missing or lacks the field: the field lookup writes
// its own error-list line, then the read fails with 91.
[[noreturn]] void FailOnRecord(const clsOfflineRecord* record, int32_t column) {
  if (record) (void)record->Fields(column);
  RaiseRuntimeError(91);
}

}  // namespace

void AddIfNumeric(const Variant& stored, double& sum) {
  AddValue(stored, CurrentRegionalSettings(), sum);
}

double SumColumn(const Collection<std::shared_ptr<clsOfflineRecord>>& records, int32_t count,
                 int32_t column, SumFailure onFailure, std::string& lastError) {
  const RegionalSettings& region = CurrentRegionalSettings();
  const auto& items = records.Items();
  const int32_t available = static_cast<int32_t>(items.size());
  double sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    const clsOfflineRecord* record = i < available ? items[static_cast<size_t>(i)].get() : nullptr;
    const clsOfflineField* field = record ? record->FieldAt(column) : nullptr;
    if (onFailure == SumFailure::kRaise) {
      if (!field) FailOnRecord(record, column);
      AddValue(field->ValueRef(), region, sum);
      continue;
    }
    try {
      if (!field) FailOnRecord(record, column);
      AddValue(field->ValueRef(), region, sum);
    } catch (const std::exception& e) {
      lastError = DescriptionOf(e);  // the loop goes on; the last error is reported
    }
  }
  return sum;
}

}  // namespace bontaro::detail
