// Save across processes: a save killed in the middle leaves a consistent database with all
// rows old or all new, and two processes saving into one table at once both complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "save_fixture.h"

namespace bontaro::testing {
namespace {

using SaveProcessTest = SaveFixture;

constexpr int32_t kRows = 5000;

// Closes the fixture's connection so that a child process starts from a clean file.
void CloseForChild(SaveFixture& f) {
  f.db_->Close();
  f.db_.reset();
  SaveFixture::ResetState();
}

TEST_F(SaveProcessTest, KilledSaveLeavesAllRowsOldOrAllNew) {
  db_->Execute("DELETE FROM people");
  db_->Execute(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) "
      "INSERT INTO people (name, amount) SELECT 'row ' || x, x FROM c");
  CloseForChild(*this);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    auto db = dao::DBEngine().OpenDatabase(dbPath_);
    // A small page cache makes the save spill its pages into the log early.
    db->Execute("PRAGMA cache_size = 10");
    auto dl = DataLayer::Create();
    dl->SetDatabase(db);
    dl->GetRecordset("SELECT * FROM people");
    for (int32_t i = 1; i <= dl->RecordCount(); ++i) {
      dl->MoveSpecific(i);
      dl->SetFieldValue("amount", Variant(int32_t{-1}));
    }
    const char loaded = 'L';
    if (::write(ready[1], &loaded, 1) != 1) ::_exit(3);
    dl->Save();
    ::_exit(0);
  }
  ::close(ready[1]);
  char signal = 0;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  ::close(ready[0]);

  // The save is under way once its transaction spills pages into the write-ahead log.
  const std::string wal = dbPath_ + "-wal";
  int status = 0;
  bool exited = false;
  for (;;) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(wal, ec);
    if (!ec && size > 32 * 1024) break;
    if (::waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      break;
    }
    ::usleep(1000);
  }
  EXPECT_FALSE(exited) << "the save ended before it could be interrupted";
  if (!exited) {
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }

  db_ = dao::DBEngine().OpenDatabase(dbPath_);
  EXPECT_EQ(Text("PRAGMA integrity_check"), "ok");
  const int32_t changed = Count("amount = -1");
  EXPECT_TRUE(changed == 0 || changed == kRows) << changed << " rows changed";
  EXPECT_EQ(Count(), kRows);
  EXPECT_TRUE(ViewsStartingWith("DataLayer_").empty());
}

// One writer process: `rounds` saves, each adding 1 to the amount of its own rows and inserting
// one row. Exit code 0 when every save succeeded and the error list stayed empty.
[[noreturn]] void SaveRounds(const std::string& dbPath, const std::string& tag, int rounds,
                             const std::string& errorFile) {
  auto db = dao::DBEngine().OpenDatabase(dbPath);
  for (int r = 0; r < rounds; ++r) {
    auto dl = DataLayer::Create();
    dl->SetDatabase(db);
    dl->GetRecordset("SELECT * FROM people WHERE name GLOB '" + tag + "-*'");
    for (int32_t i = 1; i <= dl->RecordCount(); ++i) {
      dl->MoveSpecific(i);
      dl->SetFieldValue("amount", Variant(int32_t{CLng(dl->FieldValue("amount")) + 1}));
    }
    dl->AddNew();
    dl->SetFieldValue("name", Variant(tag + "N" + std::to_string(r)));
    if (!dl->Save() || !dl->ErrorStatus().empty()) {
      if (FILE* f = std::fopen(errorFile.c_str(), "w")) {
        std::fputs(dl->ErrorStatus().c_str(), f);
        std::fclose(f);
      }
      ::_exit(1);
    }
  }
  ::_exit(0);
}

TEST_F(SaveProcessTest, TwoProcessesSavingIntoOneTableBothComplete) {
  constexpr int kRounds = 15;
  db_->Execute("DELETE FROM people");
  db_->Execute(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200) "
      "INSERT INTO people (name, amount) SELECT CASE x % 2 WHEN 0 THEN 'A-' ELSE 'B-' END || x, "
      "0 FROM c");
  CloseForChild(*this);

  const std::string tags[] = {"A", "B"};
  pid_t children[2];
  for (int k = 0; k < 2; ++k) {
    children[k] = ::fork();
    ASSERT_GE(children[k], 0);
    if (children[k] == 0) SaveRounds(dbPath_, tags[k], kRounds, (dir_ / tags[k]).string());
  }
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(tags[k]);
    int status = 0;
    ASSERT_EQ(::waitpid(children[k], &status, 0), children[k]);
    ASSERT_TRUE(WIFEXITED(status));
    std::string errors;
    if (std::ifstream in{dir_ / tags[k]}) std::getline(in, errors, '\0');
    EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
    EXPECT_EQ(errors.find("locked"), std::string::npos) << errors;
  }
  db_ = dao::DBEngine().OpenDatabase(dbPath_);
  for (const std::string& tag : tags) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(CLng(Scalar("SELECT SUM(amount) FROM people WHERE name GLOB '" + tag + "-*'")),
              100 * kRounds);
    EXPECT_EQ(Count("name GLOB '" + tag + "N*'"), kRounds);
  }
  EXPECT_TRUE(ViewsStartingWith("DataLayer_").empty());
}

}  // namespace
}  // namespace bontaro::testing
