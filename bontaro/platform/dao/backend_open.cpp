// Chooses the backend for a database location: a server URI or an SQLite file.
#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/pg_backend.h"
#include "bontaro/platform/dao/sqlite_connection.h"

namespace bontaro::dao::backend {

std::unique_ptr<Connection> Open(const std::string& location, const OpenOptions& options) {
  if (IsServerUri(location)) return pg::Connect(location, options);
  return sqlite::OpenBackend(location, options);
}

}  // namespace bontaro::dao::backend
