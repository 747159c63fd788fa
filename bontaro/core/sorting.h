// Sort-key folding of texts. The sorts themselves are members of clsOfflineRecordset
// (RecordsetSort, RecordsetInnerSort; see offline_recordset.h).
#pragma once

#include <string>
#include <string_view>

#include "bontaro/runtime/byref.h"

namespace bontaro {

// Lower-cases `s` (Unicode simple case mapping), then replaces, in this order and each for
// all occurrences, "ü" by "ue", "ä" by "ae", "ö" by "oe", "é", "è" by "e", "à" by "a", "û" by
// "u", "â" by "a", "ô" by "o". Writes the result back into `s` and returns it.
std::string FoldSortText(ByRef<std::string> s);

// The same folding without a write-back.
std::string FoldedSortKey(std::string_view s);

}  // namespace bontaro
