// Opening the thread's shared database, as the DataLayer and the table manager both do it.
#pragma once

#include <string>

namespace bontaro {

// Sets the engine's SystemDB, DefaultUser and DefaultPassword from the arguments that are not
// empty, in this order, and remembers each as the component-wide workgroup credential.
void UseWorkgroupCredentials(const std::string& workgroupFile, const std::string& user,
                             const std::string& password);

// Opens `path` through the engine as the shared open database and sets the database-set mark.
// On failure the mark is cleared and the engine's description returned; "" on success.
std::string OpenSharedDatabase(const std::string& path);

}  // namespace bontaro
