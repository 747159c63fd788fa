// clsUpdateDB: the bookkeeping table, actions applied once and recorded, re-runs, failures and
// their message boxes.
#include "bontaro/schema/update_db.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bontaro/runtime/conversions.h"
#include "bontaro/schema/table_manager.h"
#include "tests/schema/schema_fixture.h"

namespace bontaro::schema_test {
namespace {

using ::testing::ElementsAre;

// The title tells the box that ends a run from the box of a single action, which has an empty
// title. Several tests count or compare boxes by it.
constexpr const char* kRunStopTitle = "Fehler im Database-Update";
constexpr const char* kRunStopText =
    "Ein Fehler wurde im Datenbank-Update festgestellt. Die Datenbank kann nicht weiter "
    "angepasst werden.\r\nBitte konsultieren Sie den Software-Hersteller!";

// The action box for an Option3 that is no Boolean: the conversion error's source and text.
const std::string& BadBooleanPrompt() {
  // Built once and kept until the program ends. The case table further down stores only the
  // c_str() pointer, which stays valid because a reference to this static string is returned.
  static const std::string prompt = [] {
    try {
      // The conversion is really carried out, so the expected prompt follows the source and text
      // of CBool instead of repeating them here.
      CBool(Variant("vielleicht"));
    } catch (const AutomationError& e) {
      return "Ein Datenbank-Update hat einen Fehler verursacht: " + e.Source() + "\r\n" +
             e.Description();
    }
    // Reached only if CBool accepts the text. The comparison of the prompts then fails and shows
    // this sentence as the reason.
    return std::string("CBool accepted a non-Boolean text");
  }();
  return prompt;
}

// An empty database (a file, or a server database under OnBothBackends<>) open in the table
// manager.
class UpdateDBFixture : public SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    // A skip inside the base SetUp merely returns from it, so this method has to ask and leave as
    // well; otherwise it would go on without a prepared fixture.
    if (IsSkipped()) return;
    path_ = MakeDatabase("app.mdb", false);
    manager_ = clsTableManager::Create();
    manager_->SetDatabaseByPath(path_);
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an open
    // database.
    ASSERT_TRUE(State().databaseSet);
  }
  void TearDown() override {
    // The manager goes first, because its end closes the shared database, and that should happen
    // while the base fixture is still set up.
    manager_.reset();
    SchemaTest::TearDown();
  }

  // Sorting by id gives the rows in the order they were recorded, which the tests compare with the
  // order of the actions.
  std::vector<std::string> Bookkeeping(const std::string& table = "sys_bontarodatalayer") {
    return Column(path_, "SELECT UpdateString FROM [" + table + "] ORDER BY id");
  }
  // Reads the definition over a connection of its own, so it shows what is stored and not what the
  // manager's connection may still hold. The names come in column order.
  std::vector<std::string> ColumnsOf(const std::string& table) {
    std::vector<std::string> names;
    auto db = dao::DBEngine().OpenDatabase(path_);
    auto def = db->TableDefs()->Item(table);
    for (const auto& f : *def->Fields()) names.push_back(f->Name());
    db->Close();
    return names;
  }
  // Asks through the manager, so it raises error 40000 instead of giving false when no database is
  // set.
  bool HasTable(const std::string& name) {
    auto list = manager_->TableList();
    return std::find(list->begin(), list->end(), name) != list->end();
  }

  std::string path_;
  std::shared_ptr<clsTableManager> manager_;
};

using UpdateDBTest = OnBothBackends<UpdateDBFixture>;
// What needs a database file: a view in SQLite's own SQL, a file moved away.
using UpdateDBFileTest = UpdateDBFixture;

// An action always becomes five parts with four separators. Options left out stay as empty parts,
// so 8;1;Orte ends in two semicolons. Encoding needs no parent, since nothing is run yet.
TEST_P(UpdateDBTest, AppendUpdateActionEncodesFiveParts) {
  auto up = clsUpdateDB::Create();
  up->AppendUpdateAction(7, 3, std::string("Kunden"), std::string("Ort"), std::string("10"));
  up->AppendUpdateAction(8, 1, std::string("Orte"));
  EXPECT_THAT(up->Actions(), ElementsAre("7;3;Kunden;Ort;10", "8;1;Orte;;"));
}

