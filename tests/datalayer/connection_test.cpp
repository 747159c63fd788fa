// DataLayer lifetime, shared state, error list numbering, database opening and the settings.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/platform/settings/protected_secret.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {
namespace {

// Expected at position 0 of the error list. The leading line break and the number 1 belong to the
// text, so a match there means that the failed open is the first numbered entry.
const char kOpenFailure[] = "\r\n1) Fehler beim Öffnen der angegebenen Datenbank: ";

// Numbered entries read "\r\nN) text". An unnumbered one gets the line break but uses up no
// number, so "C" after "plain" is 3 and not 4. An empty text clears the list and restarts the
// count, which is why "D" is 1 again.
TEST_F(DataLayerTest, ErrorStatusNumbersAndRestarts) {
  auto dl = NewLayer();
  dl->ErrorStatus("A");
  dl->ErrorStatus("B");
  EXPECT_EQ(dl->ErrorStatus(), "\r\n1) A\r\n2) B");
  AppendErrorUnnumbered("plain");
  dl->ErrorStatus("C");
  EXPECT_EQ(dl->ErrorStatus(), "\r\n1) A\r\n2) B\r\nplain\r\n3) C");
  dl->ErrorStatus("");
  EXPECT_EQ(dl->ErrorStatus(), "");
  dl->ErrorStatus("D");
  EXPECT_EQ(dl->ErrorStatus(), "\r\n1) D");
}

// The message is dropped only for a layer whose own query succeeded without rows. A layer with
// rows and one that never ran a query still record it. A dropped message takes no number, so
// "Something else" becomes entry 1.
TEST_F(DataLayerTest, NotLoadedIsQuietOnlyAfterAnEmptyResult) {
  UseDb(MakeCustomers());
  auto empty = NewLayer();
  ASSERT_TRUE(empty->GetRecordset("SELECT * FROM Kunden WHERE ID = 0"));
  auto full = NewLayer();
  ASSERT_TRUE(full->GetRecordset("SELECT * FROM Kunden"));
  auto fresh = NewLayer();
  empty->ErrorStatus("Recordset not Loaded!");
  EXPECT_EQ(ErrorList(), "");
  empty->ErrorStatus("Something else");
  full->ErrorStatus("Recordset not Loaded!");
  fresh->ErrorStatus("Recordset not Loaded!");
  EXPECT_EQ(ErrorList(),
            "\r\n1) Something else\r\n2) Recordset not Loaded!\r\n3) Recordset not Loaded!");
}

// Errors, flags, user name and database live in one shared state, so what layer a sets is seen
// through layer b and by layers created later.
TEST_F(DataLayerTest, TwoLayersShareTheThreadState) {
  const std::string path = MakeCustomers();
  auto a = NewLayer();
  auto b = NewLayer();
  a->ErrorStatus("from a");
  EXPECT_EQ(b->ErrorStatus(), "\r\n1) from a");
  a->SuppressAllMessages(true);
  EXPECT_TRUE(State().messagesSuppressed);
  // Only a is given the path; b then queries without a database of its own.
  a->SetDatabaseByPath(path);
  ASSERT_TRUE(b->GetRecordset("SELECT * FROM Kunden"));
  EXPECT_EQ(b->RecordCount(), 3);
  a->Username("Anna");
  a->DisableLog(true);
  a->AllowStoreOfObjects(true);
  EXPECT_EQ(State().declaredUserName, "Anna");
  EXPECT_TRUE(State().loggingDisabled);
  EXPECT_TRUE(State().allowStoreOfObjects);
  // Creating or destroying a DataLayer never clears the error list.
  a.reset();
  auto c = NewLayer();
  EXPECT_EQ(c->ErrorStatus(), "\r\n1) from a");
}

// Every failed open must leave the same three traces: an entry in the error list that starts with
// the general text and carries the engine's reason, a cleared databaseSet flag, and no message
// box.
TEST_F(DataLayerTest, SetDatabaseByPathReportsEveryBadFile) {
  const std::string missing = dir_ + "/missing.mdb";
  const std::string text = dir_ + "/text.mdb";
  std::ofstream(text) << "this is no database at all, just some text\n";
  const std::string folder = dir_ + "/folder.mdb";
  std::filesystem::create_directory(folder);
  // A real database whose header page was overwritten.
  const std::string corrupt = MakeCustomers();
  {
    // Opening with both in and out keeps the file's content. Only the first 100 bytes are replaced
    // and the rest stays a real database, whereas opening for output alone would cut the file to
    // nothing.
    std::fstream f(corrupt, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    const std::string junk(100, 'x');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  struct Case {
    std::string path;
    const char* engineText;
  };
  // Only the absent path counts as not found. The folder does exist, so it is reported as an
  // unrecognized format, like the text file and the damaged database.
  const Case cases[] = {{missing, "Could not find file"},
                        {text, "Unrecognized database format"},
                        {folder, "Unrecognized database format"},
                        {corrupt, "Unrecognized database format"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    AppendError("");
    // Set to true beforehand so that the check below proves the failed open cleared the flag;
    // otherwise it could simply have been false from the start.
    State().databaseSet = true;
    auto dl = NewLayer();
    dl->SetDatabaseByPath(c.path);
    const std::string list = dl->ErrorStatus();
    EXPECT_EQ(list.rfind(kOpenFailure, 0), 0u) << list;
    EXPECT_NE(list.find(c.engineText), std::string::npos) << list;
    EXPECT_FALSE(State().databaseSet);
    EXPECT_TRUE(boxes_.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(missing));  // opening never creates a file
}

// The shared state takes over the very database object that was passed in, compared here by
// pointer; it is not opened a second time under its path.
TEST_F(DataLayerTest, SetDatabaseMakesGivenDatabaseShared) {
  auto db = dao::DBEngine().OpenDatabase(MakeCustomers());
  auto dl = NewLayer();
  dl->SetDatabase(db);
  EXPECT_EQ(State().database, db);
  EXPECT_TRUE(State().databaseSet);
}

// The settings are written although the call ends in an error: path, workgroup, user and password
// can all be read back afterwards. A caller that catches error 4000 must expect the invalid path
// to be stored as the standard one.
TEST_F(DataLayerTest, SetStandardDBPathFileWithMissingFileRaises4000AndKeepsSettings) {
  auto dl = NewLayer();
  const std::string missing = dir_ + "/nowhere.mdb";
  try {
    dl->SetStandardDBPathFile(missing, dir_ + "/wg.mdw", "Otto", "geheim123");
    // Reached only if nothing was thrown. FAIL ends the test here, so the checks on the stored
    // settings do not run.
    FAIL() << "no error raised";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 4000);
    EXPECT_EQ(e.Source(), "Bontaro Data Layer");
    EXPECT_EQ(e.Description(), "Standard DBpath is invalid");
  }
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "DBPath"), missing);
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "Workgroup"), dir_ + "/wg.mdw");
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "Username"), "Otto");
  // The password is read back through the protected variant, unlike the three plain settings
  // above. The search through the config files below depends on this difference.
  EXPECT_EQ(GetProtectedSetting(kSettingsApp, kSettingsSection, "Password"), "geheim123");
  // The password is nowhere in clear text.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ + "/config")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content.find("geheim123"), std::string::npos) << entry.path();
  }
  // A folder is not a file either.
  EXPECT_THROW(dl->SetStandardDBPathFile(dir_), AutomationError);
}

