/*
 * Creates uniquely named files and replaces a target by way of a temporary file next to it. The
 * steps run in a fixed order: reserve the name, let the callback write, copy the ownership and
 * mode, flush, rename, then flush the folder. An exception before the rename removes the temporary
 * file and passes on.
 */
#include "bontaro/platform/spreadsheet/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bontaro/platform/env.h"
#include "bontaro/platform/spreadsheet/xl_error.h"

namespace bontaro::xl {
namespace {

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  RaiseXl(what + " '" + path + "': " + std::strerror(err));
}

bool SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

void WriteFileReplacing(const std::string& path,
                        const std::function<void(const std::string& temporaryPath)>& write) {
  std::vector<char> name(path.begin(), path.end());
  const char tail[] = ".partXXXXXX";
  // mkostemp overwrites the six X's in place, hence the writable, NUL-terminated buffer. Staying
  // in the target's folder keeps the later rename within one file system.
  name.insert(name.end(), tail, tail + sizeof(tail));  // with the terminating NUL
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);   // mode 0600
  if (fd < 0) Fail("Cannot write beside", path, errno);
  ::close(fd);
  const std::string tmp(name.data());
  try {
    write(tmp);
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
      // The new file takes the place of the old one with the same owner, group and mode.
      if (::chown(tmp.c_str(), old.st_uid, old.st_gid) != 0 && errno != EPERM)
        Fail("Cannot keep the owner of", path, errno);
      // Must follow chown, which can clear the set-user-ID and set-group-ID bits. The mask drops
      // the file type bits from st_mode.
      if (::chmod(tmp.c_str(), old.st_mode & 07777) != 0)
        Fail("Cannot keep the mode of", path, errno);
    } else {
      ::chmod(tmp.c_str(), 0600);
    }
    // Flushed before the rename; otherwise a crash could leave the target's name on content that
    // never reached the disk.
    if (!SyncPath(tmp, O_RDONLY)) Fail("Cannot flush", tmp, errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) Fail("Cannot write", path, errno);
    // Makes the rename itself durable. The new file is already in place, so the result is not
    // checked.
    SyncPath(FolderOf(path), O_RDONLY | O_DIRECTORY);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
}

std::string NewTemporaryFile(const std::string& prefix, const std::string& suffix) {
  std::string pattern = env::TempFolder() + "/" + prefix + "XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The suffix length tells mkostemps where the X's end: 4 for ".csv". The file stays on disk
  // until the caller removes it.
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) Fail("Cannot create a temporary file in", env::TempFolder(), errno);
  ::close(fd);
  return std::string(name.data());
}

}  // namespace bontaro::xl
