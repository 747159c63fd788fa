// Sorting the loaded rows by one or more keys the way a user means it: number columns by
// value, date columns by date, other columns through the DataLayer's text sort.
#pragma once

#include <iosfwd>
#include <vector>

#include "tools/bontaro/query_options.h"

namespace bontaro {
class DataLayer;
}

namespace bontaro::tool {

// Sorts the offline records of `layer` by `keys`, the first outermost (stable sorts from the
// last key to the first). A key on a number or date column (by the engine type of its field)
// or with `numeric` set sorts by value, Null and empty first; --numeric on another column
// sorts by each value's leading number and says so on `err`. Text keys go through
// DataLayer::SortRecordset. Every key's field must exist (checked by the caller). False when
// the component reported an error (left in the error list for the caller to report).
bool SortByKeys(DataLayer& layer, const std::vector<SortKey>& keys, std::ostream& err);

}  // namespace bontaro::tool
