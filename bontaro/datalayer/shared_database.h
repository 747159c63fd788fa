// Opening the thread's shared database, as the DataLayer and the table manager both do it.
#pragma once

#include <memory>
#include <string>

namespace bontaro::dao {
class Database;
}

namespace bontaro {

// Sets the engine's SystemDB, DefaultUser and DefaultPassword from the arguments that are not
// empty, in this order, and remembers each as the component-wide workgroup credential.
void UseWorkgroupCredentials(const std::string& workgroupFile, const std::string& user,
                             const std::string& password);

// Opens `path` (a file, or a "postgresql://" URI) through the engine. For a server database
// the login role and password are, when no workgroup credentials were given, the settings'
// user and protected password (else the URI's or libpq's own), and the database gets the SQL
// definitions the engine's statements use there (pg::InstallSqlSupport).
std::shared_ptr<dao::Database> OpenEngineDatabase(const std::string& path);

// Opens `path` through the engine as the shared open database and sets the database-set mark.
// On failure the mark is cleared and the engine's description returned; "" on success.
std::string OpenSharedDatabase(const std::string& path);

}  // namespace bontaro
