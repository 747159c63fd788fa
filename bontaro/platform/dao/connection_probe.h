// Finding out whether other connections, of any program, have an SQLite database file open,
// and folding its write-ahead log into the file. Used before a file is copied and replaced
// (compaction), where a connection that is still open would keep writing into the old file.
#pragma once

#include <string>

namespace bontaro::dao {

// True when some process (this one included) has a descriptor on the file, as far as /proc
// shows it to this user (every process for root, the user's own processes otherwise). This
// is the only trace of an idle connection to a rollback-journal database, which holds no lock.
bool AnyProcessHasFileOpen(const std::string& path);

// True when a connection holds an SQLite lock on the file: a transaction in progress, or any
// open connection of a write-ahead-log database (each keeps a shared lock). Tested with a
// connection of our own that tries to lock the file exclusively without waiting; SQLite's own
// lock bookkeeping keeps this probe from disturbing the locks of this process's connections.
// False when the file cannot be opened for writing (then nothing can be told).
bool SqliteLocksHeld(const std::string& path);

// Both of the above: another connection has the database open.
bool HasOtherSqliteConnections(const std::string& path);

// Copies every committed change of the write-ahead log into the database file and empties
// the log (a checkpoint in TRUNCATE mode), so that the file alone holds the database. Nothing
// happens to a rollback-journal database. Raises DaoError 3045 when another connection stops
// the checkpoint, the mapped engine error for other failures.
void FoldWriteAheadLog(const std::string& path);

}  // namespace bontaro::dao
