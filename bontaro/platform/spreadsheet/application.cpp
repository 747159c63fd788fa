/*
 * Keeps the open workbooks of one application in a list with an index for the active one, and
 * opens, adds, shows and closes them. The collection holds only a weak pointer back, so its calls
 * first lock the application and raise 91 once it is gone. A workbook joins the list after it is
 * fully set up, and joining makes it active. Selection, ActiveCell and Range start from that
 * active workbook's sheet, so they need one open.
 */
#include "bontaro/platform/spreadsheet/application.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/platform/spreadsheet/cell_address.h"
#include "bontaro/platform/spreadsheet/file_output.h"
#include "bontaro/platform/spreadsheet/launch.h"
#include "bontaro/platform/spreadsheet/range.h"
#include "bontaro/platform/spreadsheet/text_workbook.h"
#include "bontaro/platform/spreadsheet/workbook.h"
#include "bontaro/platform/spreadsheet/worksheet.h"
#include "bontaro/platform/spreadsheet/xl_error.h"
#include "bontaro/platform/spreadsheet/xlsx_writer.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/object_registry.h"
#include "bontaro/runtime/text.h"

namespace bontaro::xl {
namespace {

enum class FileKind { Package, Encrypted, Text };

// Tells the kind from the first eight bytes, never from the extension. A file that is too short or
// cannot be opened matches neither signature and counts as Text.
FileKind KindOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  in.read(head, sizeof head);
  if (in.gcount() >= 4 && std::string_view(head, 4) == std::string_view("PK\x03\x04", 4))
    return FileKind::Package;
  if (in.gcount() == 8 &&
      std::string_view(head, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
    return FileKind::Encrypted;
  return FileKind::Text;
}

// The registration that runs when the program links the application.
const bool kRegistered = (RegisterApplicationFactory(), true);

}  // namespace

// ----- Workbooks -------------------------------------------------------------------------------

std::shared_ptr<Application> Workbooks::App() const {
  auto app = app_.lock();
  if (!app) RaiseXlRuntime(91);
  return app;
}

std::shared_ptr<Workbook> Workbooks::Open(const std::string& FileName, const Variant& UpdateLinks,
                                          const Variant& ReadOnly, const Variant& Format,
                                          const Variant& Password) {
  (void)UpdateLinks;  // workbooks hold no links to other files
  (void)Password;     // encrypted files are refused below; others open without one
  auto app = App();
  std::error_code ec;
  // With `ec` given, a failed status query does not throw; it yields false and ends in the same
  // message as a missing file or a folder.
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec))
    RaiseXl("'" + FileName + "' could not be found. Check the spelling of the file name.");
  const bool readOnly = !ReadOnly.IsEmpty() && CBool(ReadOnly);
  // The full name is absolute with "." and ".." folded: "a/../b.csv" opened from /data gives
  // "/data/b.csv", while the workbook is named "b.csv".
  const std::string fullName = std::filesystem::absolute(FileName, ec).lexically_normal().string();
  auto wb = Workbook::Create(app, std::filesystem::path(FileName).filename().string());
  try {
    switch (KindOf(FileName)) {
      case FileKind::Encrypted:
        RaiseXl(
            "the file is encrypted or in the binary .xls format; only .xlsx packages and "
            "text files can be opened.");
      case FileKind::Package:
        ReadXlsxFile(FileName, wb, app->ReadLimits());
        wb->SetFile(fullName, xlOpenXMLWorkbook, readOnly);
        break;
      case FileKind::Text:
        ReadTextWorkbook(FileName, Format.IsEmpty() ? xlFormatSemicolons : CLng(Format), wb);
        wb->SetFile(fullName, xlCSV, readOnly);
        break;
    }
  } catch (const AutomationError& e) {
    // Keeps the error number and puts the path in front of the description. Exceptions of other
    // types pass through unchanged.
    throw AutomationError(e.Number(), kXlSource,
                          "'" + FileName + "' cannot be opened: " + e.Description());
  }
  // Reached only after a complete read, so a failed Open leaves the list and the active workbook
  // as they were.
  app->AddWorkbook(wb);
  return wb;
}

