// DataLayer text and CSV export: VisualizeToTextFile and WriteDataToCSV.
#include <exception>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/safe_text.h"
#include "bontaro/io/text_export.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro {

// Returns an empty Variant on success and failure alike, so a caller learns of trouble only
// through ErrorStatus.
Variant DataLayer::VisualizeToTextFile(ByRef<bool> WithHeaders) {
  try {
    // Guards the dereference in the lambda below; raised inside the try, it ends as an ErrorStatus
    // entry.
    if (!recordset_) RaiseRuntimeError(91);
    const bool headers = WithHeaders.get();
    const std::string note = io::WriteAndShowViewerFile([&](io::ExportFile& file) {
      io::WriteViewerText(file, recordset_->RecordListRef(), RecordCount(), headers,
                          io::AppendSafeText);
    });
    if (!note.empty()) ErrorStatus(note);
  } catch (const std::exception& e) {
    ErrorStatus("Cannot Visualize. Table loaded?? " + DescriptionOf(e));
  }
  return Variant();
}

// Returns the new file's path, or "" once a failure inside the try has been recorded in
// ErrorStatus.
std::string DataLayer::WriteDataToCSV() {
  io::DeleteEarlierCsvExports();
  try {
    io::ExportFile file = io::ExportFile::CreateNew(io::NewCsvExportPath());
    if (!recordset_) RaiseRuntimeError(91);
    io::WriteCsvText(file, recordset_->RecordListRef(), RecordCount());
    const std::string path = file.Path();
    // Closed before the path is handed back, because Excel and VisualizeToExcel open that file
    // right away.
    file.Close();
    return path;
  } catch (const std::exception& e) {
    ErrorStatus(DescriptionOf(e));
    return "";
  }
}

}  // namespace bontaro
