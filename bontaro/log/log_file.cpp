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

namespace {

// Opens, writes all of `bytes` and closes; `written` counts the bytes that reached the file.
void WriteAll(const std::string& path, const std::string& bytes, bool truncate, size_t& written) {
  written = 0;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) RaiseFileError(errno);
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      RaiseFileError(err);
    }
    written += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) RaiseFileError(errno);
}

}  // namespace

void WriteLogFile(const std::string& path, const std::string& bytes, bool truncate) {
  size_t written = 0;
  WriteAll(path, bytes, truncate, written);
}

void AppendLogFile(const std::string& path, const std::string& bytes, size_t& written) {
  WriteAll(path, bytes, false, written);
}

}  // namespace bontaro