// Goes through one complete run. The second number selects the step: 1 creates a table, 3 appends
// a field, 4 removes one and 5 sets an index. List order matters, because the table must exist
// before its fields and Ort before its index.
TEST_P(UpdateDBTest, FirstRunCreatesBookkeepingAndAppliesEveryAction) {
  auto up = manager_->DBUpdate();
  up->AppendUpdateAction(1, 1, std::string("Kunden"));
  up->AppendUpdateAction(2, 3, std::string("Kunden"), std::string("Ort"));
  up->AppendUpdateAction(3, 3, std::string("Kunden"), std::string("Plz"), std::string("4"));
  up->AppendUpdateAction(4, 5, std::string("Kunden"), std::string("Ort"), std::string("false"));
  up->AppendUpdateAction(5, 3, std::string("Kunden"), std::string("Alt"), std::string("32"));
  up->AppendUpdateAction(6, 4, std::string("Kunden"), std::string("Alt"));
  std::string table;
  up->UpdateDatabase(table);
  EXPECT_EQ(table, "sys_bontarodatalayer");  // written back
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(boxes_.empty()) << boxes_.front().prompt;

  EXPECT_THAT(ColumnsOf("sys_bontarodatalayer"), ElementsAre("id", "UpdateID", "UpdateString"));
  // Six actions give seven rows, as the creation of the bookkeeping table is recorded first, under
  // number 0.
  EXPECT_THAT(Bookkeeping(),
              ElementsAre("CreateTable;sys_bontarodatalayer", "1;1;Kunden;;", "2;3;Kunden;Ort;",
                          "3;3;Kunden;Plz;4", "4;5;Kunden;Ort;false", "5;3;Kunden;Alt;32",
                          "6;4;Kunden;Alt;"));
  EXPECT_THAT(Column(path_, "SELECT UpdateID FROM sys_bontarodatalayer ORDER BY id"),
              ElementsAre("0", "1", "2", "3", "4", "5", "6"));
  // Alt is missing because action 5 appended it and action 6 removed it again.
  EXPECT_THAT(ColumnsOf("Kunden"), ElementsAre("id", "Ort", "Plz"));
  EXPECT_EQ(manager_->GetFieldTypeEnum("Kunden", "Ort"), dao::dbText);  // empty Option3: text
  EXPECT_EQ(manager_->GetFieldTypeEnum("Kunden", "Plz"), dao::dbLong);
  auto db = dao::DBEngine().OpenDatabase(path_);
  // Item raises when the name is not found, so the absence of an exception is the proof that the
  // index exists.
  EXPECT_NO_THROW(db->TableDefs()->Item("Kunden")->Indexes()->Item("Ortindex"));
  db->Close();
}

// Only actions with a number above the highest recorded one are applied. This holds for the same
// object run twice and for a new object that gets the old list plus a new action.
TEST_P(UpdateDBTest, SecondRunAppliesNothing) {
  auto up = manager_->DBUpdate();
  up->AppendUpdateAction(1, 1, std::string("Kunden"));
  up->AppendUpdateAction(2, 3, std::string("Kunden"), std::string("Ort"));
  up->UpdateDatabase();
  // The row for the bookkeeping table and two actions make three.
  ASSERT_EQ(Bookkeeping().size(), 3u);
  up->UpdateDatabase();  // same object, same list
  EXPECT_EQ(Bookkeeping().size(), 3u);
  // A new object with the same list, as a program does at its next start.
  auto again = clsUpdateDB::Create();
  // An object that does not come from DBUpdate has no parent yet, so it has to be given one before
  // the run.
  again->Parent(manager_);
  again->AppendUpdateAction(1, 1, std::string("Kunden"));
  again->AppendUpdateAction(2, 3, std::string("Kunden"), std::string("Ort"));
  again->AppendUpdateAction(3, 3, std::string("Kunden"), std::string("Neu"), std::string("4"));
  // Number 2 is the highest recorded, so 1 and 2 are passed over and only 3 is applied.
  again->UpdateDatabase();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_THAT(Bookkeeping(), ElementsAre("CreateTable;sys_bontarodatalayer", "1;1;Kunden;;",
                                         "2;3;Kunden;Ort;", "3;3;Kunden;Neu;4"));
  EXPECT_THAT(ColumnsOf("Kunden"), ElementsAre("id", "Ort", "Neu"));
}

