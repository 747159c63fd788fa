// Writing a workbook as an .xlsx package (libxlsxwriter): every sheet with its values
// (numbers, texts, Booleans, dates with a date or date-and-time format), the defined names
// and the active sheet. Code modules are not written (an .xlsx holds no code).
#pragma once

#include <string>

namespace bontaro::xl {

class Workbook;

// Writes `wb` to `path` as WriteFileReplacing does. Raises 1004 with a description when the
// file cannot be written or a value cannot be stored (a text longer than 32,767 characters,
// an object or byte array in a cell); the target is left as it was then.
void WriteXlsx(const Workbook& wb, const std::string& path);

}  // namespace bontaro::xl
