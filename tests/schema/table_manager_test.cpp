// clsTableManager: creation from the shared state and the settings, the no-database guard,
// database creation and its name rules, tables, fields, indexes, queries and field types.
#include "bontaro/schema/table_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/settings/protected_secret.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/schema/update_db.h"
#include "tests/schema/schema_fixture.h"

namespace bontaro::schema_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Copies the list into a vector so that the gmock container matchers can work on it. The pointer
// is dereferenced unchecked, so the list must not be null.
std::vector<std::string> Names(const std::shared_ptr<Collection<std::string>>& list) {
  return std::vector<std::string>(list->begin(), list->end());
}

using TableManagerTest = SchemaTest;

// Runs each listed member without a database and expects the same error from all of them. The
// lambdas hold tm by reference, so it has to outlive the calls list.
TEST_F(TableManagerTest, GuardedMembersRaise40000WithoutDatabase) {
  auto tm = clsTableManager::Create();
  // A database left open in the shared state would let the calls below get past the guard, so the
  // test stops here instead of failing with misleading numbers.
  ASSERT_FALSE(State().databaseSet);
  // The arguments are mere fillers: neither table, field nor query exists, and the guard has to
  // raise before any of them is looked up.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"RenameField", [&] { tm->RenameField("t", "a", "b"); }},
      {"RemoveField", [&] { tm->RemoveField("t", "a"); }},
      {"DBUpdate", [&] { tm->DBUpdate(); }},
      {"DeleteQueryDef", [&] { tm->DeleteQueryDef("q"); }},
      {"GetFieldType", [&] { tm->GetFieldType("t", "a"); }},
      {"GetFieldTypeEnum", [&] { tm->GetFieldTypeEnum("t", "a"); }},
      {"ListQueryFields", [&] { tm->ListQueryFields("SELECT 1"); }},
      {"SetIndex", [&] { tm->SetIndex("t", "a", false); }},
      {"AppendField", [&] { tm->AppendField("t", "a", 4); }},
      {"DeleteTable", [&] { tm->DeleteTable("t"); }},
      {"TableList", [&] { tm->TableList(); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    const Raised r = RaisedBy(call);
    EXPECT_EQ(r.number, 40000);
    EXPECT_EQ(r.source, "BontaroDataLayer.clsTableManager");
    EXPECT_EQ(r.description,
              "No Database set! You must either start the DataLayer itself or open Database "
              "first!");
  }
  // The guard tells the caller by raising alone: no status text is left and no message box is
  // shown.
  EXPECT_EQ(tm->ErrorStatus(), "");
  EXPECT_TRUE(boxes_.empty());
}

// These members have no guard. The missing database shows up as a failure inside them, which they
// catch and turn into a false result, a status text or both.
TEST_F(TableManagerTest, UnguardedMembersReportInsteadOfRaising) {
  auto tm = clsTableManager::Create();
  EXPECT_FALSE(tm->CreateTable("x"));
  EXPECT_EQ(tm->ErrorStatus(), "");  // CreateTable reports nothing
  EXPECT_FALSE(tm->CreateQueryDef("q", Variant("SELECT 1")));
  EXPECT_EQ(tm->ErrorStatus(), "Object variable or With block variable not set");
  // Cleared because DBExecute is expected to leave the very same text; otherwise the last check
  // would pass on what CreateQueryDef wrote.
  tm->ErrorStatus("");
  tm->DBExecute("DELETE FROM t");
  EXPECT_EQ(tm->ErrorStatus(), "Object variable or With block variable not set");
}

// Create takes over the database that is already open in the shared state. The DataLayer opens it
// first, and the manager never gets a path of its own.
TEST_F(TableManagerTest, CreationUsesTheOpenDatabaseOfTheThread) {
  const std::string path = MakeDatabase("shared.mdb");
  auto dl = DataLayer::Create();
  dl->SetDatabaseByPath(path);
  // Kept for the pointer comparison below: the same object after Create means the database was
  // adopted and not opened a second time.
  auto db = State().database;
  State().databaseSet = false;  // an open database with a name sets the mark again
  auto tm = clsTableManager::Create();
  EXPECT_TRUE(State().databaseSet);
  EXPECT_EQ(State().database, db);
  EXPECT_THAT(Names(tm->TableList()), ::testing::Contains("t"));
}

// With nothing open in the shared state, Create falls back to the DBPath setting, so the setting
// has to be saved before the manager is created.
TEST_F(TableManagerTest, CreationOpensTheStandardDatabaseFromTheSettings) {
  const std::string path = MakeDatabase("standard.mdb");
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", path);
  {
    auto tm = clsTableManager::Create();
    // Without this the end of the block would close the shared database, and the DataLayer below
    // could not show that it works on the manager's connection.
    tm->KeepDBOpen(true);
    ASSERT_TRUE(State().databaseSet);
    ASSERT_TRUE(State().database);
    // The name is compared with the canonical path, because a temporary folder reached through a
    // symbolic link would otherwise give two spellings of one file.
    EXPECT_EQ(State().database->Name(), std::filesystem::canonical(path).string());
  }
  // The DataLayer of the thread uses the database the manager opened.
  auto dl = DataLayer::Create();
  EXPECT_TRUE(dl->GetRecordset("SELECT * FROM t"));
  EXPECT_EQ(dl->SQLStringInUse(), "SELECT * FROM t");
}

// An empty setting and a path without a file behind it end alike: Create still returns a manager,
// but neither the mark nor the reference is set.
TEST_F(TableManagerTest, CreationWithoutDatabaseOrWithBadSettingHasNoDatabase) {
  for (const std::string& setting : {std::string(), Path("missing.mdb")}) {
    SCOPED_TRACE(setting);
    SaveSetting(kSettingsApp, kSettingsSection, "DBPath", setting);
    auto tm = clsTableManager::Create();
    EXPECT_FALSE(State().databaseSet);
    EXPECT_FALSE(State().database);
    // The failed creation is noticed only here, at the first guarded call, since Create itself
    // does not raise.
    EXPECT_EQ(RaisedBy([&] { tm->TableList(); }).number, 40000);
  }
}

// The order matters: the workgroup with its user must exist before the database can be secured
// with it, and all four settings must be stored before Create reads them.
TEST_F(TableManagerTest, CreationFromSettingsOpensASecuredDatabaseWithTheStoredCredentials) {
  const std::string workgroup = Path("system.mdw");
  dao::CreateWorkgroup(workgroup, "anna", "s3cret");
  const std::string path = MakeDatabase("secured.mdb");
  {
    // The database is secured over a connection of its own, which is closed again so that the
    // manager's opening is a fresh one that needs the credentials.
    auto db = dao::DBEngine().OpenDatabase(path);
    dao::SecureDatabase(*db, workgroup, "anna", "s3cret");
    db->Close();
  }
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", path);
  SaveSetting(kSettingsApp, kSettingsSection, "Workgroup", workgroup);
  SaveSetting(kSettingsApp, kSettingsSection, "Username", "anna");
  // Only the password goes through the protected store. Create has to read it back the same way,
  // or the secured database would refuse the login.
  SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "s3cret");
  auto tm = clsTableManager::Create();
  EXPECT_TRUE(State().databaseSet);
  // Listing the tables shows that the connection can really be used, not just that the mark was
  // set.
  EXPECT_THAT(Names(tm->TableList()), ::testing::Contains("t"));
}

