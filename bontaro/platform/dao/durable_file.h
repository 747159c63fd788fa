// Making a new file that replaces another one safe: the replaced file's owner, group and mode,
// and its data and its folder entry flushed to disk before success is reported.
#pragma once

#include <sys/stat.h>

#include <string>

namespace bontaro::dao {

// Gives the file at `path` the mode of `like` and, as far as this user may (root: always;
// others: a group they belong to), its owner and group, then flushes the file's data (fsync).
// Raises DaoError 3000 when the file cannot be opened, its mode not set or it not be flushed.
void AdoptOwnerModeAndFlush(const std::string& path, const struct stat& like);

// Flushes the folder that holds `path`, so that a file created or renamed in it survives a
// crash. Raises DaoError 3000 when that fails.
void FlushFolderOf(const std::string& path);

}  // namespace bontaro::dao
