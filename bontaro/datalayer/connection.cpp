// DataLayer lifetime, connection and settings: creation and destruction steps, the members
// that read and write the thread's shared state, database opening and the per-user settings.
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/shared_database.h"
#include "bontaro/log/cls_log.h"
#include "bontaro/log/log_folder.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/server_uri.h"
#include "bontaro/platform/env.h"
#include "bontaro/platform/settings/protected_secret.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/schema/table_manager.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {
namespace {

// Runs one destruction step; its failure must not stop the steps after it.
void Step(const std::function<void()>& step) noexcept {
  // Catches everything, not only std::exception, because Step is noexcept and an escaping
  // exception would end the program.
  try {
    step();
  } catch (...) {
  }
}

// Reads the setting anew on each call, with DefaultLogFolder() handed over as the fallback value.
std::string LogPathSetting() {
  return GetSetting(kSettingsApp, kSettingsSection, "LogPath", DefaultLogFolder());
}

}  // namespace

DataLayer::DataLayer() {
  State().logFolder = LogPathSetting();
  // The callback captures nothing and looks up State() when it is called, so it sees a database
  // set after construction and does not depend on this object's lifetime. Without a database it
  // yields an empty name.
  log_ = clsLog::Create();
  // The file head names the shared database as it is when the session opens.
  log_->DatabaseNameSource([] {
    const auto& db = State().database;
    return db ? db->Name() : std::string();
  });
}

std::shared_ptr<DataLayer> DataLayer::Create() {
  return std::shared_ptr<DataLayer>(new DataLayer());
}

// The order of the steps matters: the timer goes first, recordsets are released or closed before
// the database, and the log session is closed before the log object is dropped. Each step runs
// even if an earlier one failed.
DataLayer::~DataLayer() {
  auto& state = State();
  Step([&] { ReleaseRefreshTimer(); });
  Step([&] { recordset_.reset(); });
  // Filter history: released here by the filters area.
  Step([&] {
    if (auto rs = std::move(state.runningRecordset)) rs->Close();
  });
  Step([&] {
    if (log_) log_->CloseSession();
  });
  Step([&] { log_.reset(); });
  Step([&] {
    if (closeDBOnExit_) {
      state.databaseSet = false;
      // Moving the pointer out empties the shared state before Close runs, so a Close that raises
      // leaves no stale database behind.
      if (auto db = std::move(state.database)) db->Close();
    }
  });
  Step([&] {
    // Comes last so that error lines added during the steps above are shown too.
    if (debugMode_ && !ErrorList().empty()) {
      ui::MsgBox("Folgende Fehler sind aufgetreten: \r\n" + ErrorList(), ui::vbInformation,
                 "DATALAYER DEBUG MODE = ON");
    }
  });
}

// Needs both an open database and a recordset, else error 91. The recordset is tested only after
// the database has been closed and cleared, so an error from that second test leaves the
// connection already gone.
void DataLayer::CloseDBConnection() {
  auto& state = State();
  if (!state.database) RaiseRuntimeError(91);
  state.database->Close();
  state.database.reset();
  state.databaseSet = false;
  if (!recordset_) RaiseRuntimeError(91);
  recordset_->RecordsetIsReadOnly(true);
}

// Like DisableLog, SuppressAllMessages and Username, this writes the shared state and not a
// member, so the value also holds for other DataLayer objects using that state and outlasts this
// one.
void DataLayer::AllowStoreOfObjects(const bool& value) {
  State().allowStoreOfObjects = value;
}

bool DataLayer::CreateAnewDatabase(const std::string& strPath) {
  auto manager = clsTableManager::Create();
  std::string path = strPath;
  const bool result = manager->CreateDatabase(path);
  const std::string managerErrors = manager->ErrorStatus();
  if (!managerErrors.empty()) ErrorStatus(managerErrors);
  // Added on success as well, so a filled error list does not mean that the creation failed; the
  // return value tells that.
  ErrorStatus(
      "Method CreateAnewDatabase is deprecated. Please use the method in the clsTableManager.");
  return result;
}

void DataLayer::DisableLog(const bool& value) {
  State().loggingDisabled = value;
}

void DataLayer::SuppressAllMessages(const bool& value) {
  State().messagesSuppressed = value;
}

// Appends to the error list instead of replacing it. The one exact text "Recordset not Loaded!" is
// dropped while emptyResult_ is set; with emptyResult_ false it is added like other texts.
void DataLayer::ErrorStatus(const std::string& s) {
  if (s == "Recordset not Loaded!" && emptyResult_) return;
  AppendError(s);
}

std::string DataLayer::ErrorStatus() const {
  return ErrorList();
}

std::string DataLayer::LogPath() const {
  return LogPathSetting();
}

void DataLayer::LogPath(const std::string& value) {
  SaveSetting(kSettingsApp, kSettingsSection, "LogPath", value);
  // Reads the setting back instead of using the argument, so the shared folder matches what
  // LogPath() returns.
  State().logFolder = LogPathSetting();
}

bool DataLayer::ReadOnly() const {
  if (!recordset_) RaiseRuntimeError(91);
  return recordset_->RecordsetIsReadOnly();
}

void DataLayer::SetDatabase(const std::shared_ptr<dao::Database>& db) {
  State().database = db;
  State().databaseSet = true;
}

void DataLayer::SetDatabaseByPath(const std::string& path) {
  const std::string failure = OpenSharedDatabase(path);
  // Success is judged by the databaseSet flag; the returned text serves just for the error line.
  if (State().databaseSet) return;
  ErrorStatus("Fehler beim Öffnen der angegebenen Datenbank: " + failure);
}

Variant DataLayer::SetDatabaseByPathAndWorkgroup(const std::string& DBPath,
                                                 const std::string& WorkGroupPath,
                                                 const std::string& strUsername,
                                                 const std::string& strPassword) {
  // The credentials are handed over before the database is opened. The result is an empty Variant
  // even when opening fails, which SetDatabaseByPath reports in the error list.
  UseWorkgroupCredentials(WorkGroupPath, strUsername, strPassword);
  SetDatabaseByPath(DBPath);
  return Variant();
}

Variant DataLayer::SetStandardDBPathFile(const std::string& strDBPathAndFile,
                                         const std::string& strWorkgroupFilePath,
                                         const std::string& strUsername,
                                         const std::string& strPassword) {
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", strDBPathAndFile);
  SaveSetting(kSettingsApp, kSettingsSection, "Workgroup", strWorkgroupFilePath);
  SaveSetting(kSettingsApp, kSettingsSection, "Username", strUsername);
  SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", strPassword);
  // With the error_code overload, a path that cannot be examined counts as not a regular file
  // instead of throwing. An empty path, a folder or a missing file thus ends in error 4000, by
  // which time the four settings are already saved.
  std::error_code ec;
  // A server database is checked when it is opened.
  if (strDBPathAndFile.empty() || (!dao::IsServerUri(strDBPathAndFile) &&
                                   !std::filesystem::is_regular_file(strDBPathAndFile, ec))) {
    RaiseError(4000, "Bontaro Data Layer", "Standard DBpath is invalid");
  }
  return Variant();
}

void DataLayer::Username(const std::string& value) {
  State().declaredUserName = value;
}

}  // namespace bontaro