std::shared_ptr<Workbook> Workbooks::Add() {
  auto app = App();
  // The number behind the name only rises: after Book1 and Book2 are closed, the next is Book3.
  auto wb = Workbook::Create(app, app->NextBookName());
  wb->AddWorksheet("Sheet1");
  app->AddWorkbook(wb);
  return wb;
}

int32_t Workbooks::Count() const {
  return static_cast<int32_t>(App()->OpenWorkbooks().size());
}

std::shared_ptr<Workbook> Workbooks::Item(int32_t index) const {
  const auto& open = App()->OpenWorkbooks();
  if (index < 1 || index > static_cast<int32_t>(open.size())) RaiseXlRuntime(9);
  return open[static_cast<size_t>(index - 1)];
}

std::shared_ptr<Workbook> Workbooks::Item(const std::string& name) const {
  // When two open workbooks share a name, the earlier one in the list is returned.
  for (const auto& wb : App()->OpenWorkbooks())
    if (UCase(wb->Name()) == UCase(name)) return wb;
  RaiseXlRuntime(9);
}

// ----- Application -----------------------------------------------------------------------------

std::shared_ptr<Application> Application::Create() {
  std::shared_ptr<Application> app(new Application());
  // The collection gets a weak pointer, so the two objects do not keep each other alive.
  app->workbooks_ = std::make_shared<xl::Workbooks>(app);
  const char* command = std::getenv("BONTARO_SPREADSHEET");
  if (command && *command) {
    app->command_ = command;
  } else {
    // Read only when the environment variable is unset or empty. A missing, empty or unreadable
    // setting ends in the same default.
    try {
      app->command_ = GetSetting(kSettingsApp, kSettingsSection, "Spreadsheet", "");
    } catch (const std::exception&) {
      app->command_.clear();  // an unreadable settings file leaves the default
    }
    if (app->command_.empty()) app->command_ = "xdg-open";
  }
  return app;
}

Application::~Application() {
  Quit();
}

std::shared_ptr<Workbook> Application::ActiveWorkbook() const {
  // Must come first: on an empty list `size() - 1` would wrap around to a huge index.
  if (open_.empty()) return nullptr;
  return open_[std::min(active_, open_.size() - 1)];
}

std::shared_ptr<Worksheet> Application::ActiveSheet() const {
  const auto wb = ActiveWorkbook();
  if (!wb) RaiseXlRuntime(91);
  auto ws = wb->ActiveSheet();
  if (!ws) RaiseXlRuntime(91);
  return ws;
}

std::shared_ptr<xl::Range> Application::Selection() const {
  const auto ws = ActiveSheet();
  return xl::Range::Create(ws, ws->SelectionBlock());
}

std::shared_ptr<xl::Range> Application::ActiveCell() const {
  const auto ws = ActiveSheet();
  const CellBlock one{ws->ActiveRow(), ws->ActiveColumn(), ws->ActiveRow(), ws->ActiveColumn()};
  return xl::Range::Create(ws, one);
}

std::shared_ptr<xl::Range> Application::Range(const std::string& address) const {
  // Fetched before the address is parsed, so without a workbook even a malformed address raises
  // 91, not 1004.
  auto ws = ActiveSheet();
  const auto parsed = ParseSheetAddress(address);
  if (!parsed) RaiseXl("'" + address + "' is not a cell address.");
  if (!parsed->sheet.empty()) {
    const auto wb = ActiveWorkbook();
    // Cleared so that an unknown sheet name raises an error instead of falling back to the active
    // sheet.
    ws = nullptr;
    for (int32_t i = 1; i <= wb->WorksheetCount(); ++i)
      if (UCase(wb->Worksheets(i)->Name()) == UCase(parsed->sheet)) ws = wb->Worksheets(i);
    if (!ws) RaiseXl("The workbook has no sheet '" + parsed->sheet + "'.");
  }
  return xl::Range::Create(ws, parsed->block);
}

