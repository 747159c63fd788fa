// Prefetching for loops that read one column of many records in list order. A record's value
// sits three pointers away from the list (record, its field list, the field), so a plain loop
// waits for memory three times per record once the records no longer fit the cache (or lie
// scattered after a sort). PrefetchColumn asks for each of those steps a few records ahead,
// one step per distance, so that the loop finds the field in the cache when it gets there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bontaro/core/offline_record.h"

namespace bontaro {

// Call once per iteration `i` of a forward loop over `items` reading field `column` (1-based).
inline void PrefetchColumn(const std::vector<std::shared_ptr<clsOfflineRecord>>& items, size_t i,
                           int32_t column) {
  constexpr size_t kRecordAhead = 24;
  constexpr size_t kListAhead = 12;
  constexpr size_t kFieldAhead = 6;
  const size_t n = items.size();
  if (i + kRecordAhead < n) __builtin_prefetch(items[i + kRecordAhead].get());
  if (i + kListAhead < n && items[i + kListAhead]) {
    const auto& fields = items[i + kListAhead]->FieldListRef().Items();
    if (column >= 1 && static_cast<size_t>(column) <= fields.size()) {
      __builtin_prefetch(&fields[static_cast<size_t>(column - 1)]);
    }
  }
  if (i + kFieldAhead < n && items[i + kFieldAhead]) {
    if (const clsOfflineField* field = items[i + kFieldAhead]->FieldAt(column)) {
      __builtin_prefetch(field);
    }
  }
}

}  // namespace bontaro
