#include "bontaro/datalayer/shared_database.h"

#include <exception>

#include "bontaro/platform/dao/dao.h"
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

std::string OpenSharedDatabase(const std::string& path) {
  auto& state = State();
  try {
    state.database = dao::DBEngine().OpenDatabase(path);
    state.databaseSet = true;
    return std::string();
  } catch (const std::exception& e) {
    state.databaseSet = false;
    return DescriptionOf(e);
  }
}

}  // namespace bontaro