// Storing the standard path opens nothing, so databaseSet stays false. The reader is given no
// database either, and its query has to open the stored path itself.
TEST_F(DataLayerTest, SetStandardDBPathFileWithExistingFileIsUsedByLaterQueries) {
  const std::string path = MakeCustomers();
  auto dl = NewLayer();
  EXPECT_NO_THROW(dl->SetStandardDBPathFile(path));
  EXPECT_FALSE(State().databaseSet);
  auto reader = NewLayer();
  ASSERT_TRUE(reader->GetRecordset("SELECT * FROM Kunden"));
  EXPECT_EQ(reader->RecordCount(), 3);
}

TEST_F(DataLayerTest, DebugModeShowsErrorListOnDestruction) {
  State().messagesSuppressed = true;  // shown all the same
  auto dl = NewLayer();
  dl->DebugMode(true);
  dl->ErrorStatus("Kaputt");
  // Dropping the last reference destroys the layer, and that is the moment the box appears.
  dl.reset();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "DATALAYER DEBUG MODE = ON");
  EXPECT_EQ(boxes_[0].buttons, 64);
  // Two line breaks follow the heading: one ends it, the other is the break with which each
  // numbered entry begins.
  EXPECT_EQ(boxes_[0].prompt, "Folgende Fehler sind aufgetreten: \r\n\r\n1) Kaputt");
}

