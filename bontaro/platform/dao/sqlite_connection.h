// The SQLite backend behind the engine's backend interface: an SQLite file through the
// existing connection and statement wrappers (statement pool, error mapping, declared types).
#pragma once

#include <memory>
#include <string>

#include "bontaro/platform/dao/backend.h"

namespace bontaro::dao::sqlite {

// Opens (or with `options.create` creates) the SQLite file at `path`; the errors of
// Connection::Open. Credentials are not used by the file itself.
std::unique_ptr<backend::Connection> OpenBackend(const std::string& path,
                                                 const backend::OpenOptions& options);

class Connection;
// The SQLite connection behind `c`, for the fast paths of the SQLite backend (statement pool,
// rowid reads, column affinities); null when `c` is another backend.
std::shared_ptr<Connection> SqliteOf(const backend::Connection& c);

}  // namespace bontaro::dao::sqlite
