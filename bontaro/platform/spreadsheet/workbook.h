// One workbook of the application: its worksheets, defined names and code project, the file
// it came from and how it is saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/platform/spreadsheet/code_modules.h"
#include "bontaro/platform/spreadsheet/defined_names.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::xl {

class Application;
class Worksheet;

// File formats of SaveAs.
inline constexpr int32_t xlCSV = 6;
inline constexpr int32_t xlOpenXMLWorkbook = 51;

class Workbook : public Object, public std::enable_shared_from_this<Workbook> {
 public:
  // A new workbook of `app` named `name`, without sheets and without a file.
  static std::shared_ptr<Workbook> Create(const std::shared_ptr<Application>& app,
                                          const std::string& name);

  // The application that holds the workbook; nullptr once it is gone.
  std::shared_ptr<Application> Parent() const { return app_.lock(); }
  // File name ("Book1" before the first save) and full path ("" before the first save).
  const std::string& Name() const { return name_; }
  const std::string& FullName() const { return fullName_; }
  // True when opened read-only: Save refuses (1004); SaveAs to another file is allowed.
  bool ReadOnly() const { return readOnly_; }

  // The sheets in order.
  int32_t WorksheetCount() const { return static_cast<int32_t>(sheets_.size()); }
  // By position from 1 (9 outside) or by name, letter case ignored (9 when none has it).
  std::shared_ptr<Worksheet> Worksheets(int32_t index) const;
  std::shared_ptr<Worksheet> Worksheets(const std::string& name) const;
  // Appends a new empty sheet ("Sheet" + the next free number when `name` is empty).
  std::shared_ptr<Worksheet> AddWorksheet(const std::string& name = std::string());
  // The active sheet (the first until another is activated); nullptr without sheets.
  std::shared_ptr<Worksheet> ActiveSheet() const;

  // The defined names.
  std::shared_ptr<xl::Names> Names() const { return names_; }
  // The code project (modules stay with the workbook until it is closed).
  std::shared_ptr<xl::VBProject> VBProject() const { return project_; }

  // Saves to FullName in the format it was opened or last saved in; 1004 for a workbook
  // without a file or opened read-only, or when writing fails.
  void Save();
  // Saves to `FileName` (an .xlsx unless FileFormat is xlCSV or, without a format, the name
  // ends in ".csv" or ".txt") and makes it the workbook's file. The file is written next to
  // its target and renamed over it, keeping an existing file's owner and mode (0600 for a new
  // one). 1004 when writing fails.
  void SaveAs(const std::string& FileName, const Variant& FileFormat = Variant());
  // Saves first when SaveChanges is True (as Save), then removes the workbook from its
  // application. Its objects stay usable, but no longer belong to the application.
  void Close(const Variant& SaveChanges = Variant());
  // Makes this the application's active workbook.
  void Activate();

  // Used by the readers: the file the workbook came from, its format and read-only state.
  void SetFile(const std::string& fullName, int32_t format, bool readOnly);
  // Used by the application: forgets the application (after Close and Quit).
  void Detach() { app_.reset(); }
  // Used by Worksheet::Activate.
  void SetActiveSheet(const Worksheet* sheet);

 private:
  Workbook() = default;
  std::weak_ptr<Application> app_;
  std::string name_;
  std::string fullName_;
  int32_t format_ = xlOpenXMLWorkbook;
  bool readOnly_ = false;
  std::vector<std::shared_ptr<Worksheet>> sheets_;
  size_t activeSheet_ = 0;
  std::shared_ptr<xl::Names> names_;
  std::shared_ptr<xl::VBProject> project_ = std::make_shared<xl::VBProject>();
};

}  // namespace bontaro::xl