// The box needs both conditions. The first layer has debug mode on but an empty list, the second
// has an error but debug mode off.
TEST_F(DataLayerTest, DebugModeWithEmptyErrorListShowsNothing) {
  auto dl = NewLayer();
  dl->DebugMode(true);
  EXPECT_TRUE(dl->DebugMode());
  dl.reset();
  auto quiet = NewLayer();
  quiet->ErrorStatus("x");
  quiet.reset();  // DebugMode off
  EXPECT_TRUE(boxes_.empty());
}

// The flag belongs to the single layer, while the database it closes is shared. Destroying a layer
// without the flag leaves the database open for the others.
TEST_F(DataLayerTest, CloseDBOnExitClosesTheSharedDatabase) {
  UseDb(MakeCustomers());
  auto keep = NewLayer();
  keep.reset();
  EXPECT_NE(State().database, nullptr);
  auto closer = NewLayer();
  closer->bolCloseDBOnExit(true);
  EXPECT_TRUE(closer->bolCloseDBOnExit());
  // A separate reference keeps the object alive after the shared state lets go of it, so the last
  // check can tell a real close from a mere release.
  auto db = State().database;
  closer.reset();
  EXPECT_EQ(State().database, nullptr);
  EXPECT_FALSE(State().databaseSet);
  EXPECT_FALSE(db->IsOpen());
}

// Closing clears the shared database and turns a loaded layer read-only, but its rows stay usable.
// The error cases differ in their effect: without a database there is nothing to close, while
// without a recordset the close has already happened when the error is raised.
TEST_F(DataLayerTest, CloseDBConnection) {
  auto dl = NewLayer();
  EXPECT_THROW(dl->CloseDBConnection(), AutomationError);  // no database open
  UseDb(MakeCustomers());
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden"));
  EXPECT_FALSE(dl->ReadOnly());
  auto db = State().database;
  dl->CloseDBConnection();
  EXPECT_FALSE(db->IsOpen());
  EXPECT_EQ(State().database, nullptr);
  EXPECT_FALSE(State().databaseSet);
  EXPECT_TRUE(dl->ReadOnly());
  EXPECT_EQ(dl->RecordCount(), 3);  // the rows stay in memory
  // Without an offline recordset the database is closed first, then the error is raised.
  UseDb(dir_ + "/kunden.mdb");
  auto fresh = NewLayer();
  EXPECT_THROW(fresh->CloseDBConnection(), AutomationError);
  EXPECT_EQ(State().database, nullptr);
  // ReadOnly has no recordset to ask either.
  try {
    fresh->ReadOnly();
    ADD_FAILURE() << "no error raised";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 91);
  }
}

