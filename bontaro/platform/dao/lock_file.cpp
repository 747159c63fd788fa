// Lock files with flock: shared while a connection is open, exclusive only for the moment of
// deciding that nobody else holds it (then it is removed).
#include "bontaro/platform/dao/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "bontaro/platform/dao/dao_error.h"

namespace bontaro::dao {

namespace {

bool SameFile(int fd, const std::string& path) {
  struct stat a {
  }, b{};
  if (fstat(fd, &a) != 0 || stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int OpenLockFile(const std::string& path, bool create) {
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
}

}  // namespace

std::string LockFilePath(const std::string& databasePath) {
  std::filesystem::path p(databasePath);
  if (p.has_extension())
    p.replace_extension(".ldb");
  else
    p += ".ldb";
  return p.string();
}

bool IsDatabaseInUse(const std::string& databasePath) {
  const std::string path = LockFilePath(databasePath);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool RemoveStaleLockFile(const std::string& databasePath) {
  const std::string path = LockFilePath(databasePath);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  if (SameFile(fd, path)) ::unlink(path.c_str());
  ::close(fd);
  return true;
}

LockFile::LockFile(const std::string& databasePath) : path_(LockFilePath(databasePath)) {
  // A remover may unlink the file between our open and our lock; then the lock sits on a
  // file nobody else will see, so open again until the locked file is the one on disk.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fd_ = OpenLockFile(path_, true);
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
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0 && SameFile(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace bontaro::dao
