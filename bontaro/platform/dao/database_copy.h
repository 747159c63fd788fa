// Copies tables between two databases of any backends (an SQLite file, a server): each
// table's columns with their type codes, sizes, required flags and auto-numbering, its key
// and indexes, and every row, in one transaction on the destination.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bontaro/platform/dao/backend.h"

namespace bontaro::dao {

struct CopyResult {
  std::vector<std::string> tables;  // copied, in order
  int64_t rows = 0;                 // rows copied in all
};

// Copies the tables `tables` (all tables of `source` when empty; views are not copied) from
// `source` into `destination`, where none of them may exist yet (3012). All or nothing: on
// any failure the destination is left as it was and the engine's error is raised.
CopyResult CopyTables(backend::Connection& source, backend::Connection& destination,
                      const std::vector<std::string>& tables = {});

}  // namespace bontaro::dao
