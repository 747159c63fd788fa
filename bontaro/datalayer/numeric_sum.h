// The column sum of CalcSum, shared by the DataLayer and its extracts: the numeric values of
// one column of a record list added as doubles, without copying a value or a shared pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class clsOfflineRecord;

namespace detail {

// Adds the field value `stored` (as the field holds it) to `sum` when the value the field
// hands out passes IsNumeric, exactly as CDbl(VariantAdd(sum, value)) does for a Double sum:
// numbers, Booleans (True -1) and texts that read as numbers in the regional settings add
// their double; Empty adds 0; null (read as ""), dates, objects and byte arrays add nothing.
void AddIfNumeric(const Variant& stored, double& sum);

// How SumColumn treats a record that has no field `column` (or a missing record).
enum class SumFailure {
  kRecordAndGoOn,  // remember the description in `lastError` and go on with the next record
  kRaise           // raise to the caller
};

// Sum over records 1..count of `records` of the values in `column`. A missing record or
// field fails with 91 "Object variable or With block variable not set" (after the record's
// own "FieldIndex" error-list line for a missing field), an addition beyond a range with its
// own error; with kRaise the failure reaches the caller, with kRecordAndGoOn its description
// is left in `lastError` and the record skipped.
double SumColumn(const Collection<std::shared_ptr<clsOfflineRecord>>& records, int32_t count,
                 int32_t column, SumFailure onFailure, std::string& lastError);

}  // namespace detail
}  // namespace bontaro