// Two managers end one after the other on the same shared database. The first keeps it open, the
// second has the default setting and closes it for everybody, the DataLayer included.
TEST_F(TableManagerTest, EndingClosesTheSharedDatabaseUnlessKeepDBOpen) {
  const std::string path = MakeDatabase("end.mdb");
  auto dl = DataLayer::Create();
  dl->SetDatabaseByPath(path);
  {
    auto tm = clsTableManager::Create();
    tm->KeepDBOpen(true);
  }
  EXPECT_TRUE(State().databaseSet);
  // This copy keeps the database object alive after the shared state has dropped its reference, so
  // that it can still be asked whether it is open.
  auto db = State().database;
  ASSERT_TRUE(db);
  { auto tm = clsTableManager::Create(); }
  EXPECT_FALSE(State().databaseSet);
  EXPECT_FALSE(State().database);
  EXPECT_FALSE(db->IsOpen());  // the DataLayer's connection ended as well
  EXPECT_FALSE(dao::IsDatabaseInUse(path));
}

// A name needs a dot followed by exactly three characters: data.accdb has five, data.md two, and
// the others have no extension at all. Such names are refused before anything is created.
TEST_F(TableManagerTest, CreateDatabaseRefusesNamesWithoutThreeLetterExtension) {
  auto tm = clsTableManager::Create();
  for (const char* name : {"", "abc", "plain", "data.accdb", "data.md", "data"}) {
    SCOPED_TRACE(name);
    // Cleared in each round; otherwise the expected text could be left over from the name before.
    tm->ErrorStatus("");
    // The empty name is passed on as it is, because Path would turn it into a location inside the
    // test folder.
    const std::string path = *name ? Path(name) : std::string();
    EXPECT_FALSE(tm->CreateDatabase(path));
    EXPECT_EQ(tm->ErrorStatus(), "CreateDatabase: No filename stated");
    // An empty name stands for no file, so there is nothing to look for on the disk.
    if (*name) {
      EXPECT_FALSE(Exists(path));
    }
  }
  EXPECT_FALSE(State().databaseSet);
}

