// Delimited text files as workbooks: reading one into a sheet, saving a sheet as
// ";"-separated text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace bontaro::xl {

class Workbook;

// Largest text file Open reads.
inline constexpr int64_t kMaxTextFileBytes = int64_t{256} << 20;

// Reads the text file at `path` into a new sheet of `wb` named after the file (see
// Workbooks::Open for the rules). `format` 1 tabs, 2 commas, 3 spaces, 4 semicolons,
// 5 nothing (each line one cell); other values raise 5. 1004 when the file cannot be read,
// is larger than kMaxTextFileBytes or does not fit into a worksheet.
void ReadTextWorkbook(const std::string& path, int32_t format, const std::shared_ptr<Workbook>& wb);
// Reads text that is already in memory (`name` names the sheet), as ReadTextWorkbook.
void ReadTextBuffer(std::string text, int32_t format, const std::string& name,
                    const std::shared_ptr<Workbook>& wb);

// Writes the active sheet of `wb` to `path` as UTF-8 text: the rows of the used block, the
// values in their text form (regional settings) separated by ";", a value that holds ";",
// a double quote or a line break in double quotes (inner quotes doubled), lines ended by
// CR LF. Replaces the file as WriteFileReplacing does; 1004 when that fails.
void WriteTextWorkbook(const Workbook& wb, const std::string& path);

}  // namespace bontaro::xl
