/*
 * Keeps one workbook's ordered sheets, active sheet and file identity, and routes saving to the
 * text or the .xlsx writer. Objects come from Create, because AddWorksheet passes on
 * shared_from_this, which needs a shared owner. Sheet names are compared through UCase, so two
 * that differ only in letter case count as the same. SaveAs records path, format and read-only
 * state through SetFile, and Save later relies on that record. The application is held weakly and
 * may be gone.
 */
#include "bontaro/platform/spreadsheet/workbook.h"

#include <algorithm>

#include "bontaro/platform/spreadsheet/application.h"
#include "bontaro/platform/spreadsheet/text_workbook.h"
#include "bontaro/platform/spreadsheet/worksheet.h"
#include "bontaro/platform/spreadsheet/xl_error.h"
#include "bontaro/platform/spreadsheet/xlsx_writer.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"

namespace bontaro::xl {
namespace {

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `tail` must be lower case, since only the end of `s` is lowered.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && LCase(s.substr(s.size() - tail.size())) == tail;
}

}  // namespace

std::shared_ptr<Workbook> Workbook::Create(const std::shared_ptr<Application>& app,
                                           const std::string& name) {
  std::shared_ptr<Workbook> wb(new Workbook());
  wb->app_ = app;
  wb->name_ = name;
  // Names takes the workbook's shared pointer, so it is built after `wb` owns the object.
  wb->names_ = std::make_shared<xl::Names>(wb);
  return wb;
}

std::shared_ptr<Worksheet> Workbook::Worksheets(int32_t index) const {
  if (index < 1 || index > WorksheetCount()) RaiseXlRuntime(9);
  return sheets_[static_cast<size_t>(index - 1)];
}

std::shared_ptr<Worksheet> Workbook::Worksheets(const std::string& name) const {
  const std::string key = UCase(name);
  for (const auto& ws : sheets_)
    if (UCase(ws->Name()) == key) return ws;
  RaiseXlRuntime(9);
}

std::shared_ptr<Worksheet> Workbook::AddWorksheet(const std::string& name) {
  std::string n = name;
  if (n.empty()) {
    // Starts at the sheet count plus one and skips taken names: a single sheet called "Sheet2"
    // makes the next one "Sheet3".
    for (int32_t i = static_cast<int32_t>(sheets_.size()) + 1;; ++i) {
      n = "Sheet" + std::to_string(i);
      const bool taken = std::any_of(sheets_.begin(), sheets_.end(),
                                     [&](const auto& ws) { return UCase(ws->Name()) == UCase(n); });
      if (!taken) break;
    }
  }
  for (const auto& ws : sheets_)
    if (UCase(ws->Name()) == UCase(n)) RaiseXl("A sheet named '" + n + "' exists already.");
  auto ws = Worksheet::Create(shared_from_this(), n);
  sheets_.push_back(ws);
  return ws;
}

std::shared_ptr<Worksheet> Workbook::ActiveSheet() const {
  if (sheets_.empty()) return nullptr;
  return sheets_[std::min(activeSheet_, sheets_.size() - 1)];
}

void Workbook::SetActiveSheet(const Worksheet* sheet) {
  // A sheet of another workbook matches nothing and leaves the active sheet as it was.
  for (size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i].get() == sheet) activeSheet_ = i;
}

void Workbook::SetFile(const std::string& fullName, int32_t format, bool readOnly) {
  fullName_ = fullName;
  name_ = FileNameOf(fullName);
  format_ = format;
  readOnly_ = readOnly;
}

void Workbook::Save() {
  if (fullName_.empty())
    RaiseXl("The workbook '" + name_ + "' has no file yet; save it with SaveAs.");
  if (readOnly_)
    RaiseXl("'" + name_ + "' is read-only. To save a copy, use SaveAs with a new name.");
  if (format_ == xlCSV)
    WriteTextWorkbook(*this, fullName_);
  else
    WriteXlsx(*this, fullName_);
}

void Workbook::SaveAs(const std::string& FileName, const Variant& FileFormat) {
  if (FileName.empty()) RaiseXl("SaveAs needs a file name.");
  int32_t format = xlOpenXMLWorkbook;
  // A given format outranks the file name's ending: "a.csv" with 51 is written as .xlsx.
  if (!FileFormat.IsEmpty()) {
    format = CLng(FileFormat);
    if (format != xlCSV && format != xlOpenXMLWorkbook)
      RaiseXl("SaveAs supports the formats 6 (text) and 51 (.xlsx), not " + std::to_string(format) +
              ".");
  } else if (EndsWith(FileName, ".csv") || EndsWith(FileName, ".txt")) {
    format = xlCSV;
  }
  if (format == xlCSV)
    WriteTextWorkbook(*this, FileName);
  else
    WriteXlsx(*this, FileName);
  // Recorded only after the write succeeded, so a failed SaveAs leaves the workbook tied to its
  // old file; clearing read-only lets later Save calls through.
  SetFile(FileName, format, false);
}

void Workbook::Close(const Variant& SaveChanges) {
  // Without SaveChanges nothing is saved and no question is put. If Save raises, the workbook
  // stays with its application.
  if (!SaveChanges.IsEmpty() && CBool(SaveChanges)) Save();
  if (auto app = Parent()) app->RemoveWorkbook(this);
  app_.reset();
}

void Workbook::Activate() {
  if (auto app = Parent()) app->SetActiveWorkbook(this);
}

}  // namespace bontaro::xl