// A successful creation also opens the file as the shared database, so tables can be created at
// once without a call of SetDatabaseByPath.
TEST_F(TableManagerTest, CreateDatabaseCreatesAndOpensANewFile) {
  auto tm = clsTableManager::Create();
  const std::string path = Path("neu.mdb");
  EXPECT_TRUE(tm->CreateDatabase(path));
  EXPECT_EQ(tm->ErrorStatus(), "");
  EXPECT_TRUE(Exists(path));
  ASSERT_TRUE(State().databaseSet);
  EXPECT_EQ(State().database->Locale(), ";LANGID=0x0409;CP=1252;COUNTRY=0");
  EXPECT_TRUE(tm->CreateTable("kunden"));
  EXPECT_THAT(Names(tm->TableList()), ::testing::Contains("kunden"));
}

// An existing file counts as success although ErrorStatus gets a text. Callers must therefore go
// by the returned value and not take a filled status for a failure.
TEST_F(TableManagerTest, CreateDatabaseOnExistingFileLeavesItAndOpensIt) {
  const std::string path = MakeDatabase("old.mdb");
  // The row serves as a marker: if CreateDatabase replaced the file by a new one, it would be
  // gone.
  Exec(path, "INSERT INTO t (name) VALUES ('kept')");
  auto tm = clsTableManager::Create();
  EXPECT_TRUE(tm->CreateDatabase(path));
  EXPECT_EQ(tm->ErrorStatus(), "CreateDatabase: Database exists already");
  EXPECT_TRUE(State().databaseSet);
  EXPECT_THAT(Column(path, "SELECT name FROM t"), ElementsAre("kept"));
}

// The file exists, so it is opened rather than created. That opening fails, which makes the result
// false, unlike the existing database in the test before.
TEST_F(TableManagerTest, CreateDatabaseOnExistingNonDatabaseFileIsNoSuccess) {
  const std::string path = Path("notes.mdb");
  { std::ofstream(path) << "just some text, not a database"; }
  auto tm = clsTableManager::Create();
  EXPECT_FALSE(tm->CreateDatabase(path));
  EXPECT_THAT(tm->ErrorStatus(), HasSubstr("Fehler beim Öffnen der angegebenen Datenbank: "));
  EXPECT_FALSE(State().databaseSet);
  // The foreign file must keep its content, because a failed opening is no permission to overwrite
  // it.
  EXPECT_EQ(ReadFile(path), "just some text, not a database");
}

TEST_F(TableManagerTest, CreateDatabaseInMissingFolderReportsEngineText) {
  auto tm = clsTableManager::Create();
  EXPECT_FALSE(tm->CreateDatabase(Path("no/such/folder/x.mdb")));
  EXPECT_THAT(tm->ErrorStatus(), ::testing::StartsWith("CreateDatabase: "));
  // The prefix has 16 characters, so a longer status means that the engine's own text follows. Its
  // wording is left open here.
  EXPECT_GT(tm->ErrorStatus().size(), std::string("CreateDatabase: ").size());
}

// After a failed opening the shared state holds the old database object, but the mark is off. A
// non-null reference alone therefore does not tell that the last opening worked; databaseSet does.
TEST_F(TableManagerTest, SetDatabaseByPathFailureKeepsReferenceAndClearsMark) {
  const std::string path = MakeDatabase("a.mdb");
  auto tm = clsTableManager::Create();
  tm->SetDatabaseByPath(path);
  ASSERT_TRUE(State().databaseSet);
  // Kept to show afterwards that the failed call neither replaced nor dropped the reference.
  auto db = State().database;
  tm->SetDatabaseByPath(Path("missing.mdb"));
  EXPECT_FALSE(State().databaseSet);
  EXPECT_EQ(State().database, db);
  EXPECT_THAT(tm->ErrorStatus(),
              ::testing::StartsWith("Fehler beim Öffnen der angegebenen Datenbank: "));
  EXPECT_THAT(tm->ErrorStatus(), HasSubstr("missing.mdb"));
  EXPECT_EQ(ErrorList(), "");  // the manager's own text, not the component's list
}

