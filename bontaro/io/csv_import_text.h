// The text side of the CSV import: reading a file's lines as UTF-8 (a byte-order mark
// skipped; a file that is not valid UTF-8 is taken as Windows-1252, so every byte keeps its
// character), lines ended by LF, CR or CR LF (a last line without an end is a line), and
// splitting a line at ";" up to its first empty part. TextAsUtf8 and LineReader do the same
// for a text in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/runtime/utf8.h"

namespace bontaro::csv {

// Largest file the import reads (every value of it becomes a field in memory).
inline constexpr uint64_t kMaxFileBytes = uint64_t{2} << 30;  // 2 GiB
// Most names a header may have.
inline constexpr size_t kMaxHeaderNames = 16384;
// Most values (data lines times header names, at least one per line) one file may expand to.
inline constexpr uint64_t kMaxValues = 100'000'000;

// `bytes` as UTF-8: a leading byte-order mark (EF BB BF) is dropped; the rest is returned
// as it is when it is valid UTF-8, otherwise it is decoded as Windows-1252 (the five bytes the
// code page leaves open become U+0081, U+008D, U+008F, U+0090, U+009D).
std::string TextAsUtf8(std::string bytes);

// Validity of UTF-8 text, shared with the runtime.
using ::bontaro::IsValidUtf8;
using ::bontaro::ValidUtf8Prefix;

// Every byte of `bytes` decoded as Windows-1252, as UTF-8 (the unassigned bytes as the C1
// controls of the same value).
using ::bontaro::Windows1252ToUtf8;

// The lines of a file as UTF-8, read in blocks: a first pass decides the encoding as
// TextAsUtf8 does (a byte-order mark skipped; valid UTF-8, or else Windows-1252), the second
// hands out the lines as LineReader does. The file is opened read-only and never changed.
class FileLineReader {
 public:
  // Opens the file and reads it once to decide its encoding. Raises AutomationError 53 (no
  // such file), 70 (no permission), 75 (not a plain file), 7 "The file is larger than the
  // 2 GiB an import file may have" beyond kMaxFileBytes, 57 for other read failures.
  explicit FileLineReader(const std::string& path, size_t blockBytes = size_t{1} << 20);
  ~FileLineReader();
  FileLineReader(const FileLineReader&) = delete;
  FileLineReader& operator=(const FileLineReader&) = delete;
  // The next line into `line` (valid until the next call); False after the last one. Raises
  // 57 "The file changed while it was read" when a line of a UTF-8 file is no UTF-8 any more,
  // and the size error when the file grew beyond the cap.
  bool Next(std::string_view& line);
  // True when the file is read as Windows-1252.
  bool Windows1252() const { return windows1252_; }
  // The file's size when it was opened.
  uint64_t FileBytes() const { return fileBytes_; }

 private:
  // Reads the next block into the buffer; False at the end of the file.
  bool Fill();
  // One read() into `into`, counted against the size cap; 0 at the end of the file.
  long ReadSome(char* into, size_t room);
  int fd_ = -1;
  bool windows1252_ = false;
  uint64_t fileBytes_ = 0;
  std::vector<char> block_;
  size_t begin_ = 0;
  size_t end_ = 0;
  static constexpr size_t kNotSearched = ~size_t{0};
  size_t nextLf_ = kNotSearched;  // the next LF / CR at or after begin_ (end_ when none),
  size_t nextCr_ = kNotSearched;  // searched again only once begin_ has passed them
  uint64_t total_ = 0;            // bytes read in this pass
  bool atStart_ = true;           // the byte-order mark may follow
  bool skipLf_ = false;           // the last line ended in a CR at the end of a block
  bool done_ = false;
  std::string carry_;    // a line that spans blocks
  std::string decoded_;  // a Windows-1252 line as UTF-8
};

// The lines of a text, in order, without their ends.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  // The next line into `line`; False after the last one. A text ending in a line end has no
  // empty line after it; an empty text has no lines.
  bool Next(std::string_view& line);

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The parts of `line` separated by ";", from the first on, up to (not including) the first
// empty part, one at a time (SplitLine's parts, without a list).
class PartReader {
 public:
  explicit PartReader(std::string_view line) : line_(line) {}
  // The next part into `part`; False after the last one (or at the first empty part).
  bool Next(std::string_view& part) {
    if (done_) return false;
    const size_t semi = FindSemicolon(line_, start_);
    part = line_.substr(start_, semi == std::string_view::npos ? semi : semi - start_);
    if (semi == std::string_view::npos) done_ = true;
    start_ = semi + 1;
    if (part.empty()) done_ = true;
    return !part.empty();
  }

 private:
  // Position of the first ';' in text[from, end); npos when there is none. Eight bytes at a
  // time: the parts of a line are short, where a library search costs more to set up.
  static size_t FindSemicolon(std::string_view text, size_t from) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const char* data = text.data();
    const size_t n = text.size();
    size_t i = from;
    for (uint64_t w; i + 8 <= n; i += 8) {
      std::memcpy(&w, data + i, 8);
      const uint64_t x = w ^ (kOnes * ';');
      // The lowest set bit marks the first zero byte of x (little-endian order).
      const uint64_t zero = (x - kOnes) & ~x & kHigh;
      if (zero != 0) return i + static_cast<size_t>(__builtin_ctzll(zero) / 8);
    }
    for (; i < n; ++i)
      if (data[i] == ';') return i;
    return std::string_view::npos;
  }
  std::string_view line_;
  size_t start_ = 0;
  bool done_ = false;
};

// The parts of `line` separated by ";", from the first on, up to (not including) the first
// empty part, into `parts` (cleared first).
void SplitLine(std::string_view line, std::vector<std::string_view>& parts);

}  // namespace bontaro::csv
