// The shared query helper: opens a statement on the shared open database through an unsaved
// query, with the Retry/Cancel dialog for failing statements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/byref.h"

namespace bontaro {
namespace dao {
class Recordset;
}  // namespace dao

// Opens `strSQL` on the shared open database as a recordset of `type` (0 becomes 2, dynaset,
// written back). Engine error 3622 is retried once with option 512 without asking. Any other
// failure shows a Retry/Cancel box (always, even with messages suppressed): Cancel gives
// nullptr; a failure after Retry raises 17 (source "BontaroDataLayer.ModService.GetRecordset").
std::shared_ptr<dao::Recordset> GetRecordset(const std::string& strSQL, ByRef<int32_t> type);

}  // namespace bontaro