// The first attempt with a wrong password must leave the mark off; the second with the right one
// sets it. The workgroup file, user and password then stand in the shared state.
TEST_F(TableManagerTest, SetDatabaseByPathAndWorkgroupRemembersCredentials) {
  const std::string workgroup = Path("system.mdw");
  dao::CreateWorkgroup(workgroup, "bert", "pw1");
  const std::string path = MakeDatabase("sec.mdb");
  {
    auto db = dao::DBEngine().OpenDatabase(path);
    dao::SecureDatabase(*db, workgroup, "bert", "pw1");
    db->Close();
  }
  auto tm = clsTableManager::Create();
  tm->SetDatabaseByPathAndWorkgroup(path, workgroup, "bert", "wrong");
  EXPECT_FALSE(State().databaseSet);
  EXPECT_THAT(tm->ErrorStatus(),
              ::testing::StartsWith("Fehler beim Öffnen der angegebenen Datenbank: "));
  tm->SetDatabaseByPathAndWorkgroup(path, workgroup, "bert", "pw1");
  EXPECT_TRUE(State().databaseSet);
  EXPECT_EQ(State().workgroupFile, workgroup);
  EXPECT_EQ(State().workgroupUser, "bert");
  EXPECT_EQ(State().workgroupPassword, "pw1");
}

// Tables, fields, indexes, queries and field types: alike on a file and on a server database.
using TableManagerSchemaTest = OnBothBackends<SchemaTest>;

// Create picks up the database opened by OpenShared, so that call comes first here and in the
// tests below. The false asks for a database without the sample table.
TEST_P(TableManagerSchemaTest, CreateTableGivesAutoNumberedIdOnly) {
  OpenShared(MakeDatabase("ct.mdb", false));
  auto tm = clsTableManager::Create();
  ASSERT_TRUE(tm->CreateTable("kunden"));
  auto table = State().database->TableDefs()->Item("kunden");
  ASSERT_EQ(table->Fields()->Count(), 1);
  EXPECT_EQ(table->Fields()->Item(0)->Name(), "id");
  EXPECT_EQ(table->Fields()->Item(0)->Type(), dao::dbLong);
  // The only index is the engine's own key of the auto-numbered column; none was created.
  for (const auto& index : *table->Indexes()) {
    SCOPED_TRACE(index->Name());
    EXPECT_EQ(index->Fields()->Count(), 1);
    EXPECT_EQ(index->Fields()->Item(0)->Name(), "id");
  }
  // Either no index or a single one is accepted, since the backends may differ in whether they
  // list the key of the id column.
  EXPECT_LE(table->Indexes()->Count(), 1);
  // The table has no column but id, so the rows are inserted with default values alone, and the
  // numbers 1 and 2 must come from the engine.
  State().database->Execute("INSERT INTO kunden DEFAULT VALUES");
  State().database->Execute("INSERT INTO kunden DEFAULT VALUES");
  EXPECT_THAT(Column(State().database->Name(), "SELECT id FROM kunden ORDER BY id"),
              ElementsAre("1", "2"));
  EXPECT_FALSE(tm->CreateTable("kunden"));  // exists already
  EXPECT_EQ(tm->ErrorStatus(), "");
}

