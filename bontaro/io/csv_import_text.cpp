// Reading an import file as UTF-8 text and walking its lines and ";"-separated parts.
#include "bontaro/io/csv_import_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bontaro/runtime/automation_error.h"

namespace bontaro::csv {
namespace {

[[noreturn]] void RaiseForErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      RaiseRuntimeError(53);
    case EACCES:
    case EPERM:
      RaiseRuntimeError(70);
    case EISDIR:
      RaiseRuntimeError(75);
    default:
      RaiseRuntimeError(57);
  }
}

// Position of the first `c` in data[from, end); `end` when there is none.
size_t FindIn(const char* data, size_t from, size_t end, char c) {
  const void* at = std::memchr(data + from, c, end - from);
  return at ? static_cast<size_t>(static_cast<const char*>(at) - data) : end;
}

[[noreturn]] void RaiseTooLarge() {
  RaiseError(7, "bontaro", "The file is larger than the 2 GiB an import file may have");
}

}  // namespace

std::string TextAsUtf8(std::string bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    bytes.erase(0, 3);
  if (IsValidUtf8(bytes)) return bytes;
  return Windows1252ToUtf8(bytes);
}

FileLineReader::FileLineReader(const std::string& path, size_t blockBytes) {
  if (path.find('\0') != std::string::npos) RaiseRuntimeError(52);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) RaiseForErrno(errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) RaiseForErrno(errno);
  if (!S_ISREG(st.st_mode)) RaiseRuntimeError(75);
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) RaiseTooLarge();
  fileBytes_ = static_cast<uint64_t>(st.st_size);
  // A small file needs no large block (one byte more, so its end is seen in one read).
  block_.resize(
      std::max<size_t>(8, std::min<uint64_t>(blockBytes, static_cast<uint64_t>(st.st_size) + 1)));
  // First pass: valid UTF-8 (after a byte-order mark) or not. A sequence cut by the end of
  // a block is carried to the front of the next one.
  bool valid = true;
  size_t kept = 0;
  bool first = true;
  while (valid) {
    const long n = ReadSome(block_.data() + kept, block_.size() - kept);
    if (n == 0) break;
    size_t have = kept + static_cast<size_t>(n);
    size_t from = 0;
    if (first && have >= 3 && std::memcmp(block_.data(), "\xEF\xBB\xBF", 3) == 0) from = 3;
    if (first && have < 3 && std::memcmp(block_.data(), "\xEF\xBB\xBF", have) == 0) {
      kept = have;  // perhaps a mark still being read
      continue;
    }
    first = false;
    const size_t ok =
        from + ValidUtf8Prefix(std::string_view(block_.data() + from, have - from), valid);
    kept = have - ok;
    std::memmove(block_.data(), block_.data() + ok, kept);
  }
  if (kept > 0 && !first) valid = false;  // the file ends inside a sequence
  if (kept > 0 && first) valid = IsValidUtf8(std::string_view(block_.data(), kept));
  windows1252_ = !valid;
  if (::lseek(fd_, 0, SEEK_SET) != 0) RaiseForErrno(errno);
  total_ = 0;
}

FileLineReader::~FileLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

long FileLineReader::ReadSome(char* into, size_t room) {
  for (;;) {
    const ssize_t n = ::read(fd_, into, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseForErrno(errno);
    total_ += static_cast<uint64_t>(n);
    if (total_ > kMaxFileBytes) RaiseTooLarge();
    return n;
  }
}

bool FileLineReader::Fill() {
  const long n = ReadSome(block_.data(), block_.size());
  begin_ = 0;
  end_ = static_cast<size_t>(n);
  nextLf_ = kNotSearched;
  nextCr_ = kNotSearched;
  if (n == 0) return false;
  if (skipLf_ && block_[0] == '\n') begin_ = 1;  // the LF of a CR LF cut by the block end
  skipLf_ = false;
  return true;
}

bool FileLineReader::Next(std::string_view& line) {
  if (done_) return false;
  carry_.clear();
  bool inCarry = false;
  for (bool found = false; !found;) {
    if (begin_ == end_) {
      if (!Fill()) {
        done_ = true;
        if (!inCarry) return false;
        line = carry_;  // a last line without a line end
        break;
      }
      if (atStart_) {
        atStart_ = false;
        // The mark may be cut by a tiny block: gather the first three bytes.
        while (end_ < 3 && end_ < block_.size()) {
          const long more = ReadSome(block_.data() + end_, block_.size() - end_);
          if (more == 0) break;
          end_ += static_cast<size_t>(more);
        }
        if (end_ >= 3 && std::memcmp(block_.data(), "\xEF\xBB\xBF", 3) == 0) begin_ = 3;
      }
      if (begin_ == end_) continue;  // only a skipped LF or the mark in this block
    }
    const char* data = block_.data();
    // The next LF and CR of the block, each searched once and kept until passed.
    if (nextLf_ == kNotSearched || nextLf_ < begin_) nextLf_ = FindIn(data, begin_, end_, '\n');
    if (nextCr_ == kNotSearched || nextCr_ < begin_) nextCr_ = FindIn(data, begin_, end_, '\r');
    const size_t stop = std::min(nextLf_, nextCr_);
    const std::string_view piece(data + begin_, stop - begin_);
    if (stop == end_) {  // the line goes on in the next block
      carry_.append(piece);
      inCarry = true;
      begin_ = end_;
      continue;
    }
    if (data[stop] == '\n') {
      begin_ = stop + 1;
    } else if (stop + 1 < end_) {
      begin_ = data[stop + 1] == '\n' ? stop + 2 : stop + 1;
    } else {
      begin_ = stop + 1;
      skipLf_ = true;  // a CR at the end of the block: an LF may open the next one
    }
    if (inCarry) {
      carry_.append(piece);
      line = carry_;
    } else {
      line = piece;
    }
    found = true;
  }
  if (windows1252_) {
    decoded_ = Windows1252ToUtf8(line);
    line = decoded_;
  } else if (!IsValidUtf8(line)) {
    RaiseError(57, "bontaro", "The file changed while it was read");
  }
  return true;
}

bool LineReader::Next(std::string_view& line) {
  const size_t n = text_.size();
  if (pos_ >= n) return false;
  const char* data = text_.data();
  size_t end = pos_;
  while (end < n && data[end] != '\n' && data[end] != '\r') ++end;
  line = text_.substr(pos_, end - pos_);
  if (end < n && data[end] == '\r' && end + 1 < n && data[end + 1] == '\n')
    pos_ = end + 2;
  else
    pos_ = end + 1;
  return true;
}

void SplitLine(std::string_view line, std::vector<std::string_view>& parts) {
  parts.clear();
  PartReader reader(line);
  for (std::string_view part; reader.Next(part);) parts.push_back(part);
}

}  // namespace bontaro::csv
