// Fast forms of two readings the analyzer applies to every record: the leading number of a
// value's text form, and the field a DataLayer's FieldValue(name) reads in a record. Both
// give exactly what the general conversions give; they only skip work where the result is
// known.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bontaro/core/column_header.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

// Val(CStr(v)): the leading number of the value's text form ("." as decimal point). Numbers
// whose text form reads back as themselves are taken directly; everything else goes through
// the text. Raises as CStr and Val do.
double LeadingNumberOfValue(const Variant& v);

// Finds, in a record, the first field whose name matches `name` by the cursor's rule (both
// blanks trimmed and upper-cased). Remembers the column headers of the last record it
// resolved, so that records sharing them (every loaded row) are resolved by pointer checks.
class NamedFieldFinder {
 public:
  explicit NamedFieldFinder(std::string_view name);
  // The field, or nullptr when the record has none of that name.
  const clsOfflineField* Find(const clsOfflineRecord& record);

 private:
  std::string key_;
  std::vector<ColumnHeader> headers_;  // headers of the fields up to the match
  bool matched_ = false;               // the last field of headers_ is the match
  bool cached_ = false;
};

// The cursor's field-name key: blanks trimmed, upper case.
std::string FieldNameKey(std::string_view name);

}  // namespace bontaro
