// Leaves a database file without its journal side files ("-wal", "-shm") once nobody uses it,
// so that moving the file never leaves them behind under the old name.
#pragma once

#include <string>

namespace bontaro {

// Opens and closes `path` through the engine: the last connection to close checkpoints the
// journal into the file and removes the side files. Failures are ignored; the file itself is
// complete either way.
void SettleJournalFiles(const std::string& path) noexcept;

}  // namespace bontaro