void Application::Visible(bool value) {
  const bool wasVisible = visible_;
  // Set before anything is shown, so it stays true when showing fails; trying again takes a change
  // to False and back to True.
  visible_ = value;
  if (!value || wasVisible) return;  // only the change to visible shows the workbooks
  displayNote_.clear();
  if (!DisplayAvailable()) {
    displayNote_ =
        "No display ($DISPLAY and $WAYLAND_DISPLAY are not set): the workbooks are "
        "not shown.";
    return;
  }
  if (open_.empty()) {
    displayNote_ = "No workbook is open: nothing to show.";
    return;
  }
  // Each workbook is tried on its own, so one failure does not stop the rest. The note keeps the
  // last failure only.
  for (const auto& wb : open_) {
    try {
      const std::string file = NewTemporaryFile("bontaro-workbook-", ".xlsx");
      WriteXlsx(*wb, file);
      shownFiles_.push_back(file);
      const std::string why = LaunchProgram(command_, file);
      if (!why.empty()) displayNote_ = "The workbook '" + wb->Name() + "' is not shown: " + why;
    } catch (const std::exception& e) {
      displayNote_ = "The workbook '" + wb->Name() + "' is not shown: " + DescriptionOf(e);
    }
  }
}

void Application::RegisterMacro(const std::string& name, xl::Macro macro) {
  if (macro)
    macros_[LCase(name)] = std::move(macro);
  else
    macros_.erase(LCase(name));
}

Variant Application::Run(const std::string& Macro, const std::vector<Variant>& args) {
  // The whole name is tried first, so a macro registered as "Module1.Name" is found under exactly
  // that name. Otherwise both prefixes are cut before the second lookup: "Book1.xlsx!Report"
  // becomes "report". The workbook and module parts are not checked against anything.
  std::string key = LCase(Macro);
  auto it = macros_.find(key);
  if (it == macros_.end()) {
    // "Book1.xlsx!Module1.Name": the part after the workbook and the module.
    if (const size_t bang = key.rfind('!'); bang != std::string::npos) key.erase(0, bang + 1);
    if (const size_t dot = key.rfind('.'); dot != std::string::npos) key.erase(0, dot + 1);
    it = macros_.find(key);
  }
  if (it == macros_.end())
    RaiseXl("Cannot run the macro '" + Macro +
            "'. No macro of that name is registered with the application.");
  const xl::Macro macro = it->second;  // a copy: the macro may register others
  return macro(*this, args);
}

void Application::Quit() {
  // Detached before the list lets go of them, since clients may still hold pointers to these
  // workbooks. Macros, the visible flag and the book counter are kept.
  for (auto& wb : open_) wb->Detach();
  open_.clear();
  active_ = 0;
}

void Application::AddWorkbook(std::shared_ptr<Workbook> wb) {
  open_.push_back(std::move(wb));
  active_ = open_.size() - 1;
}

void Application::RemoveWorkbook(const Workbook* wb) {
  for (size_t i = 0; i < open_.size(); ++i) {
    if (open_[i].get() != wb) continue;
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
    // Keeps the index on the same workbook when an earlier one goes: with three open and index 2,
    // removing the first gives 1. Removing the active one activates its predecessor, or the new
    // first one at index 0.
    if (active_ >= i && active_ > 0) --active_;
    return;
  }
}

void Application::SetActiveWorkbook(const Workbook* wb) {
  // A workbook that is not in the list leaves the active one unchanged.
  for (size_t i = 0; i < open_.size(); ++i)
    if (open_[i].get() == wb) active_ = i;
}

void RegisterApplicationFactory() {
  (void)kRegistered;
  // The check lets the start-up call and later calls by hand coexist: whichever comes second does
  // nothing.
  if (!IsObjectFactoryRegistered(kApplicationProgId))
    RegisterObjectFactory(kApplicationProgId, [] { return Application::Create(); });
}

}  // namespace bontaro::xl
