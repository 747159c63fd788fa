// CREATE ROLE / ALTER ROLE with client-side password hashes.
#include "bontaro/platform/dao/pg_roles.h"

#include <memory>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/pg_errors.h"

namespace bontaro::dao::pg {

namespace {
const char* kSource = "DAO.Workspace";
// The server keeps role names of at most NAMEDATALEN - 1 bytes and cuts longer ones short.
constexpr size_t kMaxRoleName = 63;

// Doubles each embedded quote, so a"b becomes "a""b" and the name cannot end the identifier early.
std::string QuotedRole(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string Trimmed(const char* m) {
  std::string s = m ? m : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The statement's failure as the engine's error; a missing role is a bad account.
[[noreturn]] void RaiseFailure(PGresult* r, PGconn* conn, const std::string& name) {
  // The field pointers belong to the result, so their texts are copied into `e` before the throw
  // unwinds the caller and clears it.
  ServerError e;
  if (const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE)) e.sqlstate = s;
  const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  e.message = primary ? primary : Trimmed(PQerrorMessage(conn));
  // Both codes are handled ahead of MapServerError, which would report 42710 with the server's
  // text instead of the role name and let 42704 fall through to kErrEngine.
  if (e.sqlstate == "42710") throw DaoError(kErrObjectExists, kSource, ObjectExistsText(name));
  if (e.sqlstate == "42704")
    throw DaoError(kErrBadAccount, kSource,
                   DaoErrorDescription(kErrBadAccount) + " (" + e.message + ")");
  throw MapServerError(e, kSource);
}

void RunRoleStatement(PGconn* conn, bool create, const std::string& name,
                      const std::string& password) {
  const std::string sql = RolePasswordSql(conn, create, name, password);
  // The unique_ptr clears the result on the throwing path too, since RaiseFailure leaves by
  // exception.
  std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn, sql.c_str()), &PQclear);
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) RaiseFailure(r.get(), conn, name);
}
}  // namespace

std::string RolePasswordSql(PGconn* conn, bool create, const std::string& name,
                            const std::string& password) {
  // The limit counts bytes, not characters: 32 two-byte letters make 64 and are refused. Cut short
  // by the server, such a name would denote another role.
  if (name.empty() || name.size() > kMaxRoleName || name.find('\0') != std::string::npos)
    throw DaoError(kErrInvalidName, kSource, InvalidNameText(name));
  // libpq reads the password as a C string, so with an embedded NUL only the part before it would
  // be hashed.
  if (password.empty() || password.find('\0') != std::string::npos)
    RaiseDao(kErrBadAccount, kSource);
  // A null algorithm asks the server for its password_encryption (scram-sha-256 or md5).
  std::unique_ptr<char, decltype(&PQfreemem)> hash(
      PQencryptPasswordConn(conn, password.c_str(), name.c_str(), nullptr), &PQfreemem);
  if (!hash)
    throw DaoError(
        kErrEngine, kSource,
        "The password cannot be prepared for the server: " + Trimmed(PQerrorMessage(conn)));
  // CREATE ROLE and ALTER ROLE take no bound parameters, so the hash must go into the text.
  // PQescapeLiteral supplies the surrounding quotes itself; adding more would break the statement.
  std::unique_ptr<char, decltype(&PQfreemem)> literal(
      PQescapeLiteral(conn, hash.get(), std::char_traits<char>::length(hash.get())), &PQfreemem);
  if (!literal)
    throw DaoError(
        kErrEngine, kSource,
        "The password cannot be prepared for the server: " + Trimmed(PQerrorMessage(conn)));
  // Only CREATE says LOGIN; ALTER leaves the role's login right as it is.
  return (create ? "CREATE ROLE " : "ALTER ROLE ") + QuotedRole(name) +
         (create ? " LOGIN PASSWORD " : " PASSWORD ") + literal.get();
}

void CreateRole(PGconn* conn, const std::string& name, const std::string& password) {
  RunRoleStatement(conn, true, name, password);
}

void AlterRolePassword(PGconn* conn, const std::string& name, const std::string& password) {
  RunRoleStatement(conn, false, name, password);
}

}  // namespace bontaro::dao::pg