TEST_P(UpdateDBTest, NoActionsOnlyCreatesTheBookkeepingTable) {
  auto up = manager_->DBUpdate();
  up->UpdateDatabase();
  // An empty list is filled with the entry 0;0, which stays in the object. Its number is not above
  // the recorded 0, so it is neither applied nor recorded.
  EXPECT_THAT(up->Actions(), ElementsAre("0;0"));
  EXPECT_THAT(Bookkeeping(), ElementsAre("CreateTable;sys_bontarodatalayer"));
  EXPECT_TRUE(boxes_.empty());
  up->UpdateDatabase();
  EXPECT_THAT(Bookkeeping(), ElementsAre("CreateTable;sys_bontarodatalayer"));
}

// The first row carries the default table name even when another table is used, so its text must
// not be taken as the name of the table it stands in.
TEST_P(UpdateDBTest, AlternativeTableGetsTheDefaultFirstRowText) {
  auto up = manager_->DBUpdate();
  up->AppendUpdateAction(1, 1, std::string("X"));
  std::string table = "my_updates";
  up->UpdateDatabase(table);
  EXPECT_EQ(table, "my_updates");
  EXPECT_FALSE(HasTable("sys_bontarodatalayer"));
  EXPECT_THAT(Bookkeeping("my_updates"),
              ElementsAre("CreateTable;sys_bontarodatalayer", "1;1;X;;"));
}

// Trace of the first run: A and B are created and recorded, the second action numbered 2 fails
// because A exists, and the run ends before C. Both actions numbered 2 were tried, since the
// recorded number is read once at the start.
TEST_P(UpdateDBTest, FailingActionStopsTheRunAndIsNotRetried) {
  auto up = manager_->DBUpdate();
  up->AppendUpdateAction(1, 1, std::string("A"));
  up->AppendUpdateAction(2, 1, std::string("B"));
  up->AppendUpdateAction(2, 1, std::string("A"));  // same number; fails: A exists
  up->AppendUpdateAction(3, 1, std::string("C"));
  State().messagesSuppressed = true;  // the box is shown all the same
  up->UpdateDatabase();
  ASSERT_EQ(boxes_.size(), 1u);  // CreateTable reports nothing of its own
  EXPECT_EQ(boxes_[0].title, kRunStopTitle);
  EXPECT_EQ(boxes_[0].prompt, kRunStopText);
  EXPECT_EQ(boxes_[0].buttons, ui::vbCritical);
  EXPECT_THAT(Bookkeeping(), ElementsAre("CreateTable;sys_bontarodatalayer", "1;1;A;;", "2;1;B;;"));
  // A failure ends the run, so later actions that might depend on the failed one are not tried.
  EXPECT_FALSE(HasTable("C"));

  boxes_.clear();
  up->UpdateDatabase();  // 2 is recorded, so both actions numbered 2 are skipped
  EXPECT_TRUE(boxes_.empty());
  EXPECT_THAT(Bookkeeping(),
              ElementsAre("CreateTable;sys_bontarodatalayer", "1;1;A;;", "2;1;B;;", "3;1;C;;"));
}

