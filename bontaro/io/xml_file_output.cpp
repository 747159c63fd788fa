// Temporary file, flush, rename: a target is either the old file or the whole new one.
#include "bontaro/io/xml_file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bontaro/runtime/automation_error.h"

namespace bontaro::xmldata {
namespace {

// Gathers output in memory, writes it to a uniquely named file beside the target and puts that
// file in the target's place by rename. The constructor makes the temporary file, write fills the
// buffer and Flush empties it into the descriptor. Commit has to come last, since the destructor
// deletes a temporary file that was not committed. The first errno is kept in error_; the steps
// after it are skipped, and Commit raises it.
constexpr size_t kBufferBytes = 1 << 20;

[[noreturn]] void RaiseFor(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      RaiseRuntimeError(76);
    case EACCES:
    case EPERM:
    case EROFS:
      RaiseRuntimeError(70);
    case ENOSPC:
    case EDQUOT:
      RaiseRuntimeError(61);
    case EISDIR:
      RaiseRuntimeError(75);
    default:
      RaiseRuntimeError(57);
  }
}

// "a/b.xml" gives "a", "/b.xml" gives "/" and a bare "b.xml" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

SafeFileWriter::SafeFileWriter(std::string target) : target_(std::move(target)) {
  if (target_.empty() || target_.find('\0') != std::string::npos) RaiseRuntimeError(52);
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RaiseRuntimeError(75);
  std::vector<char> name(target_.begin(), target_.end());
  const char suffix[] = ".tmp-XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the terminating NUL
  // mkostemp replaces the six X in the array itself, so the array holds the real path afterwards.
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);                 // mode 0600
  if (fd_ < 0) RaiseFor(errno);
  temp_.assign(name.data());
  buffer_.reserve(kBufferBytes);
}

SafeFileWriter::~SafeFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void SafeFileWriter::write(const void* data, size_t size) {
  // Once a write has failed, further data is dropped, so the caller can finish its output and
  // learn of the failure from Commit.
  if (error_) return;
  buffer_.append(static_cast<const char*>(data), size);
  if (buffer_.size() >= kBufferBytes) Flush();
}

void SafeFileWriter::Flush() {
  const char* p = buffer_.data();
  size_t left = buffer_.size();
  while (left > 0 && !error_) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    // A write may take only part of the data; the loop goes on with the rest.
    p += n;
    left -= static_cast<size_t>(n);
  }
  buffer_.clear();
}

void SafeFileWriter::Commit() {
  Flush();
  if (!error_ && ::fsync(fd_) != 0) error_ = errno;
  struct stat st {};
  if (!error_ && ::stat(target_.c_str(), &st) == 0) {
    // A file we rewrite keeps its mode, owner and group (the owner only where we may set it).
    if (::fchmod(fd_, st.st_mode & 07777) != 0) error_ = errno;
    if (!error_ && ::fchown(fd_, st.st_uid, st.st_gid) != 0 && errno != EPERM) error_ = errno;
  }
  if (::close(fd_) != 0 && !error_) error_ = errno;
  // Cleared even when close failed, so the destructor does not close the same number again.
  fd_ = -1;
  if (!error_ && ::rename(temp_.c_str(), target_.c_str()) != 0) error_ = errno;
  if (error_) RaiseFor(error_);
  committed_ = true;
  const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace bontaro::xmldata
