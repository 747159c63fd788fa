// A session log printed for people: its head and one table line per entry.
#pragma once

#include <iosfwd>

#include "tools/bontaro/session_log_reader.h"

namespace bontaro::tool {

// Prints the session head ("session ID, TIME, database DB, user USER") and a table with the
// columns time, type, id, field and change ("old -> new" for an update, the removed fields
// for a removal); every value cleaned of control characters.
void PrintSessionLog(const SessionLog& log, std::ostream& out);

}  // namespace bontaro::tool
