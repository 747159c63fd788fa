// Lock files with flock: shared while a connection is open, exclusive only for the moment of
// deciding that nobody else holds it (then a file of ours is removed).
#include "bontaro/platform/dao/lock_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "bontaro/platform/dao/connection_probe.h"
#include "bontaro/platform/dao/dao_error.h"

namespace bontaro::dao {

namespace {

// The first bytes of every lock file this component creates.
constexpr std::string_view kMark = "BontaroDataLayer lock file\n";

bool SameFile(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  if (fstat(fd, &a) != 0 || lstat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool CarriesMark(int fd) {
  char buf[kMark.size()];
  return pread(fd, buf, sizeof buf, 0) == static_cast<ssize_t>(sizeof buf) &&
         std::string_view(buf, sizeof buf) == kMark;
}

// Removes `path` when `fd` (exclusively locked by the caller) is that very file and ours.
void UnlinkIfOurs(int fd, const std::string& path) {
  if (SameFile(fd, path) && CarriesMark(fd)) ::unlink(path.c_str());
}

int OpenExisting(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

}  // namespace

std::string LockFilePath(const std::string& databasePath) {
  std::filesystem::path p(databasePath);
  if (p.has_extension() && strcasecmp(p.extension().c_str(), ".ldb") != 0)
    p.replace_extension(".ldb");
  else
    p += ".ldb";
  return p.string();
}

bool IsDatabaseInUse(const std::string& databasePath) {
  const std::string path = LockFilePath(databasePath);
  const int fd = OpenExisting(path);
  if (fd >= 0) {
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (held) return true;
  }
  return HasOtherSqliteConnections(databasePath);
}

bool RemoveStaleLockFile(const std::string& databasePath) {
  const std::string path = LockFilePath(databasePath);
  const int fd = OpenExisting(path);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  UnlinkIfOurs(fd, path);
  ::close(fd);
  return true;
}

LockFile::LockFile(const std::string& databasePath) : path_(LockFilePath(databasePath)) {
  // A remover may unlink the file between our open and our lock; then the lock sits on a
  // file nobody else will see, so open again until the locked file is the one on disk.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ >= 0) {
      // A file without the full mark is never removed, which is the safe side.
      (void)!::write(fd_, kMark.data(), kMark.size());
    } else if (errno == EEXIST) {
      fd_ = OpenExisting(path_);
      if (fd_ < 0 && errno == ENOENT) continue;  // removed meanwhile: create it again
    }
    if (fd_ < 0)
      throw DaoError(kErrCannotOpen, "DAO.DBEngine",
                     "Could not create the lock file '" + path_ + "': " + std::strerror(errno));
    if (flock(fd_, LOCK_SH) == 0 && SameFile(fd_, path_)) return;
    ::close(fd_);
    fd_ = -1;
  }
  throw DaoError(kErrCannotOpen, "DAO.DBEngine", "Could not lock the file '" + path_ + "'.");
}

LockFile::~LockFile() {
  if (fd_ < 0) return;
  // The last holder removes the file: an exclusive lock succeeds only when no one else holds it.
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) UnlinkIfOurs(fd_, path_);
  ::close(fd_);
}

}  // namespace bontaro::dao
