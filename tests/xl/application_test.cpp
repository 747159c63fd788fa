// The application object: creation by name, workbooks, macros registered by name, code
// modules, saving flags, and Visible with and without a display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/object_registry.h"
#include "tests/xl/xl_test_support.h"

namespace bontaro::xltest {
namespace {

// Sets (or clears, for nullptr) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because the pointer from getenv may become invalid once the variable
    // is changed.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Puts the old value back, or removes the variable if it did not exist before. Objects in one
  // scope are undone in reverse order.
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::string old_;
  // Tells a variable that was set but empty from one that was not set; old_ is empty in both
  // cases.
  bool had_ = false;
};

using ApplicationTest = XlTest;

TEST_F(ApplicationTest, CreatedByNameThroughTheRegistry) {
  // Registration has to come first, because CreateObject finds the class by its registered name.
  xl::RegisterApplicationFactory();
  const auto obj = CreateObject("Excel.Application");
  const auto app = std::dynamic_pointer_cast<xl::Application>(obj);
  ASSERT_TRUE(app);
  // Each call makes a separate application; `app` stays alive, so the two addresses can't
  // coincide.
  EXPECT_NE(app, std::dynamic_pointer_cast<xl::Application>(CreateObject("excel.application")));
  EXPECT_FALSE(app->Visible());
  EXPECT_EQ(app->Workbooks()->Count(), 0);
  EXPECT_EQ(app->ActiveWorkbook(), nullptr);
  try {
    app->ActiveSheet();
    FAIL() << "an active sheet without a workbook";
  } catch (const AutomationError& e) {
    // 91 is the Visual Basic error for using an object reference that is not set.
    EXPECT_EQ(e.Number(), 91);
  }
}

TEST_F(ApplicationTest, WorkbooksAddCloseAndQuit) {
  auto a = app_->Workbooks()->Add();
  auto b = app_->Workbooks()->Add();
  EXPECT_EQ(a->Name(), "Book1");
  EXPECT_EQ(b->Name(), "Book2");
  EXPECT_EQ(a->Parent(), app_);
  EXPECT_EQ(a->Worksheets(1)->Parent(), a);
  // A sheet is found by number from 1 or by name without regard to case, and both ways lead to the
  // same object.
  EXPECT_EQ(a->Worksheets("SHEET1"), a->ActiveSheet());
  EXPECT_EQ(app_->Workbooks()->Count(), 2);
  EXPECT_EQ(app_->ActiveWorkbook(), b);
  EXPECT_EQ(app_->Workbooks()->Item("book1"), a);
  b->Close(false);
  EXPECT_EQ(app_->Workbooks()->Count(), 1);
  // Add made `b` active; closing it hands that role back to the workbook still open.
  EXPECT_EQ(app_->ActiveWorkbook(), a);
  // The test still holds `b`, but a closed workbook no longer has a parent.
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_THROW(a->Close(true), AutomationError);  // no file yet: SaveAs first
  // Quit closes `a` although it was never saved.
  app_->Quit();
  EXPECT_EQ(app_->Workbooks()->Count(), 0);
  EXPECT_THROW(app_->Workbooks()->Item(1), AutomationError);
}

TEST_F(ApplicationTest, RunCallsRegisteredMacrosByName) {
  app_->Workbooks()->Add();
  // Writes its first argument to A1 and returns the argument count, so the tests can check what
  // goes in and what comes back.
  app_->RegisterMacro("FillA1", [](xl::Application& app, const std::vector<Variant>& args) {
    app.ActiveSheet()->Range("A1")->Value(args.empty() ? Variant("none") : args[0]);
    return Variant(static_cast<int32_t>(args.size()));
  });
  EXPECT_EQ(CLng(app_->Run("filla1", {Variant("x"), Variant(2.0)})), 2);
  EXPECT_EQ(app_->Range("A1")->Value().AsString(), "x");
  // The workbook and module prefixes are dropped and only the last part is looked up; without
  // arguments the macro returns 0 and writes "none".
  EXPECT_EQ(CLng(app_->Run("'Book1'!Module1.FillA1")), 0);
  EXPECT_EQ(app_->Range("A1")->Value().AsString(), "none");
  try {
    app_->Run("NoSuchMacro");
    FAIL() << "an unknown macro ran";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 1004);
    EXPECT_EQ(e.Description(),
              "Cannot run the macro 'NoSuchMacro'. No macro of that name is registered with the "
              "application.");
  }
  // Registering a null function takes the macro out again.
  app_->RegisterMacro("FillA1", nullptr);
  EXPECT_THROW(app_->Run("FillA1"), AutomationError);
}