// A text column ends at 255 characters, and an action that cannot be recorded would be applied
// again at the next start.
TEST_P(UpdateDBTest, ActionsOfAnyLengthAreRecordedAndNotAppliedAgain) {
  // Options 2 and 3 of CreateTable are not used, so this action is longer than 255
  // characters and still valid.
  const std::string padding(300, 'x');
  auto up = manager_->DBUpdate();
  up->AppendUpdateAction(1, 1, std::string("Lang"), padding);
  up->UpdateDatabase();
  EXPECT_TRUE(boxes_.empty()) << boxes_.front().prompt;
  EXPECT_EQ(manager_->GetFieldTypeEnum("sys_bontarodatalayer", "UpdateString"), dao::dbMemo);
  // The whole text must come back uncut: 9 characters before the padding, 300 of padding and the
  // last separator make 310.
  EXPECT_THAT(Bookkeeping(),
              ElementsAre("CreateTable;sys_bontarodatalayer", "1;1;Lang;" + padding + ";"));

  // The next start applies nothing again (CreateTable of an existing table would fail).
  auto again = clsUpdateDB::Create();
  again->Parent(manager_);
  again->AppendUpdateAction(1, 1, std::string("Lang"), padding);
  again->AppendUpdateAction(2, 1, std::string("Kurz"));
  again->UpdateDatabase();
  EXPECT_TRUE(boxes_.empty()) << boxes_.front().prompt;
  EXPECT_EQ(Bookkeeping().size(), 3u);
  EXPECT_TRUE(HasTable("Kurz"));
}

TEST_P(UpdateDBTest, A255CharacterActionColumnIsWidenedKeepingItsRows) {
  // A bookkeeping table as it was made before: the actions column a 255-character text.
  manager_->CreateTable("sys_bontarodatalayer");
  // CreateTable has already made id, and appending an existing field counts as success, so this
  // step changes nothing.
  manager_->AppendField("sys_bontarodatalayer", "id", dbLongWithAttributes2);
  manager_->SetIndex("sys_bontarodatalayer", "id", true);
  manager_->AppendField("sys_bontarodatalayer", "UpdateID", dao::dbLong);
  manager_->AppendField("sys_bontarodatalayer", "UpdateString", dao::dbText);
  // Action 1 is recorded here although no table Alt exists. If the run applied it by mistake, the
  // table would appear, which the check near the end would notice.
  manager_->DBExecute(
      "INSERT INTO sys_bontarodatalayer (UpdateID, UpdateString) VALUES "
      "(0, 'CreateTable;sys_bontarodatalayer'), (1, '1;1;Alt;;')");
  // Makes sure the column really starts as text; otherwise the run would have nothing to widen and
  // the test would prove nothing.
  ASSERT_EQ(manager_->GetFieldTypeEnum("sys_bontarodatalayer", "UpdateString"), dao::dbText);

  const std::string padding(300, 'y');
  auto up = manager_->DBUpdate();
  up->AppendUpdateAction(1, 1, std::string("Alt"));  // recorded already: skipped
  up->AppendUpdateAction(2, 1, std::string("Neu"), padding);
  up->UpdateDatabase();
  EXPECT_TRUE(boxes_.empty()) << boxes_.front().prompt;
  EXPECT_EQ(manager_->GetFieldTypeEnum("sys_bontarodatalayer", "UpdateString"), dao::dbMemo);
  // The widened column stands in its old place under its old name, and no extra column is left
  // behind.
  EXPECT_THAT(ColumnsOf("sys_bontarodatalayer"), ElementsAre("id", "UpdateID", "UpdateString"));
  EXPECT_THAT(Bookkeeping(), ElementsAre("CreateTable;sys_bontarodatalayer", "1;1;Alt;;",
                                         "2;1;Neu;" + padding + ";"));
  EXPECT_FALSE(HasTable("Alt"));
  EXPECT_TRUE(HasTable("Neu"));
}

