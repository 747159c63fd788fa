// Export files over POSIX descriptors (see export_file.h).
#include "bontaro/io/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "bontaro/log/guid.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro::io {
namespace {

// 1 << 20 is 1,048,576 bytes.
constexpr size_t kBufferSize = 1 << 20;

// Flushes the folder entry of `path` (after a rename) to the disk.
void SyncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent part; its entry lives in the current folder.
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already taken place, so a folder that cannot be opened is not reported as a
  // failure.
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

void RaiseFileError(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      RaiseRuntimeError(70);
    case ENOENT:
    case ENOTDIR:
      RaiseRuntimeError(76);
    case ENOSPC:
    case EDQUOT:
      RaiseRuntimeError(61);
    case EEXIST:
    case ELOOP:
      RaiseRuntimeError(58);
    default:
      RaiseRuntimeError(75);
  }
}

ExportFile ExportFile::CreateNew(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) RaiseFileError(errno);
  return ExportFile(fd, path);
}

ExportFile::ExportFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  buffer_.reserve(kBufferSize);
}

ExportFile::ExportFile(ExportFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)) {}

ExportFile::~ExportFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ExportFile::Write(std::string_view text) {
  // With 1,000,000 bytes held and 100,000 arriving, the sum passes the limit, so the old bytes go
  // out first and the new ones start the emptied buffer. A text larger than the whole buffer is
  // written out at once.
  if (buffer_.size() + text.size() > kBufferSize) {
    Flush();
    if (text.size() > kBufferSize) {
      buffer_.assign(text);
      Flush();
      return;
    }
  }
  buffer_.append(text);
}

void ExportFile::Flush() {
  if (fd_ < 0) RaiseRuntimeError(52);
  size_t done = 0;
  while (done < buffer_.size()) {
    // write may take fewer bytes than asked, so done moves on by what was accepted and the loop
    // sends the rest.
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseFileError(errno);
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void ExportFile::Close(bool durable) {
  Flush();
  if (durable && ::fsync(fd_) != 0) RaiseFileError(errno);
  // fd_ is given up before close, so the destructor does not close the same number again when
  // close reports an error.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) RaiseFileError(errno);
}

void ReplaceFile(const std::string& target, ReplaceMode mode,
                 const std::function<void(ExportFile&)>& write) {
  const bool durable = mode.durable;
  struct stat old {};
  const bool exists = mode.keepAccess && ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // The sibling stands in the target's folder because rename cannot cross file systems.
  const std::string sibling = target + ".tmp-" + CreateGuidString();
  // Created outside the try, so a name that is already taken is not unlinked by the handler.
  ExportFile file = ExportFile::CreateNew(sibling);
  try {
    write(file);
    file.Close(durable);
    if (exists) {
      // Keep the target's owner and group where the process may set them, and its mode.
      (void)::lchown(sibling.c_str(), old.st_uid, old.st_gid);
      // The mode follows lchown because a change of owner can clear the set-user-ID and
      // set-group-ID bits; 07777 drops the file type bits.
      if (::chmod(sibling.c_str(), old.st_mode & 07777) != 0) RaiseFileError(errno);
    }
    if (::rename(sibling.c_str(), target.c_str()) != 0) RaiseFileError(errno);
  } catch (...) {
    ::unlink(sibling.c_str());
    throw;
  }
  if (durable) SyncFolderOf(target);
}

}  // namespace bontaro::io
