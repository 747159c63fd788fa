// clsTableManager.CompactDB: compacts the open database in place. The file is closed, put
// aside under S + "_orig_" + GUID + ".mdb", compacted into a fresh copy that takes the
// database's name, and opened again as the open database of every DataLayer on the thread.
#include <exception>
#include <filesystem>
#include <system_error>

#include "bontaro/log/guid.h"
#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/text.h"
#include "bontaro/schema/table_manager.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {
namespace {

constexpr const char* kCompactSource = "BontaroDataLayser.clsTableManager";
constexpr const char* kCompactNoDatabaseText =
    "BontaroDataLayser.clsTableManager: You must first set the DB in the Datalayer class. Then "
    "you can use this method!";
constexpr const char* kInUseText =
    "Die Datenbank kann nicht komprimiert werden, da sie in einem anderen Programm noch offen "
    "ist!";

// A fresh identifier for a file name; 5 when no random source gave one.
std::string FreshId() {
  std::string id = CreateGuidString();
  if (id.empty()) RaiseRuntimeError(5);
  return id;
}

// Folds the write-ahead log of `path` into the file; False when another connection stops it.
bool FoldedIn(const std::string& path) {
  try {
    dao::FoldWriteAheadLog(path);
    return true;
  } catch (const dao::DaoError& e) {
    if (e.Number() == dao::kErrFileInUse) return false;
    throw;
  }
}

// How long a server's compaction waits for each table's lock.
constexpr int kServerLockTimeoutMs = 10000;

}  // namespace

Variant clsTableManager::CompactDB() {
  auto& state = State();
  if (!state.databaseSet) RaiseError(40000, kCompactSource, kCompactNoDatabaseText);
  try {
    if (!state.database) RaiseRuntimeError(91);
    // A server database compacts in place (VACUUM (FULL, ANALYZE)) and stays open.
    if (state.database->OnServer()) {
      state.database->Backend().Compact(kServerLockTimeoutMs);
      return Variant();
    }
    const std::string path = state.database->Name();
    const std::string stem = Left(path, Len(path) - 4);
    const std::string compacted = stem + FreshId() + ".mdb";
    const std::string aside = stem + "_orig_" + FreshId() + ".mdb";

    state.database->Close();
    state.database.reset();
    state.databaseSet = false;

    // Another connection (of any program) still holding the file open would go on writing
    // into the file moved aside, apart from the compacted copy. Its write-ahead log belongs to
    // the name, not to the file, so it is folded in before the file is moved.
    std::error_code ec;
    if (dao::IsDatabaseInUse(path)) {
      errorStatus_ = kInUseText;
    } else if (!FoldedIn(path)) {
      errorStatus_ = kInUseText;
    } else if (std::filesystem::rename(path, aside, ec); ec) {
      errorStatus_ = kInUseText;
    } else {
      dao::DBEngine().CompactDatabase(aside, compacted);
      std::filesystem::rename(compacted, path);
      dao::FlushFolderOf(path);
    }

    if (!state.workgroupFile.empty()) {
      SetDatabaseByPathAndWorkgroup(path, state.workgroupFile, state.workgroupUser,
                                    state.workgroupPassword);
    } else {
      SetDatabaseByPath(path);
    }
    if (!state.databaseSet) {
      ui::MsgBox(errorStatus_, ui::vbOKOnly + ui::vbCritical,
                 "Konnte die Datenbank nicht erneut öffnen!");
    }
  } catch (const std::exception& e) {
    errorStatus_ = "COMPACTDB: " + DescriptionOf(e);
  }
  return Variant();
}

}  // namespace bontaro
