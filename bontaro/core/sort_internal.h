// Shared pieces of the two recordset sorts: the sort keys, the progress step, the
// adjacent-exchange sorts that serve as the exact path for inputs that end in an error, and
// the pass count of an adjacent-exchange sort.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/core/scratch_allocator.h"
#include "bontaro/runtime/byref.h"

namespace bontaro {
namespace sort_detail {

// The text-mode key of a field: FoldSortText of the text form of Anything.
std::string TextKey(const clsOfflineField& field);
// The number-mode key of a value: the leading number of its text form (Val of CStr).
double NumberKey(const Variant& value);

// The progress step of pass `pass` of `total` records; every error in it is ignored.
void ShowSortProgress(int32_t pass, int32_t total);

// The number of passes an adjacent-exchange sort needs (the last one without a swap) for a
// sequence whose elements, in their current order, have the sorted ranks `ranks`: one more
// than the largest count of earlier elements with a higher rank.
int64_t ExchangePassCount(const std::vector<int32_t>& ranks);

// The adjacent-exchange RecordsetSort itself, step by step, with its error-list lines and
// progress steps; never raises.
void ExchangeRecordsetSort(clsOfflineRecordset& rs, int32_t column, bool ascending,
                           ByRef<bool> numberOnly, bool withProgressBar);
// The adjacent-exchange RecordsetInnerSort itself; errors reach the caller.
void ExchangeInnerSort(clsOfflineRecordset& rs, int32_t groupColumn, int32_t sortColumn,
                       bool ascending);

// The order in which RecordsetSort in text mode (no progress window) puts records 1 to
// RecordCount of `rs` by `column`, as 0-based list positions, and the field at `column` of
// each record in that order (fields[p] belongs to the record at order[p]). False, with nothing
// changed, where that sort would take its step-by-step path instead (a record missing or too short,
// a value without a text form).
bool TextSortOrder(const clsOfflineRecordset& rs, int32_t column, bool ascending,
                   ScratchVector<int32_t>& order, ScratchVector<const clsOfflineField*>& fields);

// The field at `column` of `record` as Records(j).Fields(c) reads it: a missing record raises
// 91; a missing field adds the FieldIndex error-list line and raises 91.
const clsOfflineField& FieldOrRaise(const clsOfflineRecordset::RecordPtr& record, int32_t column);

}  // namespace sort_detail
}  // namespace bontaro
