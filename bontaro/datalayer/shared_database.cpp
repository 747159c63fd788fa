/*
 * Sets login defaults on the database engine and opens databases with them. The engine and the
 * component state are shared by the three functions: credentials given to UseWorkgroupCredentials
 * count only for opens that follow, and their copy in the state decides whether OpenEngineDatabase
 * looks into the settings. OpenSharedDatabase builds on that open and turns its exceptions into a
 * returned text.
 */
#include "bontaro/datalayer/shared_database.h"

#include <exception>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/pg_sql_support.h"
#include "bontaro/platform/dao/server_uri.h"
#include "bontaro/platform/settings/protected_secret.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"

namespace bontaro {

void UseWorkgroupCredentials(const std::string& workgroupFile, const std::string& user,
                             const std::string& password) {
  auto& state = State();
  auto& engine = dao::DBEngine();
  if (!workgroupFile.empty()) {
    engine.SystemDB(workgroupFile);
    state.workgroupFile = workgroupFile;
  }
  if (!user.empty()) {
    engine.DefaultUser(user);
    state.workgroupUser = user;
  }
  if (!password.empty()) {
    engine.DefaultPassword(password);
    state.workgroupPassword = password;
  }
}

std::shared_ptr<dao::Database> OpenEngineDatabase(const std::string& path) {
  auto& engine = dao::DBEngine();
  const auto& state = State();
  // A given user or password alone keeps both settings out; a workgroup file alone does not.
  if (dao::IsServerUri(path) && state.workgroupUser.empty() && state.workgroupPassword.empty()) {
    const std::string user = GetSetting(kSettingsApp, kSettingsSection, "Username", "");
    if (!user.empty()) engine.DefaultUser(user);
    const std::string password =
        GetProtectedSetting(kSettingsApp, kSettingsSection, "Password", "");
    if (!password.empty()) engine.DefaultPassword(password);
  }
  auto db = engine.OpenDatabase(path);
  if (db->OnServer()) dao::pg::InstallSqlSupport(db->Backend());
  return db;
}

std::string OpenSharedDatabase(const std::string& path) {
  auto& state = State();
  try {
    // Assigned only once the open has succeeded; after a failure the earlier pointer stays, so
    // databaseSet tells the outcome.
    state.database = OpenEngineDatabase(path);
    state.databaseSet = true;
    return std::string();
  } catch (const std::exception& e) {
    state.databaseSet = false;
    return DescriptionOf(e);
  }
}

}  // namespace bontaro
