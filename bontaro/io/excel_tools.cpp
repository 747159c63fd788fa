/*
 * Drives one workbook in a spreadsheet application and turns failures into a stored text plus a
 * plain return value. WBOpen and WBNew start the application on first need through
 * StartApplication and set the workbook that WBObject, the macro injectors and WBClose then work
 * on. app_ and appStarted_ change together, as do workbook_ and workbookOpen_, so the application
 * can stay started without a workbook. RunMacro and the injectors start nothing, so they need an
 * earlier WBOpen or WBNew.
 */
#include "bontaro/io/excel_tools.h"

#include <filesystem>

#include "bontaro/io/cls_names.h"
#include "bontaro/io/get_excel_app.h"
#include "bontaro/platform/spreadsheet/application.h"
#include "bontaro/platform/spreadsheet/code_modules.h"
#include "bontaro/platform/spreadsheet/workbook.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro {
namespace {

// The application or the workbook a member needs; 91 when it is missing.
template <class T>
const std::shared_ptr<T>& Need(const std::shared_ptr<T>& p) {
  if (!p) RaiseRuntimeError(91);
  // This refers to the argument itself, so the result for a temporary such as StartApplication()
  // must be copied within the same statement, as `const auto app` does.
  return p;
}

}  // namespace

std::shared_ptr<ExcelTools> ExcelTools::Create() {
  return std::shared_ptr<ExcelTools>(new ExcelTools());
}

ExcelTools::~ExcelTools() {
  if (showApp_) return;  // the user keeps the visible application and its workbook
  // With KeepExcelOpen false this also quits and resets app_, so the Quit below only runs when an
  // application was started but no workbook is open.
  if (workbookOpen_) WBClose(false, false);
  if (appStarted_ && app_) {
    try {
      app_->Quit();
    } catch (...) {
    }
  }
}

void ExcelTools::ClearErr() {
  errorStatus_.clear();
}

void ExcelTools::RecordNumbered(const std::exception& e) {
  // Only an AutomationError carries a number; any other exception is recorded under 440, as in
  // "440: description".
  const auto* a = dynamic_cast<const AutomationError*>(&e);
  errorStatus_ = std::to_string(a ? a->Number() : 440) + ": " + DescriptionOf(e);
}

std::shared_ptr<xl::Application> ExcelTools::StartApplication() {
  if (!appStarted_) {
    app_ = GetExcelApp();
    // A failed start leaves the flag false, so the next call tries again.
    appStarted_ = app_ != nullptr;
  }
  return app_;
}

bool ExcelTools::WBOpen(const std::string& strPath, const std::string& strPassword,
                        const bool& bolReadOnly) {
  try {
    const auto app = Need(StartApplication());
    auto wb = app->Workbooks()->Open(strPath, Variant(), Variant(bolReadOnly), Variant(),
                                     strPassword.empty() ? Variant() : Variant(strPassword));
    // Reached only when Open has returned, so a failure keeps the earlier workbook.
    workbook_ = std::move(wb);
    workbookOpen_ = true;
    return true;
  } catch (const std::exception& e) {
    RecordNumbered(e);
    return false;
  }
}

bool ExcelTools::WBNew() {
  try {
    const auto app = Need(StartApplication());
    workbook_ = app->Workbooks()->Add();
    workbookOpen_ = true;
    return true;
  } catch (const std::exception& e) {
    RecordNumbered(e);
    return false;
  }
}

std::shared_ptr<xl::Workbook> ExcelTools::WBObject() {
  if (workbookOpen_ && workbook_) return workbook_;
  errorStatus_ = "Workbook not loaded. Please open Workbook before requesting Object!";
  return nullptr;
}

void ExcelTools::ShowApp(const bool& value) {
  showApp_ = value;
  if (appStarted_ && app_) {
    try {
      app_->Visible(value);
    } catch (const std::exception& e) {
      errorStatus_ = DescriptionOf(e);
    }
  }
}

Variant ExcelTools::WBClose(const bool& bolWithSave, const bool& KeepExcelOpen) {
  if (workbook_) {
    try {
      workbook_->Close(Variant(bolWithSave));
    } catch (const std::exception& e) {
      // A failed close matters only when changes were to be saved: the early return then keeps
      // workbook_ and app_ for another try. Without saving, the references are released all the
      // same.
      if (bolWithSave) {
        errorStatus_ = "WBClose: " + DescriptionOf(e);
        return Variant();
      }
    }
  }
  workbook_.reset();
  workbookOpen_ = false;
  if (!KeepExcelOpen) {
    if (app_) {
      try {
        app_->Quit();
      } catch (...) {
      }
    }
    app_.reset();
    appStarted_ = false;
  }
  return Variant();
}

Variant ExcelTools::RunMacro(const std::string& strMacro) {
  try {
    Need(app_)->Run(strMacro);
  } catch (const std::exception& e) {
    errorStatus_ = DescriptionOf(e);
  }
  return Variant();
}

bool ExcelTools::InjectMacroByFile(const std::string& strPath) {
  std::error_code ec;
  // The error_code overload does not throw, so a folder or an unreadable path also ends up here as
  // missing.
  if (!std::filesystem::is_regular_file(strPath, ec)) {
    errorStatus_ = "InjectMacroByFile: Path '" + strPath + "' existiert nicht!";
    return false;
  }
  try {
    const auto module = Need(workbook_)->VBProject()->VBComponents()->Add(xl::vbext_ct_StdModule);
    module->CodeModule()->AddFromFile(strPath);
    return true;
  } catch (const std::exception& e) {
    errorStatus_ = "InjectMacroByFile: Error: " + DescriptionOf(e);
    return false;
  }
}

bool ExcelTools::InjectMacroByString(const std::string& strMacro) {
  try {
    const auto module = Need(workbook_)->VBProject()->VBComponents()->Add(xl::vbext_ct_StdModule);
    module->CodeModule()->AddFromString(strMacro);
    return true;
  } catch (const std::exception& e) {
    errorStatus_ = "InjectMacroByString: " + DescriptionOf(e);
    return false;
  }
}

std::shared_ptr<clsNames> ExcelTools::Names() {
  auto names = clsNames::Create();
  // shared_from_this needs an owning shared_ptr; the private constructor makes Create the way to
  // get one.
  names->Parent(shared_from_this());
  return names;
}

}  // namespace bontaro