TEST_F(ApplicationTest, CodeModulesStayWithTheWorkbook) {
  auto wb = app_->Workbooks()->Add();
  WriteBytes(Path("macro.bas"), "Sub Hello()\r\n  MsgBox \"Hi\"\r\nEnd Sub\r\n");
  auto components = wb->VBProject()->VBComponents();
  auto m1 = components->Add(1);
  m1->CodeModule()->AddFromFile(Path("macro.bas"));
  auto m2 = components->Add(1);
  m2->CodeModule()->AddFromString("Sub Two()\nEnd Sub");
  EXPECT_EQ(m1->Name(), "Module1");
  EXPECT_EQ(m2->Name(), "Module2");
  EXPECT_EQ(m1->CodeModule()->Text(), ReadBytes(Path("macro.bas")));
  // The file text is kept with its line endings, and the final line break does not start a fourth
  // line.
  EXPECT_EQ(m1->CodeModule()->CountOfLines(), 3);
  EXPECT_EQ(m2->CodeModule()->CountOfLines(), 2);
  try {
    // Add succeeds before the file is read, so this third module stays in the project although the
    // read fails; the count of 3 below includes it.
    components->Add(1)->CodeModule()->AddFromFile(Path("missing.bas"));
    FAIL() << "a missing file was read";
  } catch (const AutomationError& e) {
    // 53 is the Visual Basic error "File not found".
    EXPECT_EQ(e.Number(), 53);
  }
  EXPECT_THROW(components->Add(3), AutomationError);
  wb->SaveAs(Path("kept.xlsx"));
  EXPECT_EQ(wb->VBProject()->VBComponents()->Count(), 3);
  // Saving as .xlsx, a format without macros, must not drop the modules from the open workbook.
  EXPECT_EQ(components->Item(2)->CodeModule()->Text(), "Sub Two()\nEnd Sub");
}

TEST_F(ApplicationTest, SaveFlagsAndReadOnly) {
  auto wb = app_->Workbooks()->Add();
  wb->Worksheets(1)->Range("A1")->Value(Variant(1.0));
  wb->SaveAs(Path("book.xlsx"));
  EXPECT_EQ(wb->Name(), "book.xlsx");
  // Changed after SaveAs, so reading 2 from the reopened file proves that Close(true) wrote to the
  // same path.
  wb->Worksheets(1)->Range("A1")->Value(Variant(2.0));
  wb->Close(true);
  // The empty Variant leaves the second argument unspecified; the third opens the workbook
  // read-only.
  auto ro = app_->Workbooks()->Open(Path("book.xlsx"), Variant(), true);
  EXPECT_EQ(ro->Worksheets(1)->Range("A1")->Value().AsDouble(), 2);
  EXPECT_TRUE(ro->ReadOnly());
  try {
    ro->Save();
    FAIL() << "a read-only workbook saved";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 1004);
    EXPECT_NE(e.Description().find("read-only"), std::string::npos);
  }
  ro->SaveAs(Path("copy.xlsx"));  // a copy may be written
  // After SaveAs the workbook belongs to the new file, so the read-only state of the old one no
  // longer applies.
  EXPECT_FALSE(ro->ReadOnly());
  EXPECT_THROW(ro->SaveAs(Path("copy.xls"), 56), AutomationError);
}