// Loading, moving, reading and recording an error must not create a log file. The session log test
// further down shows the opposite case, where a save produces exactly one.
TEST_F(DataLayerTest, ReadingOnlyWritesNoSessionFile) {
  UseDb(MakeCustomers());
  auto dl = NewLayer();
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden"));
  dl->MoveLast();
  dl->FieldValue("Name");
  dl->ErrorStatus("an error, but nothing logged");
  dl.reset();
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/logs"));
}

TEST_F(DataLayerTest, LogPathReadsAndWritesTheSetting) {
  auto dl = NewLayer();
  EXPECT_FALSE(dl->LogPath().empty());  // the component's folder by default
  const std::string folder = dir_ + "/logs";
  dl->LogPath(folder);
  // Writing the path reaches two places, the stored setting and the shared state, and both must
  // agree with what the getter returns.
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "LogPath"), folder);
  EXPECT_EQ(dl->LogPath(), folder);
  EXPECT_EQ(State().logFolder, folder);
  // Emptied so that the value found below can only come from the setting read during creation, not
  // from the assignment above.
  State().logFolder.clear();
  auto next = DataLayer::Create();  // creation reads the setting
  EXPECT_EQ(State().logFolder, folder);
}

// The credentials go to the shared state as well as to the engine's own defaults. The call itself
// returns Empty, so success is read from databaseSet.
TEST_F(DataLayerTest, SetDatabaseByPathAndWorkgroupRemembersCredentials) {
  const std::string path = MakeCustomers();
  auto dl = NewLayer();
  EXPECT_TRUE(dl->SetDatabaseByPathAndWorkgroup(path, dir_ + "/wg.mdw", "Otto", "pw").IsEmpty());
  EXPECT_EQ(State().workgroupFile, dir_ + "/wg.mdw");
  EXPECT_EQ(State().workgroupUser, "Otto");
  EXPECT_EQ(State().workgroupPassword, "pw");
  EXPECT_EQ(dao::DBEngine().SystemDB(), dir_ + "/wg.mdw");
  EXPECT_EQ(dao::DBEngine().DefaultUser(), "Otto");
  // An unsecured database opens whatever the credentials.
  EXPECT_TRUE(State().databaseSet) << ErrorList();
}

TEST_F(DataLayerTest, SessionLogNamesTheSharedDatabaseAndClosesOnDestruction) {
  const std::string path = MakeCustomers();
  UseDb(path);
  auto dl = NewLayer();
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden ORDER BY ID"));
  // A changed and saved value is needed here, because reading alone writes no log file.
  dl->SetFieldValue("Ort", Variant("Bonn"));
  ASSERT_TRUE(dl->Save()) << ErrorList();
  dl.reset();
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir_ + "/logs"))
    files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  // The log holds the absolute path, so the expected text is built from the absolute form of the
  // path as well.
  EXPECT_NE(
      content.find("   <DATABASE>" + std::filesystem::absolute(path).string() + "</DATABASE>"),
      std::string::npos)
      << content;
  EXPECT_NE(content.find("</BontaroDataLayerLog>"), std::string::npos);
}

// The note is recorded even though the call succeeds, so a filled error list after this method
// does not mean that it failed. The return value tells.
TEST_F(DataLayerTest, CreateAnewDatabaseAlwaysLeavesTheDeprecationNote) {
  auto dl = NewLayer();
  const std::string path = dir_ + "/neu.mdb";
  EXPECT_TRUE(dl->CreateAnewDatabase(path));
  EXPECT_TRUE(std::filesystem::exists(path));
  const std::string note =
      "Method CreateAnewDatabase is deprecated. Please use the method in the clsTableManager.";
  const std::string list = dl->ErrorStatus();
  // Guards the subtraction below: with a list shorter than the note the unsigned difference would
  // wrap around and substr would throw. Only the end is compared, because the entry's number comes
  // before the note.
  ASSERT_GE(list.size(), note.size());
  EXPECT_EQ(list.substr(list.size() - note.size()), note);
}

}  // namespace
}  // namespace bontaro::testing
