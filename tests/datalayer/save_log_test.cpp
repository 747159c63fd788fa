// The session log of Save as the database sees it: entries of a save whose commit fails are
// taken back by a rollback entry, and a DataLayer without a "LogPath" setting logs into the
// user's state folder, owner only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bontaro/platform/settings/settings_store.h"
#include "save_fixture.h"

namespace bontaro::testing {
namespace {

using SaveLogTest = SaveFixture;

// The commit fails on a deferred foreign key that the change breaks: the statements of the
// save succeed, the database refuses only at the end.
TEST_F(SaveLogTest, FailedCommitAppendsARollbackEntryForTheSavesEntries) {
  db_->Execute("PRAGMA foreign_keys = ON");
  db_->Execute("CREATE TABLE teams (ID INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT(20))");
  db_->Execute("INSERT INTO teams (title) VALUES ('red')");
  db_->Execute(
      "CREATE TABLE members (ID INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT(20), team LONG "
      "REFERENCES teams(ID) DEFERRABLE INITIALLY DEFERRED)");
  db_->Execute("INSERT INTO members (name, team) VALUES ('Anna', 1), ('Bert', 1)");

  auto dl = Load("SELECT * FROM members ORDER BY ID");
  dl->MoveSpecific(1);
  dl->SetFieldValue("name", Variant("Anne"));
  dl->MoveSpecific(2);
  dl->SetFieldValue("team", Variant(int32_t{99}));  // no such team
  EXPECT_FALSE(dl->Save());
  EXPECT_NE(dl->ErrorStatus().find("FOREIGN KEY"), std::string::npos) << dl->ErrorStatus();
  EXPECT_EQ(Text("SELECT name FROM members WHERE ID = 1"), "Anna");
  EXPECT_EQ(CLng(Scalar("SELECT team FROM members WHERE ID = 2")), 1);
  EXPECT_TRUE(dl->DataChanged());

  EXPECT_EQ(ActionTypes(),
            (std::vector<std::string>{"UPDATE ID=1", "UPDATE ID=2", "ROLLBACK ENTRIES=2"}));

  // The next save that commits logs its entries without a rollback entry.
  dl->MoveSpecific(2);
  dl->SetFieldValue("team", Variant(int32_t{1}));
  AppendError("");
  EXPECT_TRUE(dl->Save()) << dl->ErrorStatus();
  EXPECT_EQ(Text("SELECT name FROM members WHERE ID = 1"), "Anne");
  const std::vector<std::string> types = ActionTypes();
  ASSERT_EQ(types.size(), 5u);
  EXPECT_EQ(types[3], "UPDATE ID=1");
  EXPECT_EQ(types[4], "UPDATE ID=2");
}

// A save large enough that its entries go to the file in parts while it runs: the rollback
// entry still counts every one of them.
TEST_F(SaveLogTest, FailedCommitOfALargeSaveCountsEveryEntryWritten) {
  constexpr int32_t kRows = 9000;
  db_->Execute("PRAGMA foreign_keys = ON");
  db_->Execute("CREATE TABLE teams (ID INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT(20))");
  db_->Execute("INSERT INTO teams (title) VALUES ('red')");
  db_->Execute(
      "CREATE TABLE members (ID INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT(20), team LONG "
      "REFERENCES teams(ID) DEFERRABLE INITIALLY DEFERRED)");
  db_->Execute(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 9000) "
      "INSERT INTO members (name, team) SELECT 'm' || x, 1 FROM c");
  auto dl = Load("SELECT * FROM members ORDER BY ID");
  for (int32_t i = 1; i <= kRows; ++i) {
    dl->MoveSpecific(i);
    dl->SetFieldValue("name", Variant(std::string("n").append(std::to_string(i))));
  }
  dl->SetFieldValue("team", Variant(int32_t{99}));  // the last record: no such team
  EXPECT_FALSE(dl->Save());
  EXPECT_EQ(Count("1 = 1"), 3);  // people untouched
  EXPECT_EQ(Text("SELECT name FROM members WHERE ID = 1"), "m1");

  const std::vector<std::string> types = ActionTypes();
  ASSERT_EQ(types.size(), static_cast<size_t>(kRows + 2));
  EXPECT_EQ(types[0], "UPDATE ID=1");
  EXPECT_EQ(types[kRows], "UPDATE ID=9000");  // its team, after its name
  EXPECT_EQ(types.back(), std::string("ROLLBACK ENTRIES=").append(std::to_string(kRows + 1)));
  EXPECT_EQ(ErrorList().find("Path"), std::string::npos) << ErrorList();
}

TEST_F(SaveLogTest, WithoutLogPathTheLogGoesToTheUsersStateFolderOwnerOnly) {
  DeleteSetting(kSettingsApp, kSettingsSection, "LogPath");
  const fs::path state = dir_ / "state";
  const char* old = std::getenv("XDG_STATE_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  const mode_t oldMask = ::umask(0);
  std::string logPath;
  {
    auto dl = Load();
    logPath = dl->LogPath();
    dl->SetFieldValue("amount", Variant(int32_t{11}));
    EXPECT_TRUE(dl->Save()) << dl->ErrorStatus();
  }
  ::umask(oldMask);
  if (old)
    ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_STATE_HOME");

  const fs::path folder = state / "bontaro" / "logs";
  EXPECT_EQ(logPath, folder.string());
  EXPECT_EQ(State().logFolder, folder.string());
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);
  for (const fs::path& p : {state, state / "bontaro", folder})
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::mask, fs::perms::owner_all) << p;
  EXPECT_TRUE(fs::is_empty(LogDir()));
}

}  // namespace
}  // namespace bontaro::testing