// Each type number is appended as a field and read back through GetFieldTypeEnum, so both
// directions of the mapping are checked together.
TEST_P(TableManagerSchemaTest, AppendFieldTypesAndAttributes) {
  OpenShared(MakeDatabase("af.mdb"));
  auto tm = clsTableManager::Create();
  // type is what the caller passes, expectedType what both the argument and the stored field hold
  // afterwards. For num32 that is 32 going in and 4 coming out.
  struct Case {
    const char* field;
    int32_t type;
    int32_t expectedType;
  };
  const Case cases[] = {{"flag", 1, dao::dbBoolean}, {"count", 4, dao::dbLong},
                        {"price", 7, dao::dbDouble}, {"when", 8, dao::dbDate},
                        {"label", 10, dao::dbText},  {"memo2", 12, dao::dbMemo},
                        {"num32", 32, dao::dbLong}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // A copy is needed because AppendField writes into its argument and the cases are constant.
    int32_t type = c.type;
    EXPECT_TRUE(tm->AppendField("t", c.field, type));
    EXPECT_EQ(type, c.expectedType);  // 32 is written back as 4
    EXPECT_EQ(tm->GetFieldTypeEnum("t", c.field), c.expectedType);
  }
  EXPECT_EQ(tm->ErrorStatus(), "");
  // Zero-length texts are allowed and the field is not required.
  State().database->Execute("INSERT INTO t (label) VALUES ('')");
  // The insert names label alone, so it would already have failed if one of the other appended
  // fields were required.
  EXPECT_THAT(Column(State().database->Name(), "SELECT label FROM t"), ElementsAre(""));
}

// ErrorStatus collects texts instead of replacing them. Starting from "before", each failure adds
// a line break and its own text, so two failures leave three lines.
TEST_P(TableManagerSchemaTest, AppendFieldExistingFieldIsSuccessAndOtherFailuresAppend) {
  OpenShared(MakeDatabase("af2.mdb"));
  auto tm = clsTableManager::Create();
  tm->ErrorStatus("before");
  int32_t type = dao::dbText;
  // The sample table already has this field. That counts as success and must leave the collected
  // status untouched.
  EXPECT_TRUE(tm->AppendField("t", "name", type));
  EXPECT_EQ(tm->ErrorStatus(), "before");
  EXPECT_FALSE(tm->AppendField("nosuchtable", "x", type));
  EXPECT_EQ(tm->ErrorStatus(), "before\r\nItem not found in this collection.");
  EXPECT_FALSE(tm->AppendField("T", "x", type));  // table names compare exactly
  EXPECT_EQ(tm->ErrorStatus(),
            "before\r\nItem not found in this collection.\r\nItem not found in this "
            "collection.");
}

// Renaming must keep the stored values, and removing must take the column out of the table. The
// second half checks that a refused change leaves a text and alters nothing.
TEST_P(TableManagerSchemaTest, RenameAndRemoveField) {
  const std::string path = MakeDatabase("rf.mdb");
  Exec(path, "INSERT INTO t (name) VALUES ('x')");
  OpenShared(path);
  auto tm = clsTableManager::Create();
  EXPECT_TRUE(tm->RenameField("t", "name", "title"));
  // The row was written under the old name. Finding it under the new one shows that the column was
  // renamed and not dropped and created afresh.
  EXPECT_THAT(Column(path, "SELECT title FROM t"), ElementsAre("x"));
  EXPECT_TRUE(tm->RemoveField("t", "title"));
  auto fields = Names(tm->ListQueryFields("SELECT * FROM t"));
  // ListQueryFields gives table and field joined by a dot, hence the search for t.title and not
  // for title.
  EXPECT_EQ(std::count(fields.begin(), fields.end(), "t.title"), 0);

  EXPECT_FALSE(tm->RenameField("t", "nosuch", "other"));
  EXPECT_EQ(tm->ErrorStatus(), "Item not found in this collection.");
  tm->ErrorStatus("");
  EXPECT_FALSE(tm->RenameField("t", "id", ""));  // a nameless column could not be found again
  EXPECT_EQ(tm->ErrorStatus(),
            "'' is not a valid name. Make sure that it does not include invalid characters or "
            "punctuation and that it is not too long.");
  // The id column still answers under its own name with its value, so the refused renaming left it
  // alone.
  EXPECT_THAT(Column(path, "SELECT id FROM t"), ElementsAre("1"));
  tm->ErrorStatus("");
  EXPECT_FALSE(tm->RemoveField("missing", "id"));
  EXPECT_EQ(tm->ErrorStatus(), "Item not found in this collection.");
}

