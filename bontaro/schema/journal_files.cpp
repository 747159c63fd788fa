#include "bontaro/schema/journal_files.h"

#include <exception>

#include "bontaro/platform/dao/dao.h"

namespace bontaro {

void SettleJournalFiles(const std::string& path) noexcept {
  try {
    dao::DBEngine().OpenDatabase(path)->Close();
  } catch (const std::exception&) {
    // Side files left behind are harmless leftovers; the compaction result stands.
  }
}

}  // namespace bontaro
