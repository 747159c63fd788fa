// Reading .xlsx packages (libzip + pugixml) into a workbook: the sheets in order with their
// values (shared and inline strings, numbers, Booleans, error texts, dates told by the cells'
// number formats, 1900 and 1904 date systems), the defined names and the active sheet.
// Formulas are read as their last computed values.
//
// The package is outside input. Part names are looked up inside the package only, never on
// the file system; a relationship that leaves the package is refused. What one package may
// expand to is capped (XlsxLimits): a part claiming or reaching more than its cap stops the
// read with an error before the data is held, so a zip bomb, a huge shared-string table or a
// deep XML tree costs bounded memory and time. Texts must be valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace bontaro::xl {

class Workbook;

struct XlsxLimits {
  int64_t maxPartBytes = int64_t{256} << 20;   // expanded size of one part (256 MiB)
  int64_t maxTotalBytes = int64_t{512} << 20;  // all parts read from one package (512 MiB)
  int64_t maxCells = 16000000;                 // values in all sheets together
  int64_t maxSharedStrings = 8000000;          // entries of the shared-string table
  int32_t maxSheets = 4096;
  int32_t maxNames = 65536;
};

// Reads the package at `path` into `wb` (which has no sheets yet). Raises 1004 with a plain
// description when the file is no readable package, a part is missing, damaged or beyond
// the limits, or a text is not valid UTF-8. Reading never changes the file.
void ReadXlsxFile(const std::string& path, const std::shared_ptr<Workbook>& wb,
                  const XlsxLimits& limits = XlsxLimits{});
// The same for a package held in memory (the buffer must live during the call).
void ReadXlsxBuffer(const void* data, size_t size, const std::shared_ptr<Workbook>& wb,
                    const XlsxLimits& limits = XlsxLimits{});

// True for the built-in number format ids that show dates or times (14-22, 27-36, 45-47,
// 50-58).
bool IsBuiltinDateFormat(int32_t id);
// True when a custom number format code shows a date or time: its first section holds d, m,
// y, h or s outside quoted text, escapes and [...] (except the elapsed-time [h] [m] [s]).
bool IsDateFormatCode(std::string_view code);

}  // namespace bontaro::xl
