// The PostgreSQL backend: a server database reached through libpq, behind the engine's
// backend interface. Statements are prepared on the server, values travel only as bound
// parameters, identifiers only quoted; type codes come from the server's column types.
#pragma once

#include <memory>
#include <string>

#include "bontaro/platform/dao/backend.h"

namespace bontaro::dao::pg {

// Connects to the database a "postgresql://" URI names. The password is, in this order,
// `options.password`, the URI's own, or libpq's sources (PGPASSFILE, the service file); a
// user in `options.user` replaces the URI's. With `options.create` the database is first
// created on the server (3204 when it exists). Failures: 3029 for a refused login, 3024 for
// a server or database that cannot be reached, with libpq's reason and never the password.
std::unique_ptr<backend::Connection> Connect(const std::string& uri,
                                             const backend::OpenOptions& options);

// Type code and size for a server column type (type OID and type modifier).
void ApplyServerType(unsigned int typeOid, int typeModifier, ColumnMeta& meta);

}  // namespace bontaro::dao::pg