// The actions are not sorted by number. In the first run 5 and 3 are both above the 0 read at the
// start, so both are applied in list order.
TEST_P(UpdateDBTest, ListOrderIsKeptAndFallingNumbersAreNotReapplied) {
  auto up = manager_->DBUpdate();
  up->AppendUpdateAction(5, 1, std::string("Five"));
  up->AppendUpdateAction(3, 1, std::string("Three"));  // greater than the 0 read at start
  up->UpdateDatabase();
  EXPECT_THAT(Bookkeeping(),
              ElementsAre("CreateTable;sys_bontarodatalayer", "5;1;Five;;", "3;1;Three;;"));
  up->UpdateDatabase();  // the highest recorded number (5) counts, not the last row's (3)
  EXPECT_TRUE(boxes_.empty());
  // Going by the last row's 3, the second run would apply 5 again, and creating the existing table
  // Five would fail.
  EXPECT_EQ(Bookkeeping().size(), 3u);
}

// In each round a first action creates a table and a second one fails on it. Missing or unusable
// options bring an action box before the box that ends the run; the other failures bring only the
// latter.
TEST_P(UpdateDBTest, ActionMessagesForMissingOptionsBadBooleanAndErrors) {
  struct Case {
    const char* name;
    int32_t action;
    const char* option2;
    const char* option3;
    const char* prompt;  // the action box; "" when none is expected
  };
  const Case cases[] = {
      {"append without field", 3, "", "", "Ein Datenbank-Update hat einen Fehler verursacht: \r\n"},
      {"remove without field", 4, "", "", "Ein Datenbank-Update hat einen Fehler verursacht: \r\n"},
      {"index without flag", 5, "id", "", "Ein Datenbank-Update hat einen Fehler verursacht: \r\n"},
      {"index with bad flag", 5, "id", "vielleicht", BadBooleanPrompt().c_str()},
      {"unknown action", 9, "", "", ""},
      {"remove missing field", 4, "nosuch", "", ""},
  };
  int number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    // A new object in each round, so that its list holds only the two actions of this case.
    auto up = clsUpdateDB::Create();
    up->Parent(manager_);
    up->AppendUpdateAction(number, 1, std::string("T") + std::to_string(number));
    up->AppendUpdateAction(number + 1, c.action, std::string("T") + std::to_string(number),
                           std::string(c.option2), std::string(c.option3));
    up->UpdateDatabase();
    // An expected prompt means two boxes, the action's and the one ending the run. Without a
    // prompt only the second is left.
    const size_t expected = std::string(c.prompt).empty() ? 1 : 2;
    ASSERT_EQ(boxes_.size(), expected);
    if (expected == 2) {
      EXPECT_EQ(boxes_[0].prompt, c.prompt);
      EXPECT_EQ(boxes_[0].title, "");
      EXPECT_EQ(boxes_[0].buttons, ui::vbOKOnly);
    }
    EXPECT_EQ(boxes_.back().title, kRunStopTitle);
    // The last row is the first action of the round, so a failing action leaves no record.
    EXPECT_EQ(Bookkeeping().back(),
              std::to_string(number) + ";1;T" + std::to_string(number) + ";;");
    // The rounds use 1 and 2, then 11 and 12, and so on. Each new number must lie above the
    // highest recorded one, or the action would be skipped and no box would appear.
    number += 10;
  }
}

// If the bookkeeping cannot be read, the run must not take it for empty and apply everything
// again; it has to raise instead.
TEST_F(UpdateDBFileTest, BookkeepingThatCannotBeReadAppliesNothing) {
  // The bookkeeping rows come through a view that reads while empty (so the preparation
  // records the first row) and fails from then on, like a read that the user cancels.
  Exec(path_, "CREATE TABLE Kunden (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT(20))");
  Exec(path_, "INSERT INTO Kunden (name) VALUES ('kept')");
  Exec(path_,
       "CREATE TABLE book (id INTEGER PRIMARY KEY AUTOINCREMENT, UpdateID LONG, UpdateString "
       "TEXT(255))");
  // While book is empty the ELSE branch gives 1 and reading works. From the first row on the
  // condition calls json with malformed text, which SQLite answers with an error.
  Exec(path_,
       "CREATE VIEW sys_bontarodatalayer AS SELECT id, UpdateID, UpdateString FROM book WHERE "
       "CASE WHEN (SELECT COUNT(*) FROM book) >= 1 THEN json('x{') IS NULL ELSE 1 END");
  answer_ = ui::vbCancel;  // the query helper's Retry/Cancel box
  auto up = manager_->DBUpdate();
  // This action would delete Kunden, so the table's survival shows that nothing was applied.
  up->AppendUpdateAction(1, 2, std::string("Kunden"));
  const Raised r = RaisedBy([&] { up->UpdateDatabase(); });
  EXPECT_EQ(r.number, 3000);
  EXPECT_EQ(r.source, "BontaroDataLayer.clsUpdateDB");
  EXPECT_EQ(r.description, "Update table 'sys_bontarodatalayer' could not be read");
  EXPECT_TRUE(HasTable("Kunden")) << "an action was applied without reading the bookkeeping";
  // The raised error replaces the usual box, so a caller has to handle it.
  EXPECT_EQ(CountBoxes(kRunStopTitle), 0);
  // Read from the table behind the view, since the view itself can no longer be read.
  EXPECT_THAT(Column(path_, "SELECT UpdateString FROM book"),
              ElementsAre("CreateTable;sys_bontarodatalayer"));
}

