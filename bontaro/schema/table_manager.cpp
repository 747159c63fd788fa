// clsTableManager: creation from the settings, the end that closes the shared database, the
// no-database guard, opening and creating database files, stored queries and action queries.
// Tables, fields and indexes are in table_manager_schema.cpp, CompactDB in compact_db.cpp.
#include "bontaro/schema/table_manager.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "bontaro/datalayer/shared_database.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/server_uri.h"
#include "bontaro/platform/settings/protected_secret.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"
#include "bontaro/schema/update_db.h"

namespace bontaro {
namespace {

constexpr const char* kOpenFailedText = "Fehler beim Öffnen der angegebenen Datenbank: ";

// True when the shared database is open and has a name (reading the name of a closed
// database is a failure).
bool SharedDatabaseHasName() {
  const auto& db = State().database;
  return db && db->IsOpen() && !db->Name().empty();
}

// The open database, or error 91 when there is none.
dao::Database& SharedDatabase() {
  auto& db = State().database;
  if (!db) RaiseRuntimeError(91);
  return *db;
}

std::string Setting(const char* key) {
  return GetSetting(kSettingsApp, kSettingsSection, key, "");
}

}  // namespace

clsTableManager::clsTableManager() {
  auto& state = State();
  try {
    if (SharedDatabaseHasName()) {
      state.databaseSet = true;
      return;
    }
  } catch (const std::exception&) {
    // A database whose name cannot be read counts as none: fall back to the settings.
  }
  try {
    const std::string dbPath = Setting("DBPath");
    if (dbPath.empty()) return;
    auto& engine = dao::DBEngine();
    const std::string workgroup = Setting("Workgroup");
    if (!workgroup.empty()) engine.SystemDB(workgroup);
    const std::string user = Setting("Username");
    if (!user.empty()) engine.DefaultUser(user);
    const std::string password =
        GetProtectedSetting(kSettingsApp, kSettingsSection, "Password", "");
    if (!password.empty()) engine.DefaultPassword(password);
    state.database = OpenEngineDatabase(dbPath);
    state.databaseSet = true;
  } catch (const std::exception&) {
    // Creation still succeeds; the manager simply has no database.
  }
}

std::shared_ptr<clsTableManager> clsTableManager::Create() {
  return std::shared_ptr<clsTableManager>(new clsTableManager());
}

clsTableManager::~clsTableManager() {
  if (keepDBOpen_) return;
  auto& state = State();
  try {
    if (state.database) state.database->Close();
  } catch (...) {
    // A failure to close is ignored; the reference is dropped anyway.
  }
  state.database.reset();
  state.databaseSet = false;
}

void clsTableManager::RequireDatabase() const {
  if (!State().databaseSet) RaiseError(40000, kTableManagerSource, kNoDatabaseSetText);
}

std::shared_ptr<clsUpdateDB> clsTableManager::DBUpdate() {
  RequireDatabase();
  if (!update_) {
    update_ = clsUpdateDB::Create();
    update_->Parent(shared_from_this());
  }
  return update_;
}

Variant clsTableManager::SetDatabaseByPath(const std::string& DBPath) {
  const std::string failure = OpenSharedDatabase(DBPath);
  if (!State().databaseSet) errorStatus_ = kOpenFailedText + failure;
  return Variant();
}

Variant clsTableManager::SetDatabaseByPathAndWorkgroup(const std::string& DBPath,
                                                       const std::string& WorkGroupPath,
                                                       const std::string& strUsername,
                                                       const std::string& strPassword) {
  UseWorkgroupCredentials(WorkGroupPath, strUsername, strPassword);
  return SetDatabaseByPath(DBPath);
}

bool clsTableManager::CreateDatabase(const std::string& strPathAndFileName) {
  try {
    // A server URI creates the database on the server; one that exists is opened as a file
    // that exists is.
    if (dao::IsServerUri(strPathAndFileName)) {
      try {
        dao::DBEngine()
            .CreateDatabase(strPathAndFileName, dao::dbLangGeneral, dao::dbVersion40)
            ->Close();
      } catch (const dao::DaoError& e) {
        if (e.Number() != dao::kErrDatabaseExists) throw;
        errorStatus_ = "CreateDatabase: Database exists already";
      }
      SetDatabaseByPath(strPathAndFileName);
      return State().databaseSet;
    }
    // The name needs a three-letter extension: "." is the fourth character from the end.
    if (Len(strPathAndFileName) < 4 || Right(strPathAndFileName, 4)[0] != '.') {
      errorStatus_ = "CreateDatabase: No filename stated";
      return false;
    }
    std::error_code ec;
    if (std::filesystem::exists(strPathAndFileName, ec)) {
      errorStatus_ = "CreateDatabase: Database exists already";
    } else {
      auto db =
          dao::DBEngine().CreateDatabase(strPathAndFileName, dao::dbLangGeneral, dao::dbVersion40);
      db->Close();
    }
    SetDatabaseByPath(strPathAndFileName);
    // A file that exists but cannot be opened as a database is no success.
    return State().databaseSet;
  } catch (const std::exception& e) {
    errorStatus_ = "CreateDatabase: " + DescriptionOf(e);
    return false;
  }
}

bool clsTableManager::CreateQueryDef(const std::string& strQueryName, const Variant& strQuery) {
  try {
    SharedDatabase().CreateQueryDef(strQueryName, CStr(strQuery));
    return true;
  } catch (const std::exception& e) {
    errorStatus_ = DescriptionOf(e);
    return false;
  }
}

Variant clsTableManager::DBExecute(const std::string& strQuery) {
  try {
    SharedDatabase().Execute(strQuery);
  } catch (const std::exception& e) {
    errorStatus_ = DescriptionOf(e);
  }
  return Variant();
}

bool clsTableManager::DeleteQueryDef(const std::string& strQueryName) {
  RequireDatabase();
  try {
    SharedDatabase().QueryDefs()->Delete(strQueryName);
    return true;
  } catch (const std::exception& e) {
    errorStatus_ = DescriptionOf(e);
    return false;
  }
}

}  // namespace bontaro
