// Fast forms of two readings the analyzer applies to every record: the leading number of a
// value's text form, and the field a DataLayer's FieldValue(name) reads in a record. Both
// give exactly what the general conversions give; they only skip work where the result is
// known.
#pragma once

#include <cstdint>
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

// The same for several names at once: each record's fields are checked once for all of them.
class NamedFieldsFinder {
 public:
  explicit NamedFieldsFinder(const std::vector<std::string>& names);
  // fields[k] becomes the field of names[k] in `record`, or nullptr.
  void Find(const clsOfflineRecord& record, std::vector<const clsOfflineField*>& fields);
  // The 1-based positions of the first and the last field checked for the record resolved
  // last (0 before any), for prefetching the fields of the records ahead.
  int32_t FirstColumn() const { return headers_.empty() ? 0 : 1; }
  int32_t LastColumn() const { return static_cast<int32_t>(headers_.size()); }

 private:
  std::vector<std::string> keys_;
  std::vector<ColumnHeader> headers_;  // headers of the record last resolved, up to `checked_`
  std::vector<int> positions_;         // per name: 0-based field position, or -1
  bool cached_ = false;
  bool allMatched_ = false;  // every name matched, so fields after the last match do not count
};

// The cursor's field-name key: blanks trimmed, upper case.
std::string FieldNameKey(std::string_view name);

// The value of the record's field at `position`; raises 91 when the record has no such field.
Variant FieldValueAt(const clsOfflineRecord& record, int32_t position);
// Sets the value of the record's field at `position`; raises 91 when there is no such field.
void WriteFieldAt(clsOfflineRecord& record, int32_t position, const Variant& value);

}  // namespace bontaro