// Option3 is always passed as text, and its meaning depends on the action: "4" and "7" are field
// types, while "-1" is taken as a Boolean for the index, as "false" is in the first-run test.
TEST_P(UpdateDBTest, NumericIndexFlagAndTypeFromOption3) {
  auto up = manager_->DBUpdate();
  up->AppendUpdateAction(1, 1, std::string("K"));
  up->AppendUpdateAction(2, 3, std::string("K"), std::string("Nr"), std::string("4"));
  up->AppendUpdateAction(3, 5, std::string("K"), std::string("Nr"), std::string("-1"));
  up->AppendUpdateAction(4, 3, std::string("K"), std::string("Wert"), std::string("7"));
  up->UpdateDatabase();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(manager_->GetFieldTypeEnum("K", "Wert"), dao::dbDouble);
  // Four actions and the first row make five.
  EXPECT_EQ(Bookkeeping().size(), 5u);
}

// Without a parent the preparation fails. UpdateDatabase returns normally all the same, so the box
// is the only sign for the caller.
TEST_P(UpdateDBTest, MissingParentFailsPreparationWithBox) {
  auto up = clsUpdateDB::Create();  // no Parent
  up->AppendUpdateAction(1, 1, std::string("X"));
  up->UpdateDatabase();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Fehler!");
  EXPECT_EQ(boxes_[0].buttons, ui::vbCritical);
  EXPECT_EQ(boxes_[0].prompt,
            "Fehler beim DB-Update:\r\nObject variable or With block variable not set");
  EXPECT_FALSE(HasTable("sys_bontarodatalayer"));
}

TEST_F(UpdateDBFileTest, WorkDataLayerThatCannotConnectShowsDatabaseNotSet) {
  auto up = manager_->DBUpdate();
  up->AppendUpdateAction(1, 1, std::string("X"));
  // The open database's file disappears: the working DataLayer cannot connect.
  auto db = State().database;
  const std::string moved = Path("moved.mdb");
  // The file is closed and moved, opened again under its new name and then moved once more. The
  // shared state thus holds an open database whose name no longer leads to a file. The last step
  // needs a platform that lets an open file be renamed.
  db->Close();
  std::filesystem::rename(path_, moved);
  State().database = dao::DBEngine().OpenDatabase(moved);
  std::filesystem::rename(moved, Path("gone.mdb"));
  up->UpdateDatabase();
  // The first box gives the cause and the second reports the failed preparation. More may follow,
  // so the number is only a lower bound.
  ASSERT_GE(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].title, "Fehler beim DB-Update");
  EXPECT_THAT(boxes_[0].prompt, ::testing::StartsWith("Database not set!\r\n"));
  EXPECT_EQ(boxes_[1].title, "Fehler!");
}

// Gives the TEST_P tests their runs on both backends. The UpdateDBFileTest tests are plain TEST_F
// and run once, on a file.
BONTARO_ON_BOTH_BACKENDS(UpdateDBTest);

}  // namespace
}  // namespace bontaro::schema_test
