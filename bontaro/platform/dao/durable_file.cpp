// fchown / fchmod / fsync on the new file, fsync on its folder.
#include "bontaro/platform/dao/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "bontaro/platform/dao/dao_error.h"

namespace bontaro::dao {

namespace {
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw DaoError(kErrEngine, "DAO.DBEngine",
                 "Could not " + what + " '" + path + "': " + std::strerror(errno));
}

void Flush(int fd, const std::string& path) {
  if (fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    Fail("flush", path);
  }
}
}  // namespace

void AdoptOwnerModeAndFlush(const std::string& path, const struct stat& like) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) Fail("open", path);
  // Owner and group first: a change of owner may clear the set-id bits of the mode.
  if (fchown(fd, like.st_uid, like.st_gid) != 0)
    (void)!fchown(fd, static_cast<uid_t>(-1), like.st_gid);
  if (fchmod(fd, like.st_mode & 07777) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    Fail("set the mode of", path);
  }
  Flush(fd, path);
  ::close(fd);
}

void FlushFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("open the folder", folder);
  Flush(fd, folder);
  ::close(fd);
}

}  // namespace bontaro::dao
