// Spreadsheet files for the command-line tool and other programs: importing a block of a
// workbook file into a DataLayer, and writing a DataLayer's records as an .xlsx file.
#pragma once

#include <string>

namespace bontaro {

class DataLayer;

namespace io {

// Opens the file at `path` (.xlsx, or ";"-separated text) in a new spreadsheet application
// and imports the block of sheet `sheet` (the active sheet when empty) that starts at `range`
// ("A1" when empty) into `layer`, which holds no data yet, with ImportExcelTable (first row
// the field names when `hasHeaders`). False with error-list entries: the ImportExcelTable
// texts, or "Import: " + description when the file or the sheet cannot be opened.
bool ImportSpreadsheetFile(DataLayer& layer, const std::string& path,
                           const std::string& sheet = std::string(),
                           const std::string& range = std::string(), bool hasHeaders = true);

// Writes the loaded records of `layer` to `path` as an .xlsx workbook with one sheet "Data":
// the field names of record 1 in the first row, then one row per record with each value as a
// typed cell (numbers, texts, Booleans, dates; Null and Empty as empty cells; byte arrays
// and objects as their text form or empty). The file is replaced atomically (0600 when new).
// Raises AutomationError when nothing is loaded (91) or writing fails (1004).
void ExportToXlsx(DataLayer& layer, const std::string& path);

}  // namespace io
}  // namespace bontaro
