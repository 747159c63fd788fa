// The kind of file system a database lives on. SQLite's write-ahead log needs shared memory
// between the processes that use a file, which network file systems do not give.
#pragma once

#include <string>

namespace bontaro::dao {

// True for the statfs f_type of a network file system: NFS, SMB / CIFS (both magic numbers of
// each), AFS, Coda, NCP, 9P and Ceph.
bool IsNetworkFileSystemType(long type);

// True when the folder of `path` (the file itself when it exists) is on a network file system;
// False when it cannot be told.
bool OnNetworkFileSystem(const std::string& path);

}  // namespace bontaro::dao
