// The text and CSV export formats, written from a list of offline records, and the viewer
// that shows a text file. Shared by DataLayer::VisualizeToTextFile / WriteDataToCSV,
// clsExtract::VisualizeToTextFile and the tool's export command.
//
// Lines end with CR LF; texts are written as they are held (UTF-8, the Linux locales' code
// page), without quoting or escaping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/io/export_file.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class clsOfflineRecord;

namespace io {

using RecordList = Collection<std::shared_ptr<clsOfflineRecord>>;
// Appends the text of one value (AppendSafeText or AppendPlainText).
using ValueAppender = void (*)(std::string& out, const Variant& value);

// The viewer file: with `withHeaders` first every field name of record 1 followed by " | ",
// then per record 1..count every value followed by " | ". A missing record (the header of an
// empty list included) raises 91; a failing value or write raises.
void WriteViewerText(ExportFile& out, const RecordList& records, int32_t count, bool withHeaders,
                     ValueAppender append);

// The CSV file: a blank and record 1's field names joined by ";", then per record 1..count
// its SafeText values joined by ";". No record 1 raises 91, a record 1 without fields 5.
void WriteCsvText(ExportFile& out, const RecordList& records, int32_t count);

// "Datalayer.txt" in the temporary folder (absolute).
std::string ViewerFilePath();

// Writes the viewer file anew through `write` (an atomic replacement of the previous one, so
// a viewer still reading that one keeps it) and shows it. Returns "" when the viewer was
// started, otherwise (no display: neither DISPLAY nor WAYLAND_DISPLAY) the line for the error
// list, which names the file. A viewer that cannot be started raises 53 naming the command.
std::string WriteAndShowViewerFile(const std::function<void(ExportFile&)>& write);

// Deletes the earlier "Datalayer_*.csv" files of the temporary folder that this user owns;
// files that cannot be deleted stay. Never raises.
void DeleteEarlierCsvExports();

// A new absolute path "Datalayer_" + 32 hexadecimal digits + ".csv" in the temporary folder.
std::string NewCsvExportPath();

}  // namespace io
}  // namespace bontaro
