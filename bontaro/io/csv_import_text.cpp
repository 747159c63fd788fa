// Reading an import file as UTF-8 text and walking its lines and ";"-separated parts.
#include "bontaro/io/csv_import_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bontaro/runtime/automation_error.h"

namespace bontaro::csv {
namespace {

// Closes a file descriptor when it goes out of scope.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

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

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string ReadFileAsUtf8(const std::string& path) {
  if (path.find('\0') != std::string::npos) RaiseRuntimeError(52);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseForErrno(errno);
  FileCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) RaiseForErrno(errno);
  if (!S_ISREG(st.st_mode)) RaiseRuntimeError(75);
  auto tooLarge = [] {
    RaiseError(7, "bontaro", "The file is larger than the 2 GiB an import file may have");
  };
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) tooLarge();
  std::string bytes;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t have = 0;
  // The size may change while reading: read until the end, never past the cap.
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() >= kMaxFileBytes) {
        char probe;
        const ssize_t n = ::read(fd, &probe, 1);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseForErrno(errno);
        tooLarge();
      }
      bytes.resize(std::min<uint64_t>(kMaxFileBytes, bytes.size() + 65536));
    }
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseForErrno(errno);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return TextAsUtf8(std::move(bytes));
}

std::string TextAsUtf8(std::string bytes) {
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    bytes.erase(0, 3);
  if (IsValidUtf8(bytes)) return bytes;
  return Windows1252ToUtf8(bytes);
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: the common case of import files.
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      c = b & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (len == 4 && (c < 0x10000 || c > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  // 0x80..0x9F; the five bytes the code page leaves open map to the C1 control of that value.
  static constexpr uint16_t k80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else
      AppendUtf8(out, b < 0xA0 ? k80[b - 0x80] : b);
  }
  return out;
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
  size_t start = 0;
  for (;;) {
    const size_t semi = line.find(';', start);
    const std::string_view part =
        line.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    if (part.empty()) return;
    parts.push_back(part);
    if (semi == std::string_view::npos) return;
    start = semi + 1;
  }
}

}  // namespace bontaro::csv
