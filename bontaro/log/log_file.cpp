// POSIX file output for the session log, with errno mapped to the runtime's file errors.
#include "bontaro/log/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// Owner only: a session file holds every old and new value that was logged.
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

}  // namespace

void WriteLogFile(const std::string& path, const std::string& bytes, bool truncate) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
  int fd = ::open(path.c_str(), flags, kFileMode);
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
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND, kFileMode);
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

void LogFileAppender::Sync() {
  if (fd_ < 0) RaiseFileError(EBADF);
  int rc;
  do {
    rc = ::fdatasync(fd_);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) RaiseFileError(errno);
}

void LogFileAppender::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) RaiseFileError(errno);
}

LogWriteBehind::LogWriteBehind(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND, kFileMode);
  if (fd_ < 0) RaiseFileError(errno);
  try {
    writeback_ = std::thread([this] { RunWriteback(); });
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    StopWriteback();
    ::close(fd_);
    fd_ = -1;
    finished_ = true;
    throw;
  }
}

LogWriteBehind::~LogWriteBehind() {
  int error = 0;
  Finish(error);
}

void LogWriteBehind::Write(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void LogWriteBehind::Run() {
  LogBytes part;  // filled by one job after the other
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // finishing, and all written
    Job job = std::move(queue_.front());
    queue_.pop_front();
    const bool failed = error_ != 0;
    lock.unlock();
    int error = 0;
    size_t reached = 0;
    size_t done = 0;  // bytes of this part in the file
    if (!failed) {
      part.bytes.clear();
      part.ends.clear();
      try {
        job(part);
      } catch (...) {
        error = EIO;
      }
      const std::string& bytes = part.bytes;
      while (error == 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          error = errno;
          break;
        }
        done += static_cast<size_t>(n);
      }
      for (size_t end : part.ends) reached += end <= done ? 1 : 0;
    }
    // Only the bytes just appended go to the writeback thread: the range before them was
    // handed over with earlier parts.
    const off_t end = error == 0 && done > 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    job = nullptr;  // what the job holds goes while the lock is free
    lock.lock();
    entries_ += reached;
    if (error_ == 0) error_ = error;
    if (end >= static_cast<off_t>(done) && done > 0) {
      if (writebackFrom_ < 0) writebackFrom_ = end - static_cast<off_t>(done);
      writebackTo_ = end;
      writebackWake_.notify_one();
    }
  }
}

void LogWriteBehind::RunWriteback() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    writebackWake_.wait(lock, [this] { return writebackStop_ || writebackFrom_ >= 0; });
    if (writebackStop_) return;  // what is left goes with the flush that follows, if any
    const long long from = writebackFrom_, to = writebackTo_;
    writebackFrom_ = writebackTo_ = -1;
    lock.unlock();
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)from;
    (void)to;
#endif
    lock.lock();
  }
}

void LogWriteBehind::StopWriteback() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writebackStop_ = true;
  }
  writebackWake_.notify_one();
  if (writeback_.joinable()) writeback_.join();
}

size_t LogWriteBehind::Finish(int& error) {
  if (!finished_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finishing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    StopWriteback();
    if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR && error_ == 0) error_ = errno;
    fd_ = -1;
    finished_ = true;
  }
  error = error_;
  return entries_;
}

std::string LogFileErrorDescription(int error) {
  try {
    RaiseFileError(error);
  } catch (const std::exception& e) {
    return DescriptionOf(e);
  }
}

void SyncFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) RaiseFileError(errno);
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  const int err = errno;
  ::close(fd);
  // Some file systems cannot sync a folder (EINVAL); their entries are as safe as they get.
  if (rc != 0 && err != EINVAL) RaiseFileError(err);
}

void CreatePrivateFolders(const std::string& path) {
  if (path.empty()) RaiseFileError(ENOENT);
  // Each level from the top; the missing ones are made 0700.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string level = path.substr(0, end);
    if (::mkdir(level.c_str(), kFolderMode) != 0 && errno != EEXIST) RaiseFileError(errno);
    if (end == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) RaiseFileError(errno);
  if (!S_ISDIR(st.st_mode)) RaiseFileError(ENOTDIR);
}

}  // namespace bontaro