// The index name is the field name with "index" added, so name gives nameindex. A second index on
// the same field therefore collides with the first.
TEST_P(TableManagerSchemaTest, SetIndexNamesItAfterTheField) {
  OpenShared(MakeDatabase("ix.mdb"));
  auto tm = clsTableManager::Create();
  EXPECT_TRUE(tm->SetIndex("t", "name"));
  auto table = State().database->TableDefs()->Item("t");
  auto index = table->Indexes()->Item("nameindex");
  ASSERT_EQ(index->Fields()->Count(), 1);
  EXPECT_EQ(index->Fields()->Item(0)->Name(), "name");
  EXPECT_FALSE(tm->SetIndex("t", "name"));         // the name is taken
  EXPECT_FALSE(tm->SetIndex("t", "nosuchfield"));  // no such field
  EXPECT_FALSE(tm->SetIndex("nosuch", "name"));
  // Three failures left no text: SetIndex tells its result through the returned value only.
  EXPECT_EQ(tm->ErrorStatus(), "");
}

// Deleting a table that is already gone gives false and does not raise.
TEST_P(TableManagerSchemaTest, DeleteTableAndTableList) {
  OpenShared(MakeDatabase("dt.mdb"));
  auto tm = clsTableManager::Create();
  ASSERT_TRUE(tm->CreateTable("b"));
  ASSERT_TRUE(tm->CreateTable("a"));
  auto names = Names(tm->TableList());
  // The list may hold further tables and its order is not fixed, so only the presence of these
  // three is checked.
  EXPECT_THAT(names, ::testing::IsSupersetOf({"a", "b", "t"}));
  EXPECT_TRUE(tm->DeleteTable("b"));
  // Names made a copy, so the list has to be fetched again after the deletion.
  names = Names(tm->TableList());
  EXPECT_THAT(names, ::testing::Not(::testing::Contains("b")));
  EXPECT_FALSE(tm->DeleteTable("b"));
}

// Covers the life of a stored query: created, read like a table, refused under a taken name,
// deleted, and not found on the second deletion.
TEST_P(TableManagerSchemaTest, QueryDefsAndExecute) {
  const std::string path = MakeDatabase("q.mdb");
  OpenShared(path);
  auto tm = clsTableManager::Create();
  EXPECT_TRUE(tm->CreateQueryDef("named", Variant("SELECT name FROM t")));
  tm->DBExecute("INSERT INTO t (name, amount) VALUES ('a', 1.5)");
  EXPECT_EQ(tm->ErrorStatus(), "");
  // The row was inserted after the query had been created, so the query stores its statement and
  // not a result.
  EXPECT_THAT(Column(path, "SELECT name FROM named"), ElementsAre("a"));
  EXPECT_FALSE(tm->CreateQueryDef("named", Variant("SELECT 1")));
  EXPECT_THAT(tm->ErrorStatus(), HasSubstr("named"));
  EXPECT_TRUE(tm->DeleteQueryDef("named"));
  tm->ErrorStatus("");
  EXPECT_FALSE(tm->DeleteQueryDef("named"));
  EXPECT_EQ(tm->ErrorStatus(), "Item not found in this collection.");
  tm->ErrorStatus("");
  tm->DBExecute("this is no sql");
  // The text comes from the SQL parser of the backend in use, so only its presence is checked and
  // not its wording.
  EXPECT_NE(tm->ErrorStatus(), "");
}

