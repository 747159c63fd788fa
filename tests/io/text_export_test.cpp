// VisualizeToTextFile of the DataLayer and of an extract: the viewer file's lines, the viewer
// started without a shell on a file that stays for it, no display, a viewer that cannot
// start, a link planted at the file's name, and the failures of each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "bontaro/extract/extract.h"
#include "bontaro/extract/extract_manager.h"
#include "bontaro/runtime/automation_error.h"
#include "export_fixture.h"

namespace bontaro::testing {
namespace {

class TextExportTest : public ExportTest {
 protected:
  std::shared_ptr<DataLayer> People() {
    auto dl = NewLayer();
    FillTable(*dl, "ID;Name", {{Variant(1), Variant("Anna")}, {Variant(2), Variant("Bert")}});
    ClearErrors();
    return dl;
  }

  std::string ViewerFile() const { return temp_ + "/Datalayer.txt"; }

  // A display and a viewer script that copies the file it is given to `seen` after a pause,
  // so the copy shows what the viewer found when it read the file.
  void UseCopyingViewer() {
    seen_ = dir_ + "/seen.txt";
    const std::string script = dir_ + "/viewer.sh";
    std::ofstream(script) << "#!/bin/sh\nsleep 0.2\ncp \"$1\" \"" << seen_ << ".part\" && mv \""
                          << seen_ << ".part\" \"" << seen_ << "\"\n";
    ::chmod(script.c_str(), 0700);
    setenv("DISPLAY", ":bontaro-test", 1);
    setenv("BONTARO_VIEWER", script.c_str(), 1);
  }

  // What the viewer read, once it has read it (waits up to 20 seconds).
  std::string WhatTheViewerRead() const {
    for (int i = 0; i < 400 && !std::filesystem::exists(seen_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Read(seen_);
  }

  std::string seen_;
};

TEST_F(TextExportTest, HeadersAndValuesEachEndWithTheSeparator) {
  auto dl = People();
  dl->VisualizeToTextFile(true);
  EXPECT_EQ(Read(ViewerFile()), "ID | Name | \r\n1 | Anna | \r\n2 | Bert | \r\n");
  EXPECT_EQ(ModeOf(ViewerFile()), 0600u);
  dl->VisualizeToTextFile();
  EXPECT_EQ(Read(ViewerFile()), "1 | Anna | \r\n2 | Bert | \r\n");
}

TEST_F(TextExportTest, WithoutADisplayTheFileStaysAndItsPathIsReported) {
  auto dl = People();
  std::ofstream(ViewerFile()) << "an older, readable copy";
  ::chmod(ViewerFile().c_str(), 0644);
  dl->VisualizeToTextFile(true);
  EXPECT_EQ(Read(ViewerFile()), "ID | Name | \r\n1 | Anna | \r\n2 | Bert | \r\n");
  EXPECT_EQ(ModeOf(ViewerFile()), 0600u);  // the users' values are never left readable
  EXPECT_NE(State().errorText.find(ViewerFile()), std::string::npos) << State().errorText;
  EXPECT_EQ(State().errorCounter, 1);
}

TEST_F(TextExportTest, TheViewerGetsThePathAndFindsTheWholeFile) {
  auto dl = People();
  UseCopyingViewer();
  bool headers = true;
  dl->VisualizeToTextFile(headers);  // returns at once; the viewer reads later
  EXPECT_EQ(State().errorText, "");
  EXPECT_EQ(WhatTheViewerRead(), "ID | Name | \r\n1 | Anna | \r\n2 | Bert | \r\n");
  EXPECT_TRUE(std::filesystem::exists(ViewerFile()));
}

TEST_F(TextExportTest, AViewerThatCannotStartIsReported) {
  auto dl = People();
  setenv("DISPLAY", ":bontaro-test", 1);
  setenv("BONTARO_VIEWER", "/nonexistent/viewer-4711", 1);
  dl->VisualizeToTextFile(false);
  EXPECT_NE(State().errorText.find("Cannot Visualize. Table loaded?? File not found: cannot start "
                                   "the viewer '/nonexistent/viewer-4711'"),
            std::string::npos)
      << State().errorText;
}

TEST_F(TextExportTest, ALinkAtTheFileNameIsReplacedNotFollowed) {
  auto dl = People();
  const std::string victim = dir_ + "/victim.txt";
  std::ofstream(victim) << "precious";
  ASSERT_EQ(::symlink(victim.c_str(), ViewerFile().c_str()), 0);
  dl->VisualizeToTextFile(false);
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(ViewerFile()));
  EXPECT_EQ(Read(ViewerFile()), "1 | Anna | \r\n2 | Bert | \r\n");
}

TEST_F(TextExportTest, FailuresAreReportedAndNoViewerStarts) {
  auto empty = NewLayer();
  std::string table = "T", fields = "ID;Name";
  ASSERT_TRUE(empty->CreateNewVirtualOfflineTable(table, fields));
  UseCopyingViewer();
  ClearErrors();
  empty->VisualizeToTextFile(true);  // the header needs record 1
  EXPECT_NE(State().errorText.find(
                "Cannot Visualize. Table loaded?? Object variable or With block variable not set"),
            std::string::npos)
      << State().errorText;
  ClearErrors();
  empty->VisualizeToTextFile(false);  // without headers: an empty file is shown
  EXPECT_EQ(State().errorText, "");
  EXPECT_EQ(WhatTheViewerRead(), "");

  setenv("TMPDIR", (dir_ + "/no/such/folder").c_str(), 1);
  auto dl = People();
  dl->VisualizeToTextFile(true);
  EXPECT_NE(State().errorText.find("Cannot Visualize. Table loaded?? Path not found"),
            std::string::npos)
      << State().errorText;
}

class NoDefault : public Object {};

TEST_F(TextExportTest, TheExtractWritesPlainTextsWithoutHeaderAndDoesNotCatch) {
  auto dl = NewLayer();
  FillTable(*dl, "ID;Name;V",
            {{Variant(1), Variant("Anna"), Variant(1.5)},
             {Variant(2), Variant("Bert"), Variant::Null()},
             {Variant(3), Variant("Cleo"), Variant(true)}});
  const int32_t h = dl->Extract()->ExtractRecords("ID", ">", Variant(1));
  auto x = dl->Extract()->Extracts(h);
  ClearErrors();
  x->VisualizeToTextFile();
  EXPECT_EQ(Read(ViewerFile()), "2 | Bert |  | \r\n3 | Cleo | True | \r\n");
  EXPECT_NE(State().errorText.find(ViewerFile()), std::string::npos);  // no display

  State().allowStoreOfObjects = true;
  dl->MoveSpecific(3);
  dl->SetFieldValue("V", Variant(std::make_shared<NoDefault>()));
  State().allowStoreOfObjects = false;
  UseCopyingViewer();
  EXPECT_THROW(x->VisualizeToTextFile(), AutomationError);
  dl->VisualizeToTextFile(false);  // the DataLayer's SafeText writes "" for it
  EXPECT_EQ(WhatTheViewerRead(), "1 | Anna | 1.5 | \r\n2 | Bert |  | \r\n3 | Cleo |  | \r\n");
}

}  // namespace
}  // namespace bontaro::testing
