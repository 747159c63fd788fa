// statfs and the file system magic numbers of linux/magic.h.
#include "bontaro/platform/dao/file_system.h"

#include <sys/vfs.h>

#include <filesystem>

namespace bontaro::dao {

bool IsNetworkFileSystemType(long type) {
  switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case 0x6969ul:      // NFS
    case 0x517Bul:      // SMB
    case 0xFF534D42ul:  // CIFS
    case 0xFE534D42ul:  // SMB2
    case 0x5346414Ful:  // AFS
    case 0x73757245ul:  // Coda
    case 0x564Cul:      // NCP
    case 0x01021997ul:  // 9P
    case 0x00C36400ul:  // Ceph
      return true;
    default:
      return false;
  }
}

bool OnNetworkFileSystem(const std::string& path) {
  struct statfs fs {};
  if (statfs(path.c_str(), &fs) == 0) return IsNetworkFileSystemType(fs.f_type);
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  return statfs(folder.c_str(), &fs) == 0 && IsNetworkFileSystemType(fs.f_type);
}

}  // namespace bontaro::dao
