// The text side of the CSV import: reading a whole file as UTF-8 (a byte-order mark skipped;
// a file that is not valid UTF-8 is taken as Windows-1252, so every byte keeps its character),
// walking its lines (ended by LF, CR or CR LF; a last line without an end is a line) and
// splitting a line at ";" up to its first empty part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bontaro::csv {

// Largest file the import reads (it holds the whole file, and every value becomes a field).
inline constexpr uint64_t kMaxFileBytes = uint64_t{2} << 30;  // 2 GiB
// Most names a header may have.
inline constexpr size_t kMaxHeaderNames = 16384;
// Most values (data lines times header names, at least one per line) one file may expand to.
inline constexpr uint64_t kMaxValues = 100'000'000;

// The file's bytes as UTF-8 text, as TextAsUtf8 gives them. Raises AutomationError 53 (no
// such file), 70 (no permission), 75 (not a plain file), 7 with "The file is larger than the
// 2 GiB an import file may have" beyond kMaxFileBytes, 57 for other read failures. Opens the
// file read-only; the file is never changed.
std::string ReadFileAsUtf8(const std::string& path);

// `bytes` as UTF-8: a leading byte-order mark (EF BB BF) is dropped; the rest is returned
// as it is when it is valid UTF-8, otherwise it is decoded as Windows-1252 (the five bytes the
// code page leaves open become U+0081, U+008D, U+008F, U+0090, U+009D).
std::string TextAsUtf8(std::string bytes);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Every byte of `bytes` decoded as Windows-1252, as UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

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
// empty part, into `parts` (cleared first).
void SplitLine(std::string_view line, std::vector<std::string_view>& parts);

}  // namespace bontaro::csv
