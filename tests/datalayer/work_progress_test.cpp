// The progress observer of long work: loading rows (streamed and copied), saving and the CSV
// import and export report rising counts that end at the total, sparsely, and a failing
// observer never stops the work.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/io/export_file.h"
#include "bontaro/io/import_manager.h"
#include "bontaro/io/text_export.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/work_progress.h"
#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {
namespace {

struct Report {
  std::string what;
  int64_t done;
  int64_t total;
};

constexpr int32_t kRows = 10000;

class WorkProgressTest : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    UseDb(MakeDb("many.mdb",
                 "CREATE TABLE Many (ID INTEGER PRIMARY KEY AUTOINCREMENT, N LONG, T TEXT(20));"
                 "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000) "
                 "INSERT INTO Many (N, T) SELECT x, 't' || x FROM c;"));
  }
  void TearDown() override {
    SetProgressObserver({});
    DataLayerTest::TearDown();
  }
  // From now on every report lands in reports_.
  void Observe() {
    SetProgressObserver([this](std::string_view what, int64_t done, int64_t total) {
      reports_.push_back({std::string(what), done, total});
    });
  }
  std::shared_ptr<DataLayer> Loaded() {
    auto dl = NewLayer();
    EXPECT_TRUE(dl->GetRecordset("SELECT * FROM Many ORDER BY ID")) << dl->ErrorStatus();
    EXPECT_EQ(dl->RecordCount(), kRows);
    return dl;
  }
  std::vector<Report> reports_;
};

// One piece of work: starts at 0, counts rise, every report but the last has the total of the
// first, the last has done == total == `total`, and there are `least` to `most` reports.
void ExpectOneWork(const std::vector<Report>& reports, int64_t total, size_t least, size_t most) {
  ASSERT_GE(reports.size(), 2u);
  EXPECT_GE(reports.size(), least);
  EXPECT_LE(reports.size(), most);
  EXPECT_EQ(reports.front().done, 0);
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].what, reports.front().what);
    if (i > 0) {
      EXPECT_GT(reports[i].done, reports[i - 1].done);
    }
    if (i + 1 < reports.size()) {
      EXPECT_EQ(reports[i].total, reports.front().total);
      EXPECT_LT(reports[i].done, total);
    }
  }
  EXPECT_EQ(reports.back().done, total);
  EXPECT_EQ(reports.back().total, total);
}

TEST_F(WorkProgressTest, EachLongWorkReportsRisingCountsEndingAtItsTotal) {
  struct Case {
    const char* name;
    std::function<void()> prepare;  // not observed
    std::function<int64_t()> work;  // observed; returns the total it should end at
    bool totalKnown;                // the first report has the total, not -1
  };
  std::shared_ptr<DataLayer> dl;
  const std::string csv = dir_ + "/many.csv";
  const std::vector<Case> cases = {
      {"loading, streamed", [] {},
       [&] {
         dl = Loaded();
         return int64_t{kRows};
       },
       false},
      {"loading, copied", [] {},
       [&] {
         auto rs = clsOfflineRecordset::Create();
         auto source = State().database->OpenRecordset("SELECT * FROM Many");
         EXPECT_TRUE(rs->FillFromDAORecordset(source, false));
         source->Close();
         return int64_t{kRows};
       },
       true},
      {"saving",
       [&] {
         dl = Loaded();
         for (int32_t i = 1; i <= kRows; i += 3) {
           dl->MoveSpecific(i);
           dl->SetFieldValue("N", Variant(-i));
         }
       },
       [&] {
         EXPECT_TRUE(dl->Save()) << dl->ErrorStatus();
         return int64_t{kRows};
       },
       true},
      {"CSV export", [&] { dl = Loaded(); },
       [&] {
         io::ReplaceFile(csv, io::ReplaceMode{}, [&](io::ExportFile& file) {
           io::WriteCsvText(file, dl->GetOfflineRecordset()->RecordListRef(), dl->RecordCount());
         });
         return int64_t{kRows};
       },
       true},
      {"CSV import", [] {},
       [&] {
         auto target = NewLayer();
         auto manager = target->Import();
         auto import = manager->CSVImport(manager->AddCSVImport());
         import->ImportFilePath(csv);
         import->FileContainsHeader(true);
         import->CreateDataLayerFromFile();
         EXPECT_TRUE(import->Success()) << target->ErrorStatus();
         EXPECT_EQ(target->RecordCount(), kRows);
         return static_cast<int64_t>(std::filesystem::file_size(csv));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    reports_.clear();
    Observe();
    const int64_t total = c.work();
    SetProgressObserver({});
    // One report per hundredth of a known total, per kUnknownStep rows of an unknown one.
    const size_t sparse = kRows / WorkProgress::kUnknownStep + 2;
    ExpectOneWork(reports_, total, c.totalKnown ? 90 : sparse, c.totalKnown ? 102 : sparse);
    if (!reports_.empty()) {
      EXPECT_EQ(reports_.front().total, c.totalKnown ? total : -1);
    }
    if (::testing::Test::HasFailure()) break;  // later cases read what earlier ones made
  }
  auto saved = State().database->OpenRecordset("SELECT N FROM Many WHERE ID = 9997");
  EXPECT_EQ(CLng(saved->Fields()->Item(0)->Value()), -9997);  // the save was complete
}

TEST_F(WorkProgressTest, WithoutAnObserverNothingIsReportedAndAFailingOneIsIgnored) {
  int calls = 0;
  SetProgressObserver([&](std::string_view, int64_t, int64_t) {
    ++calls;
    throw std::runtime_error("the display is gone");
  });
  auto dl = Loaded();  // every report fails; the rows are there all the same
  EXPECT_EQ(dl->ErrorStatus(), "");
  EXPECT_GE(calls, 2);
  dl->MoveSpecific(5);
  dl->SetFieldValue("T", Variant("neu"));
  EXPECT_TRUE(dl->Save()) << dl->ErrorStatus();

  calls = 0;
  SetProgressObserver({});
  auto quiet = Loaded();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace bontaro::testing
