// The in-process spreadsheet application, created by the name "Excel.Application" through
// the object registry (or Application::Create). It holds the open workbooks; it opens
// ";"-separated text and .xlsx files and saves both; Run calls macros that clients registered
// with it by name; Visible True shows the workbooks in the desktop's spreadsheet program.
//
// Every failure raises an AutomationError with a number and a description (xl_error.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/platform/spreadsheet/xlsx_reader.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::xl {

class Application;
class Range;
class Workbook;
class Worksheet;

// Open's Format for text files: 1 tabs, 2 commas, 3 spaces, 4 semicolons, 5 nothing.
inline constexpr int32_t xlFormatSemicolons = 4;

// The application's Workbooks collection.
class Workbooks : public Object {
 public:
  explicit Workbooks(std::weak_ptr<Application> app) : app_(std::move(app)) {}

  // Opens a file as a new workbook, which becomes the active one, and returns it. The kind
  // is told by the content: an .xlsx (zip) package, or delimited text (anything else). Named
  // and positional forms meet here: Open(path, UpdateLinks, ReadOnly, Format, Password).
  // Text: UTF-8 (a byte-order mark skipped) or, when not valid UTF-8, Windows-1252; fields
  // separated as Format says (semicolons when not given), "..." quoting, lines ended by LF, CR
  // or CR LF; every field read in the general format; one sheet named after the file.
  // UpdateLinks is accepted and ignored (workbooks hold no links); a Password is accepted for
  // unencrypted files. Fails with 1004 for a missing or unreadable file, an encrypted or
  // legacy binary file, a damaged package, more than the caps of xlsx_reader.h, or data beyond
  // the worksheet's size.
  std::shared_ptr<Workbook> Open(const std::string& FileName,
                                 const Variant& UpdateLinks = Variant(),
                                 const Variant& ReadOnly = Variant(),
                                 const Variant& Format = Variant(),
                                 const Variant& Password = Variant());
  // A new workbook ("Book1", "Book2", ...) with one empty sheet "Sheet1"; it becomes active.
  std::shared_ptr<Workbook> Add();
  int32_t Count() const;
  // By position from 1 (9 outside) or by name, letter case ignored (9 when none has it).
  std::shared_ptr<Workbook> Item(int32_t index) const;
  std::shared_ptr<Workbook> Item(const std::string& name) const;

 private:
  std::shared_ptr<Application> App() const;
  std::weak_ptr<Application> app_;
};

// A macro registered with the application: called with the application and Run's arguments.
using Macro = std::function<Variant(Application& app, const std::vector<Variant>& args)>;

class Application : public Object, public std::enable_shared_from_this<Application> {
 public:
  // A new application without workbooks, invisible.
  static std::shared_ptr<Application> Create();
  ~Application() override;

  std::shared_ptr<xl::Workbooks> Workbooks() const { return workbooks_; }
  // The active workbook; nullptr when none is open.
  std::shared_ptr<Workbook> ActiveWorkbook() const;
  // The active sheet of the active workbook; 91 when no workbook is open.
  std::shared_ptr<Worksheet> ActiveSheet() const;
  // The selection and the active cell of the active sheet (A1 until something is
  // selected); 91 when no workbook is open.
  std::shared_ptr<xl::Range> Selection() const;
  std::shared_ptr<xl::Range> ActiveCell() const;
  // The cells of an address on the active sheet, or on a sheet of the active workbook named
  // in front ("Sheet2!B3"); 91 without a workbook, 1004 for an address that is none.
  std::shared_ptr<xl::Range> Range(const std::string& address) const;

  // Changing it to True saves every open workbook to a new temporary .xlsx (0600, in the
  // temporary folder) and starts the spreadsheet command on it, without a shell and without
  // waiting, when a display exists ($DISPLAY or $WAYLAND_DISPLAY). Writing True again while
  // visible shows nothing new. Without a display, or when the
  // command cannot start, nothing is shown and DisplayNote says why; the value is kept.
  bool Visible() const { return visible_; }
  void Visible(bool value);
  // Why the last Visible True showed nothing ("" when it showed the workbooks), and the
  // temporary files it wrote (kept: the spreadsheet program reads them after we return).
  const std::string& DisplayNote() const { return displayNote_; }
  const std::vector<std::string>& ShownFiles() const { return shownFiles_; }
  // The program that shows a workbook, split at blanks, the file path appended as the last
  // argument. Default: $BONTARO_SPREADSHEET when set and not empty, else the setting
  // "Spreadsheet" (application "Bontaro DataLayer", section "Settings"), else "xdg-open".
  const std::string& SpreadsheetCommand() const { return command_; }
  void SpreadsheetCommand(const std::string& command) { command_ = command; }

  // The caps Workbooks.Open applies to .xlsx packages (see xlsx_reader.h).
  const XlsxLimits& ReadLimits() const { return limits_; }
  void ReadLimits(const XlsxLimits& limits) { limits_ = limits; }

  // Registers (or replaces; an empty function removes) a macro under `name` (letter case
  // ignored).
  void RegisterMacro(const std::string& name, Macro macro);
  // Runs the macro registered under `Macro` ("Book1!Name" and "Module1.Name" find a macro
  // registered as "Name" too) and returns its result. An unknown name raises 1004 "Cannot run
  // the macro '<name>'. No macro of that name is registered with the application."
  Variant Run(const std::string& Macro, const std::vector<Variant>& args = {});

  // Closes every workbook without saving; the application stays usable.
  void Quit();

  // Used by Workbooks and Workbook.
  void AddWorkbook(std::shared_ptr<Workbook> wb);
  void RemoveWorkbook(const Workbook* wb);
  void SetActiveWorkbook(const Workbook* wb);
  const std::vector<std::shared_ptr<Workbook>>& OpenWorkbooks() const { return open_; }
  // The next "BookN" name for Workbooks.Add.
  std::string NextBookName() { return "Book" + std::to_string(++books_); }

 private:
  Application() = default;
  std::shared_ptr<xl::Workbooks> workbooks_;
  std::vector<std::shared_ptr<Workbook>> open_;
  size_t active_ = 0;
  int32_t books_ = 0;
  bool visible_ = false;
  std::string displayNote_;
  std::vector<std::string> shownFiles_;
  std::string command_;
  XlsxLimits limits_;
  std::map<std::string, Macro> macros_;  // by lower-cased name
};

// The programmatic name of the application.
inline constexpr const char* kApplicationProgId = "Excel.Application";
// Registers Application::Create under kApplicationProgId unless a factory is registered
// there already (so a client's own factory stays). Runs on its own when the program links the
// application; call it where the program creates the application only by name.
void RegisterApplicationFactory();

}  // namespace bontaro::xl
