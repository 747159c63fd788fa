// POSIX file output for the session log, with errno mapped to the runtime's file errors.
#include "bontaro/log/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "bontaro/runtime/automation_error.h"

namespace bontaro {

namespace {

[[noreturn]] void RaiseFileError(int err) {
  int number = 57;
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      number = 76;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      number = 75;
      break;
    case ENOSPC:
    case EDQUOT:
      number = 61;
      break;
    case EMFILE:
    case ENFILE:
      number = 67;
      break;
    default:
      break;
  }
  RaiseRuntimeError(number, "clsLog");
}

}  // namespace

void WriteLogFile(const std::string& path, const std::string& bytes, bool truncate) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) RaiseFileError(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      RaiseFileError(err);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) RaiseFileError(errno);
}

LogFileAppender::LogFileAppender(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND, 0666);
  if (fd_ < 0) RaiseFileError(errno);
}

LogFileAppender::~LogFileAppender() {
  if (fd_ >= 0) ::close(fd_);
}

void LogFileAppender::Write(std::string_view bytes) {
  if (fd_ < 0) RaiseFileError(EBADF);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd_);
      fd_ = -1;
      RaiseFileError(err);
    }
    done += static_cast<size_t>(n);
    written_ += static_cast<size_t>(n);
  }
}

void LogFileAppender::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) RaiseFileError(errno);
}

}  // namespace bontaro