TEST_P(TableManagerSchemaTest, GetFieldTypeNamesAndNumbers) {
  OpenShared(MakeDatabase("ft.mdb"));
  auto tm = clsTableManager::Create();
  struct Case {
    const char* field;
    const char* name;
    int32_t number;
  };
  // amount has type 7, for which GetFieldType knows no name. It gives an empty text without a
  // message box, so an empty result does not by itself mean a failure.
  const Case cases[] = {{"ok", "bool", 1},    {"qty", "zahl", 4},   {"born", "datum", 8},
                        {"name", "text", 10}, {"note", "memo", 12}, {"amount", "", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(tm->GetFieldType("t", c.field), c.name);
    EXPECT_EQ(tm->GetFieldTypeEnum("t", c.field), c.number);
  }
  EXPECT_TRUE(boxes_.empty());
}

// Both functions signal a failure by a box and an empty result, "" or 0. The query helper shows
// its own box first, which is why the boxes are told apart by title.
TEST_P(TableManagerSchemaTest, GetFieldTypeFailureShowsWarningBox) {
  OpenShared(MakeDatabase("ftf.mdb"));
  auto tm = clsTableManager::Create();
  answer_ = ui::vbCancel;             // the query helper's Retry/Cancel box is cancelled
  State().messagesSuppressed = true;  // these boxes are shown all the same
  EXPECT_EQ(tm->GetFieldType("t", "nosuch"), "");
  EXPECT_EQ(tm->GetFieldTypeEnum("nosuch", "name"), 0);
  ASSERT_EQ(CountBoxes("Bontaro DataLayer:clsTableManager"), 2);
  for (const auto& box : boxes_) {
    if (box.title != "Bontaro DataLayer:clsTableManager") continue;
    EXPECT_EQ(box.buttons, ui::vbExclamation);
    // Both prompts name GetFieldType, although one of the two calls was GetFieldTypeEnum.
    EXPECT_THAT(box.prompt, ::testing::StartsWith("Fehler in der Funktion GetFieldType: \r\n"));
  }
  EXPECT_EQ(tm->ErrorStatus(), "");
  // The box is the only message: neither the manager's status nor the component's error list gets
  // an entry.
  EXPECT_EQ(ErrorList(), "");
}

// Field names reach the database as quoted identifiers. The two odd names hold a closing bracket
// and a backtick, the characters that end an identifier in the two quoting styles.
TEST_P(TableManagerSchemaTest, FieldNamesAreQuotedIdentifiersNeverSql) {
  const std::string path = MakeDatabase("inj.mdb");
  OpenShared(path);
  auto tm = clsTableManager::Create();
  answer_ = ui::vbCancel;
  // A name that would end the statement and drop the table is just a missing column.
  EXPECT_EQ(tm->GetFieldTypeEnum("t", "name] FROM t; DROP TABLE t; --"), 0);
  EXPECT_EQ(tm->GetFieldType("t", "x` FROM t; DROP TABLE t; --"), "");
  // The table would be missing if part of one of those names had been run as a statement.
  EXPECT_THAT(Names(tm->TableList()), ::testing::Contains("t"));
  // A field whose name holds a bracket is still found.
  int32_t type = dao::dbLong;
  ASSERT_TRUE(tm->AppendField("t", "odd]name", type));
  EXPECT_EQ(tm->GetFieldTypeEnum("t", "odd]name"), dao::dbLong);
}

TEST_P(TableManagerSchemaTest, ListQueryFieldsGivesSourceTableAndName) {
  const std::string path = MakeDatabase("lq.mdb");
  // The second table goes into the database made last, so this line has to follow MakeDatabase
  // directly and precede the opening.
  made_.back()->CreateTable("o", "id", {{"tid", dao::dbLong}, {"what", dao::dbText, 20}});
  OpenShared(path);
  auto tm = clsTableManager::Create();
  answer_ = ui::vbCancel;
  // Each entry carries the table its column comes from, which keeps the fields of a joined query
  // apart.
  EXPECT_THAT(Names(tm->ListQueryFields("SELECT t.name, o.what FROM t, o WHERE o.tid = t.id")),
              ElementsAre("t.name", "o.what"));  // no rows: the list is the same
  // The failure reaches the caller as a raised error, so callers of ListQueryFields have to be
  // ready for one even with a database open.
  EXPECT_EQ(RaisedBy([&] { tm->ListQueryFields("SELECT nosuch FROM t"); }).number, 91)
      << "a cancelled query helper box leaves no recordset";
}

// The manager owns its update object and hands out the same one each time. The way back to the
// manager is a weak one, because two owning pointers would keep both alive for ever.
TEST_P(TableManagerSchemaTest, DBUpdateIsCreatedOnceWithThisParent) {
  OpenShared(MakeDatabase("up.mdb"));
  auto tm = clsTableManager::Create();
  auto up = tm->DBUpdate();
  ASSERT_TRUE(up);
  EXPECT_EQ(up->Parent(), tm);
  EXPECT_EQ(tm->DBUpdate(), up);
  std::weak_ptr<clsTableManager> weak = tm;
  // Leaves the database open when the manager ends, so that the next lines deal with the lifetime
  // of the two objects alone.
  tm->KeepDBOpen(true);
  tm.reset();
  EXPECT_TRUE(weak.expired());  // the update object does not keep its manager alive
  // The test still holds the update object, which outlives its manager. Parent then gives null
  // instead of a dangling pointer.
  EXPECT_EQ(up->Parent(), nullptr);
}

// TEST_P only defines the tests; this line creates their runs, one set for each backend.
BONTARO_ON_BOTH_BACKENDS(TableManagerSchemaTest);

}  // namespace
}  // namespace bontaro::schema_test
