// Text and CSV export writers (see text_export.h).
#include "bontaro/io/text_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "bontaro/core/offline_record.h"
#include "bontaro/io/safe_text.h"
#include "bontaro/log/guid.h"
#include "bontaro/platform/env.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/work_progress.h"

namespace bontaro::io {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kViewerSeparator = " | ";
// A line is handed to the file once it is this long, so the buffer never grows large.
constexpr size_t kLineChunk = 1 << 16;
// What a host's progress observer is told while the records are written.
constexpr char kWritingCaption[] = "Datei wird geschrieben...";

// Looks up a record by its 1-based index; an index outside the list or an empty slot raises 91
// instead of reading past the items.
const clsOfflineRecord& RecordAt(const RecordList& records, int32_t index) {
  const auto& items = records.Items();
  if (index < 1 || static_cast<size_t>(index) > items.size() || !items[index - 1]) {
    RaiseRuntimeError(91);
  }
  return *items[static_cast<size_t>(index - 1)];
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as no display.
    if (v && *v) return true;
  }
  return false;
}

}  // namespace

// Each value is followed by the separator, the last one included, so the fields A and B give "A |
// B | " and a line end. With headers the list must hold a record even when count is 0, because the
// names come from record 1.
void WriteViewerText(ExportFile& out, const RecordList& records, int32_t count, bool withHeaders,
                     ValueAppender append) {
  std::string line;
  if (withHeaders) {
    for (const auto& field : RecordAt(records, 1).FieldListRef()) {
      line.append(field->DescriptionView());
      line.append(kViewerSeparator);
    }
    line.append(kLineEnd);
  }
  WorkProgress progress(kWritingCaption, count);
  for (int32_t i = 1; i <= count; ++i) {
    progress.Step(i - 1);
    for (const auto& field : RecordAt(records, i).FieldListRef()) {
      append(line, field->Value());
      line.append(kViewerSeparator);
    }
    line.append(kLineEnd);
    // Checked after a complete line, so each chunk ends at a line end; the remainder goes out
    // after the loop.
    if (line.size() >= kLineChunk) {
      out.Write(line);
      line.clear();
    }
  }
  out.Write(line);
  progress.Finish();
}

void WriteCsvText(ExportFile& out, const RecordList& records, int32_t count) {
  // The file starts with one blank, so the fields Id and Name give " Id;Name"; the record lines
  // have no such blank.
  std::string line = " ";
  // The names come from record 1, so an empty list raises 91 here, and a record without fields
  // raises 5 below.
  const auto& first = RecordAt(records, 1).FieldListRef();
  if (first.Count() == 0) RaiseRuntimeError(5);
  bool separate = false;
  for (const auto& field : first) {
    if (separate) line.push_back(';');
    line.append(field->DescriptionView());
    separate = true;
  }
  line.append(kLineEnd);
  WorkProgress progress(kWritingCaption, count);
  for (int32_t i = 1; i <= count; ++i) {
    progress.Step(i - 1);
    separate = false;
    for (const auto& field : RecordAt(records, i).FieldListRef()) {
      // The separator goes before each field but the first, so none trails. Null adds no text but
      // keeps its place: 1, Null, x becomes "1;;x".
      if (separate) line.push_back(';');
      // The stored value is read in place; null comes out empty, as Value() reads it.
      const Variant& value = field->ValueRef();
      if (!value.IsNull() && !value.IsObject()) {
        AppendSafeText(line, value);
      } else if (value.IsObject()) {
        AppendSafeText(line, field->Value());
      }
      separate = true;
    }
    line.append(kLineEnd);
    if (line.size() >= kLineChunk) {
      out.Write(line);
      line.clear();
    }
  }
  out.Write(line);
  progress.Finish();
}

namespace {

// The temporary folder as an absolute path (TMPDIR may name a relative one).
std::string AbsoluteTempFolder() {
  std::error_code ec;
  const auto folder = std::filesystem::absolute(env::TempFolder(), ec);
  // When the path cannot be made absolute, the folder is used as it was given.
  return ec ? env::TempFolder() : folder.string();
}

}  // namespace

std::string ViewerFilePath() {
  return AbsoluteTempFolder() + "/Datalayer.txt";
}

std::string WriteAndShowViewerFile(const std::function<void(ExportFile&)>& write) {
  const std::string path = ViewerFilePath();
  // The text is written before the display is looked for, so it can be read at path even when no
  // viewer starts.
  ReplaceFile(path, ReplaceMode{}, write);
  // An empty result means the viewer was launched; otherwise the result is the message for the
  // user.
  if (!HasDisplay()) return "VisualizeToTextFile: no display to show the text; it is in " + path;
  if (!env::LaunchViewer(path)) {
    RaiseError(53, "bontaro",
               "File not found: cannot start the viewer '" + env::ViewerCommand() + "'");
  }
  return "";
}

void DeleteEarlierCsvExports() {
  std::error_code ec;
  const uid_t me = ::geteuid();
  // The error_code forms do not throw on folder errors: a folder that cannot be opened, or a
  // failed step, just ends the loop.
  for (std::filesystem::directory_iterator it(env::TempFolder(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // 14 is the length of "Datalayer_" (10) plus ".csv" (4), which also keeps size() - 4 from
    // wrapping below zero. The viewer's Datalayer.txt does not match and stays.
    if (name.size() < 14 || name.rfind("Datalayer_", 0) != 0 ||
        name.compare(name.size() - 4, 4, ".csv") != 0) {
      continue;
    }
    struct stat st {};
    // lstat describes a link itself, so its own owner counts, and unlink removes the link and not
    // what it points to.
    if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != me) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    (void)::unlink(it->path().c_str());
  }
}

std::string NewCsvExportPath() {
  // The prefix and the ending must keep matching the test in DeleteEarlierCsvExports, or old
  // exports would pile up.
  return AbsoluteTempFolder() + "/Datalayer_" + CreateGuidString() + ".csv";
}

}  // namespace bontaro::io