TEST_F(ApplicationTest, SpreadsheetCommandFromEnvironmentSettingOrDefault) {
  {
    // Hides any value from the caller's environment so that the default and then the saved setting
    // can be seen. The block ends before the second ScopedEnv is made.
    ScopedEnv command("BONTARO_SPREADSHEET", nullptr);
    EXPECT_EQ(xl::Application::Create()->SpreadsheetCommand(), "xdg-open");
    SaveSetting(kSettingsApp, kSettingsSection, "Spreadsheet", "localc --nologo");
    EXPECT_EQ(xl::Application::Create()->SpreadsheetCommand(), "localc --nologo");
  }
  ScopedEnv command("BONTARO_SPREADSHEET", "gnumeric");
  // The setting saved above is still there, so this result shows that the environment takes
  // precedence.
  EXPECT_EQ(xl::Application::Create()->SpreadsheetCommand(), "gnumeric");
}

TEST_F(ApplicationTest, VisibleWithoutDisplayRecordsWhyAndGoesOn) {
  // Either variable can announce a display, X11 or Wayland, so both must be gone.
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  app_->Workbooks()->Add();
  app_->SpreadsheetCommand("/bin/false");
  app_->Visible(true);
  EXPECT_TRUE(app_->Visible());
  EXPECT_NE(app_->DisplayNote().find("No display"), std::string::npos);
  // The absence of a display is noticed before any copy is listed as shown, and Visible still
  // becomes true.
  EXPECT_TRUE(app_->ShownFiles().empty());
}

TEST_F(ApplicationTest, VisibleShowsATemporaryCopyWithTheCommand) {
  // Showing needs a display to be announced; the viewer below is a shell script that opens no
  // window.
  ScopedEnv display("DISPLAY", ":97");
  const std::string marker = Path("shown.txt");
  // The script receives the flag as $1 and the workbook copy as $2. It writes the marker last, so
  // once the marker has text the copy is complete.
  WriteBytes(Path("viewer.sh"), "#!/bin/sh\ncp \"$2\" \"" + Path("shown.xlsx") +
                                    "\"\necho \"$1\" > '" + marker + "'\n");
  ASSERT_EQ(::chmod(Path("viewer.sh").c_str(), 0700), 0);
  auto wb = app_->Workbooks()->Add();
  wb->Worksheets(1)->Range("B2")->Value(Variant("shown"));
  // The command is split into program and arguments, and the file path is added after them.
  app_->SpreadsheetCommand(Path("viewer.sh") + " --flag");
  app_->Visible(true);
  EXPECT_EQ(app_->DisplayNote(), "");
  ASSERT_EQ(app_->ShownFiles().size(), 1u);
  const std::string shown = app_->ShownFiles()[0];
  struct stat st {};
  ASSERT_EQ(::stat(shown.c_str(), &st), 0);
  // Only the owner may read or write the temporary copy; the mask drops the file type bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The command runs on its own; wait (bounded) until it has written its marker.
  for (int i = 0; i < 500 && ReadBytes(marker).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above waits at most 500 times 10 ms, about five seconds, so a viewer that never runs
  // fails here and does not hang the test.
  EXPECT_EQ(ReadBytes(marker), "--flag\n");
  auto copy = app_->Workbooks()->Open(Path("shown.xlsx"));
  EXPECT_EQ(copy->Worksheets(1)->Range("B2")->Value().AsString(), "shown");
  std::filesystem::remove(shown);

  app_->Visible(true);  // already visible: nothing new is shown
  EXPECT_EQ(app_->ShownFiles().size(), 1u);
  // Visible has to go false first, because setting it to true again would show nothing and never
  // try the new command.
  app_->Visible(false);
  app_->SpreadsheetCommand("/no/such/program");
  app_->Visible(true);
  EXPECT_NE(app_->DisplayNote().find("cannot be started"), std::string::npos);
  // Deletes what the failed start left behind; a path that is already gone only makes remove
  // return false.
  for (const auto& f : app_->ShownFiles()) std::filesystem::remove(f);
}

}  // namespace
}  // namespace bontaro::xltest
