// POSIX file output for the session log, with errno mapped to the runtime's file errors.
#include "bontaro/log/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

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

struct LogWriteBehind::State {
  int fd = -1;
  // The writeback thread's own handle of the file, closed by that thread when it ends, so
  // that Finish need not wait for a sync_file_range still running (the flush that follows
  // waits for that writeback anyway).
  int writebackFd = -1;
  std::mutex mutex;
  std::condition_variable wake;           // a job or the finish for the writing thread
  std::condition_variable writebackWake;  // a range or the stop for the writeback thread
  std::condition_variable done;           // the writing thread finished its work, or the
                                          // writeback thread closed its handle
  std::deque<Job> queue;
  long long writebackFrom = -1, writebackTo = -1;  // appended, writeback not yet started
  bool finishing = false, writerDone = false;
  bool writebackStop = false;
  bool writebackClosed = false;  // the writeback thread closed its handle (or never ran)
  size_t entries = 0;
  int error = 0;
};

LogWriteBehind::LogWriteBehind(const std::string& path) : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND, kFileMode);
  if (s.fd < 0) RaiseFileError(errno);
  s.writebackFd = ::fcntl(s.fd, F_DUPFD_CLOEXEC, 0);
  bool writeback = false;  // the writeback thread runs
  try {
    // Without a handle of its own the writeback thread has nothing to do: the flush that
    // follows takes the bytes to disk as well.
    if (s.writebackFd >= 0) std::thread([state = state_] { RunWriteback(*state); }).detach();
    writeback = s.writebackFd >= 0;
    if (!writeback) s.writebackClosed = true;
    std::thread([state = state_] { Run(*state); }).detach();
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.writebackStop = true;  // a running writeback thread closes its handle itself
    }
    s.writebackWake.notify_one();
    if (!writeback && s.writebackFd >= 0) ::close(s.writebackFd);
    if (!writeback) s.writebackClosed = true;
    ::close(s.fd);
    s.fd = -1;
    finished_ = true;
    throw;
  }
}

LogWriteBehind::~LogWriteBehind() {
  int error = 0;
  Finish(error);
  // No handle of the file outlives this object.
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.done.wait(lock, [&s] { return s.writebackClosed; });
}

void LogWriteBehind::Write(Job job) {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.queue.push_back(std::move(job));
  }
  s.wake.notify_one();
}

void LogWriteBehind::Run(State& s) {
  LogBytes part;  // filled by one job after the other
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&s] { return s.finishing || !s.queue.empty(); });
    if (s.queue.empty()) break;  // finishing, and all written
    Job job = std::move(s.queue.front());
    s.queue.pop_front();
    const bool failed = s.error != 0;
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
        const ssize_t n = ::write(s.fd, bytes.data() + done, bytes.size() - done);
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
    const off_t end = error == 0 && done > 0 ? ::lseek(s.fd, 0, SEEK_CUR) : -1;
    job = nullptr;  // what the job holds goes while the lock is free
    lock.lock();
    s.entries += reached;
    if (s.error == 0) s.error = error;
    if (end >= static_cast<off_t>(done) && done > 0) {
      if (s.writebackFrom < 0) s.writebackFrom = end - static_cast<off_t>(done);
      s.writebackTo = end;
      s.writebackWake.notify_one();
    }
  }
  s.writerDone = true;
  s.done.notify_all();
}

void LogWriteBehind::RunWriteback(State& s) {
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.writebackWake.wait(lock, [&s] { return s.writebackStop || s.writebackFrom >= 0; });
    if (s.writebackStop) break;  // what is left goes with the flush that follows, if any
    const long long from = s.writebackFrom, to = s.writebackTo;
    s.writebackFrom = s.writebackTo = -1;
    lock.unlock();
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(s.writebackFd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)from;
    (void)to;
#endif
    lock.lock();
  }
  lock.unlock();
  ::close(s.writebackFd);
  lock.lock();
  s.writebackClosed = true;
  s.done.notify_all();
}

size_t LogWriteBehind::Finish(int& error) {
  if (!finished_) {
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.finishing = true;
    s.wake.notify_one();
    s.done.wait(lock, [&s] { return s.writerDone; });
    s.writebackStop = true;
    s.writebackWake.notify_one();
    entries_ = s.entries;
    error_ = s.error;
    const int fd = s.fd;
    s.fd = -1;
    lock.unlock();
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR && error_ == 0) error_ = errno;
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
