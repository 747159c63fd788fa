// ExcelTools: one workbook in the spreadsheet application for a client that writes no
// automation code of its own. Starts the application on demand (invisible), opens or creates
// the workbook, shows the application, runs macros, adds macro code and closes everything.
//
// Failures are never raised: each member records a text in ErrorStatus and returns False
// (or nothing). clsNames (cls_names.h) reads the workbook's defined names.
#pragma once

#include <memory>
#include <string>

#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

namespace xl {
class Application;
class Workbook;
}  // namespace xl
class clsNames;

class ExcelTools : public Object, public std::enable_shared_from_this<ExcelTools> {
 public:
  static std::shared_ptr<ExcelTools> Create();

  // Unless ShowApp was last written True (the user keeps the visible application): closes an
  // open workbook without saving and quits the application it started.
  ~ExcelTools() override;

  ExcelTools(const ExcelTools&) = delete;
  ExcelTools& operator=(const ExcelTools&) = delete;

  // The text of the last failure; replaced by each failure, cleared by ClearErr or writing.
  const std::string& ErrorStatus() const { return errorStatus_; }
  void ErrorStatus(const std::string& value) { errorStatus_ = value; }

  // ErrorStatus := "".
  void ClearErr();

  // Adds a new standard code module to the workbook's code project and loads the file into
  // it. A missing file: "InjectMacroByFile: Path '<path>' existiert nicht!" and False, without
  // starting anything; other failures "InjectMacroByFile: Error: " + description and False.
  bool InjectMacroByFile(const std::string& strPath);

  // Adds a new standard code module holding strMacro; failures
  // "InjectMacroByString: " + description and False.
  bool InjectMacroByString(const std::string& strMacro);

  // True while a workbook is open.
  bool IsWorkbookOpen() const { return workbookOpen_; }

  // A new clsNames whose Parent is this object, on every read.
  std::shared_ptr<clsNames> Names();

  // Runs the macro of that name through the application; a failure puts its description into
  // ErrorStatus. Always Empty.
  Variant RunMacro(const std::string& strMacro);

  // Remembers the value and, when an application is started, sets its Visible.
  void ShowApp(const bool& value);

  // Closes the workbook (saving it first when bolWithSave) and, unless KeepExcelOpen, quits
  // the application. Other failures are ignored; a failed save is recorded as
  // "WBClose: " + description and leaves the workbook and the application open, so nothing
  // is lost. Always Empty.
  Variant WBClose(const bool& bolWithSave = false, const bool& KeepExcelOpen = false);

  // Starts the application when none is started (GetExcelApp), opens strPath through
  // Workbooks.Open (FileName, Password, ReadOnly) and makes it this object's workbook. On
  // failure ErrorStatus := number + ": " + description, False, an earlier workbook kept.
  bool WBOpen(const std::string& strPath, const std::string& strPassword = std::string(),
              const bool& bolReadOnly = false);

  // The open workbook; otherwise ErrorStatus := "Workbook not loaded. Please open Workbook
  // before requesting Object!" and nullptr.
  std::shared_ptr<xl::Workbook> WBObject();

  // Starts the application as WBOpen does and makes a new workbook (Workbooks.Add) this
  // object's workbook. On failure ErrorStatus := number + ": " + description, False.
  bool WBNew();

 private:
  ExcelTools() = default;
  // Starts the application when none is started; the started application (may be nullptr
  // when GetExcelApp failed).
  std::shared_ptr<xl::Application> StartApplication();
  // Records "number: description" of a failure.
  void RecordNumbered(const std::exception& e);

  std::string errorStatus_;
  std::shared_ptr<xl::Application> app_;
  bool appStarted_ = false;
  std::shared_ptr<xl::Workbook> workbook_;
  bool workbookOpen_ = false;
  bool showApp_ = false;
};

}  // namespace bontaro
