// Save across processes: a save killed in the middle leaves a consistent database with all
// rows old or all new and every kept change in the session log, and two processes saving
// into one table at once both complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// The complete ACTION elements of the session logs as (type, field name, new value).
struct LoggedAction {
  std::string type, field, newValue;
};
std::vector<LoggedAction> LoggedActions(const std::string& text) {
  auto between = [&](size_t from, size_t to, const std::string& open, const std::string& close) {
    const size_t a = text.find(open, from);
    if (a == std::string::npos || a > to) return std::string();
    const size_t b = text.find(close, a);
    return text.substr(a + open.size(), b - a - open.size());
  };
  std::vector<LoggedAction> actions;
  const std::string open = "<ACTION TYPE=\"";
  for (size_t p = text.find(open); p != std::string::npos; p = text.find(open, p + 1)) {
    const size_t end = text.find("</ACTION>\r\n", p);
    if (end == std::string::npos) break;  // cut off by the kill
    const size_t typeEnd = text.find('"', p + open.size());
    actions.push_back({text.substr(p + open.size(), typeEnd - p - open.size()),
                       between(p, end, "<FieldName>", "</FieldName>"),
                       between(p, end, "<NewValue>", "</NewValue>")});
  }
  return actions;
}

// A plain SQLite connection (not through this library) that sees other connections commit.
class CommitWatch {
 public:
  explicit CommitWatch(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      db_ = nullptr;
  }
  ~CommitWatch() { sqlite3_close(db_); }
  bool ok() const { return db_ != nullptr; }
  // Changes whenever another connection has committed to the file.
  int64_t Version() const {
    sqlite3_stmt* st = nullptr;
    int64_t v = -1;
    if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Kills a saving child at many moments of its Save: right after its commit becomes visible
// to another connection, and at delays spread over the whole save. Whenever the database
// kept the save, the log holds an entry for each of its changes.
TEST_F(SaveProcessTest, KilledSaveLeavesEveryCommittedChangeInTheLog) {
  constexpr int32_t kUpdated = 4500;  // more entries than a save gathers before writing
  constexpr int32_t kInserted = 100;
  constexpr int kRuns = 25;
  db_->Execute("DELETE FROM people");
  db_->Execute(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4500) "
      "INSERT INTO people (name, amount) SELECT 'row ' || x, 0 FROM c");
  CloseForChild(*this);
  CommitWatch watch(dbPath_);
  ASSERT_TRUE(watch.ok());

  // One run: the child sets every loaded amount to `run` + 1 and adds kInserted rows named
  // "new <run> <k>", then saves. `killAt` < 0: wait for the commit and kill at once;
  // 0 and more: kill after that many microseconds; no kill when `killAt` is empty. Returns
  // the microseconds from the start of the save to the child's end.
  auto runChild = [&](int run, std::optional<long> killAt) -> long {
    for (const auto& e : fs::directory_iterator(LogDir())) fs::remove(e.path());
    int ready[2];
    if (::pipe(ready) != 0) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      auto db = dao::DBEngine().OpenDatabase(dbPath_);
      auto dl = DataLayer::Create();
      dl->SetDatabase(db);
      dl->GetRecordset("SELECT * FROM people WHERE name GLOB 'row *' ORDER BY ID");
      const Variant value(int32_t{run + 1});
      for (int32_t i = 1; i <= dl->RecordCount(); ++i) {
        dl->MoveSpecific(i);
        dl->SetFieldValue("amount", value);
      }
      for (int32_t k = 0; k < kInserted; ++k) {
        dl->AddNew();
        dl->SetFieldValue("name", Variant("new " + std::to_string(run) + " " + std::to_string(k)));
        dl->SetFieldValue("amount", value);
      }
      const char loaded = 'L';
      if (::write(ready[1], &loaded, 1) != 1) ::_exit(3);
      ::_exit(dl->Save() ? 0 : 1);
    }
    ::close(ready[1]);
    char signal = 0;
    const bool started = ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    const int64_t before = watch.Version();
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool exited = !started;
    if (started && killAt && *killAt < 0) {
      while (watch.Version() == before && !exited)
        exited = ::waitpid(child, &status, WNOHANG) == child;
    } else if (started && killAt) {
      ::usleep(static_cast<useconds_t>(*killAt));
    }
    if (!exited && killAt) ::kill(child, SIGKILL);
    if (!exited) ::waitpid(child, &status, 0);
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
  };

  const long saveTime = runChild(kRuns, std::nullopt);  // how long a whole save takes here
  int kept = 0, lost = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    runChild(run, run % 3 == 0 ? -1L : saveTime * run / kRuns);

    db_ = dao::DBEngine().OpenDatabase(dbPath_);
    const std::string value = std::to_string(run + 1);
    const int32_t updated = Count("name GLOB 'row *' AND amount = " + value);
    std::vector<int64_t> newIds;
    auto rs = db_->OpenRecordset(
        "SELECT ID FROM people WHERE name GLOB 'new " + std::to_string(run) + " *' ORDER BY ID",
        dao::dbOpenSnapshot);
    for (; !rs->IsEOF(); rs->MoveNext()) newIds.push_back(CLng(rs->Fields(0)->Value()));
    rs->Close();
    db_->Close();
    db_.reset();
    SaveFixture::ResetState();

    ASSERT_TRUE((updated == 0 && newIds.empty()) ||
                (updated == kUpdated && newIds.size() == static_cast<size_t>(kInserted)))
        << updated << " rows updated, " << newIds.size() << " inserted";
    if (updated == 0) {
      ++lost;
      continue;
    }
    ++kept;
    // The save was kept: each of its changes is in the log.
    std::set<std::string> updates, records;
    for (const LoggedAction& a : LoggedActions(LogText())) {
      if (a.type.starts_with("UPDATE ID=") && a.field == "amount" && a.newValue == value)
        updates.insert(a.type.substr(10));
      if (a.type.starts_with("NEWRECORD ID=")) records.insert(a.type.substr(13));
    }
    db_ = dao::DBEngine().OpenDatabase(dbPath_);
    auto ids =
        db_->OpenRecordset("SELECT ID FROM people WHERE amount = " + value, dao::dbOpenSnapshot);
    size_t missing = 0;
    for (; !ids->IsEOF(); ids->MoveNext())
      missing += updates.count(CStr(ids->Fields(0)->Value())) == 0 ? 1 : 0;
    ids->Close();
    db_->Close();
    db_.reset();
    EXPECT_EQ(missing, 0u) << "committed changes missing from the log";
    size_t missingRecords = 0;
    for (int64_t id : newIds) missingRecords += records.count(std::to_string(id)) == 0 ? 1 : 0;
    EXPECT_EQ(missingRecords, 0u) << "committed new records missing from the log";
  }
  EXPECT_GT(kept, 0);  // the kills at the commit
  EXPECT_GT(lost, 0);  // the kills before it
  db_ = dao::DBEngine().OpenDatabase(dbPath_);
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
