// DBCompacter.CompactAndRepair: the file procedure around the engine's compaction, in three
// phases (CHECKS, COMPACT, RENAME) that name the failures.
#include "bontaro/schema/db_compacter.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "bontaro/log/guid.h"
#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {
namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool Rename(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

// A fresh identifier for a file name; 5 when no random source gave one.
std::string FreshId() {
  std::string id = CreateGuidString();
  if (id.empty()) RaiseRuntimeError(5);
  return id;
}

}  // namespace

std::shared_ptr<DBCompacter> DBCompacter::Create() {
  return std::shared_ptr<DBCompacter>(new DBCompacter());
}

void DBCompacter::ErrorStatus(ByRef<std::string> value) {
  if (errorText_.empty()) {
    errorText_ = "1) " + *value;
    errorCounter_ = 1;
  } else {
    ++errorCounter_;
    errorText_ += "\r\n" + std::to_string(errorCounter_) + ") " + *value;
  }
}

bool DBCompacter::CompactAndRepair(ByRef<std::string> strDatabaseFullPath) {
  const std::string path = *strDatabaseFullPath;
  auto report = [this](std::string text) { ErrorStatus(text); };
  renamedOriginal_.clear();
  std::string phase = "CHECKS";
  // A server database is compacted where it is: nothing is copied or moved aside, and other
  // clients may stay connected (each table waits for their locks at most 10 s).
  if (dao::IsServerUri(path)) {
    try {
      dao::backend::Open(path, {})->Compact(10000);
      return true;
    } catch (const std::exception& e) {
      report("Error when compacting database (DAO.Compactdatabase) '" + dao::RedactedUri(path) +
             "': " + DescriptionOf(e));
      return false;
    }
  }
  try {
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mdb") != 0) {
      report(path + " has no .mdb extention and is therefore not reckognized as database");
      return false;
    }
    const std::string stem = path.substr(0, path.size() - 4);
    // A lock file nobody holds is stale and removed; one that a connection holds means the
    // database is in use, and so does any other program's connection to the file.
    const std::string inUse = path + " is in use. Compacting cannot proceed";
    if ((Exists(stem + ".ldb") && !dao::RemoveStaleLockFile(path)) || dao::IsDatabaseInUse(path)) {
      report(inUse);
      return false;
    }

    const std::string compacted = stem + "_" + FreshId() + ".mdb";
    phase = "COMPACT";
    try {
      dao::DBEngine().CompactDatabase(path, compacted);
    } catch (const dao::DaoError& e) {
      // Someone opened the file in the meantime.
      if (e.Number() != dao::kErrFileInUse) throw;
      report(inUse);
      return false;
    }

    phase = "RENAME";
    if (!Exists(compacted)) {
      report("Compacting did not create new database '" + compacted +
             "'. Compact therefore not successful");
      return false;
    }
    const std::string aside = stem + "_" + FreshId() + ".mdb";
    if (!Rename(path, aside)) {
      report("Unable to rename Original database '" + path + "' in '" + aside +
             ". Aborting on this point.");
      return false;
    }
    renamedOriginal_ = aside;
    if (!Rename(compacted, path)) {
      const std::string message =
          "CompactDatabase has problems renaming the new compacted database '" + compacted +
          "' in '" + path + "'. Therefore the database is now not available as expected. You " +
          "need to rename '" + compacted + "' manually!";
      ui::MsgBox(message, ui::vbOKOnly + ui::vbCritical, "Problem when renaming database");
      report(message);
      return false;
    }
    dao::FlushFolderOf(path);
    return true;
  } catch (const std::exception& e) {
    if (phase == "COMPACT") {
      report("Error when compacting database (DAO.Compactdatabase) '" + path +
             "': " + DescriptionOf(e));
    } else {
      report("General error in phase " + phase + ": " + DescriptionOf(e));
    }
    return false;
  }
}

}  // namespace bontaro
