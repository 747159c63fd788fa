// Workgroup security: a workgroup file (itself an SQLite file) holds a random workgroup id and
// users with password hashes (libsodium crypto_pwhash_str, interactive limits). A database
// secured by a workgroup stores that id and its owner; the engine then opens it only when
// SystemDB names the workgroup file and DefaultUser / DefaultPassword are one of its users.
// Passwords are never stored or logged in clear.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace bontaro::dao {

class Database;

// Creates a new workgroup file with a fresh id and its first user. 3204 when the file exists;
// 3251 for a server URI (a server's users are its roles).
void CreateWorkgroup(const std::string& path, const std::string& user, const std::string& password);
// User names compare ignoring letter case in every script ("Jürgen" is "JÜRGEN") and their
// Unicode composition.
// Adds a user; 3012 when the user exists, 3028 when the file is no workgroup file. Given a
// server URI instead of a file, it adds a server role through AddDatabaseUser, logged in with
// the engine's DefaultUser / DefaultPassword (dbengine.h).
void AddWorkgroupUser(const std::string& path, const std::string& user,
                      const std::string& password);
// Replaces a user's password; 3029 when the user does not exist. A server URI changes the
// password of a server role as AddWorkgroupUser adds one.
void SetWorkgroupPassword(const std::string& path, const std::string& user,
                          const std::string& password);
// Removes a user; 3265 when absent.
void RemoveWorkgroupUser(const std::string& path, const std::string& user);
// The users' names, sorted.
std::vector<std::string> WorkgroupUsers(const std::string& path);
// The workgroup's id (32 hexadecimal digits); 3028 when the file is missing or no workgroup.
std::string WorkgroupId(const std::string& path);
// True when `user` exists in the workgroup and `password` is his; 3028 as WorkgroupId.
bool VerifyWorkgroupUser(const std::string& path, const std::string& user,
                         const std::string& password);

// A server database has no workgroup file: its users are the server's login roles, which the
// server checks at login. AddDatabaseUser creates such a role (3012 when the name is taken),
// SetDatabaseUserPassword replaces its password (3029 when there is no such role); the password
// reaches the server only as its hash. A database file raises 3251 (its users are those of
// its workgroup file).
void AddDatabaseUser(Database& db, const std::string& user, const std::string& password);
void SetDatabaseUserPassword(Database& db, const std::string& user, const std::string& password);

// Secures an open database by the workgroup at `workgroupPath` with `owner` (a user of it
// whose `password` must verify; 3029 otherwise). From then on it opens only with valid
// credentials of that workgroup. 3251 for a server database.
void SecureDatabase(Database& db, const std::string& workgroupPath, const std::string& owner,
                    const std::string& password);
// True when the database is secured by a workgroup; the id and owner of it.
bool IsSecured(const Database& db);
std::string SecuredWorkgroupId(const Database& db);
std::string DatabaseOwner(const Database& db);

}  // namespace bontaro::dao
