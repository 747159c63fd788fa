// Server roles as the users of a server database: a new login role or a new password, with the
// password sent only as the hash libpq computes on the client, never in clear.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace bontaro::dao::pg {

// The statement giving role `name` the password `password`: CREATE ROLE ... LOGIN PASSWORD
// (when `create`) or ALTER ROLE ... PASSWORD, with the role quoted and the password replaced
// by its hash in the server's password_encryption. 3125 for an empty name, one with a NUL or
// longer than the server's 63 bytes; 3029 for an empty password.
std::string RolePasswordSql(PGconn* conn, bool create, const std::string& name,
                            const std::string& password);

// Creates the login role `name` with `password`: 3012 when a role of that name exists, the
// server's mapped error otherwise (e.g. missing permission).
void CreateRole(PGconn* conn, const std::string& name, const std::string& password);
// Replaces the password of role `name`: 3029 when there is no such role.
void AlterRolePassword(PGconn* conn, const std::string& name, const std::string& password);

}  // namespace bontaro::dao::pg
