// The removal entry of the session log read back by an XML parser: well-formed for any field
// name, each field's element named by the name or, for a name that cannot be one, carrying it.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "bontaro/runtime/utf8.h"
#include "save_fixture.h"

namespace bontaro::testing {
namespace {

// The session file's Windows-1252 bytes as UTF-8 for the parser.
std::string Utf8FromWindows1252(const std::string& bytes) {
  return Windows1252ToUtf8(bytes, 0xFFFD);
}

using RemovalLogTest = OnBothBackends<SaveFixture>;

TEST_P(RemovalLogTest, RemovalEntryIsWellFormedForAnyFieldName) {
  struct Column {
    std::string name;     // the column's name in the database
    std::string element;  // the element of its deleted-record line
    std::string carried;  // the FieldName attribute; "" for none
    std::string value;
  };
  std::vector<Column> columns = {
      {"ID", "ID", "", "1"},
      {"Größe", "Größe", "", "12"},
      {"First Name", "First_Name", "First Name", "Anna & <Bert>"},
      {"2024", "_2024", "2024", "x"},
      {"a<b", "a_b", "a<b", "y"},
      {"a><evil/><b c=\"1\"", "a__evil___b_c__1_", "a><evil/><b c=\"1\"", "z"},
      {"x:y", "x_y", "x:y", "w"},
      {"Preis €", "Preis__", "Preis €", "5"},
      {"bad\xFF", "bad_", "bad\xEF\xBF\xBD", "v"},  // read back as U+FFFD
  };
  // A server database holds UTF-8 names only: it refuses that last name itself.
  if (GetParam() == Backend::Postgres) columns.pop_back();
  db_->Execute("DROP TABLE people");
  std::string create = "CREATE TABLE odd (";
  std::string insert = "INSERT INTO odd VALUES (";
  for (size_t i = 0; i < columns.size(); ++i) {
    std::string quoted = "\"";
    for (char c : columns[i].name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    create += (i ? ", " : "") + quoted + (i == 0 ? " INTEGER PRIMARY KEY AUTOINCREMENT" : " TEXT");
    insert += (i ? ", '" : "'") + columns[i].value + "'";
  }
  db_->Execute(create + ")");
  db_->Execute(insert + ")");

  auto dl = Load("SELECT * FROM odd");
  ASSERT_EQ(dl->RecordCount(), 1) << dl->ErrorStatus();
  ASSERT_TRUE(dl->RemoveRecord(false)) << dl->ErrorStatus();
  dl.reset();  // closes the session

  const std::string text = Utf8FromWindows1252(LogText());
  pugi::xml_document doc;
  const auto parsed = doc.load_string(text.c_str());
  ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset << "\n" << text;
  const pugi::xml_node action = doc.child("BontaroDataLayerLog").child("LOGDATA").child("ACTION");
  EXPECT_EQ(std::string(action.attribute("TYPE").value()), "DELETE_OFFLINE");
  const pugi::xml_node info = action.child("DeletedRecordInfo");
  std::vector<pugi::xml_node> lines(info.children().begin(), info.children().end());
  ASSERT_EQ(lines.size(), columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    SCOPED_TRACE(columns[i].name);
    EXPECT_EQ(std::string(lines[i].name()), columns[i].element);
    EXPECT_EQ(std::string(lines[i].attribute("FieldName").value()), columns[i].carried);
    EXPECT_EQ(std::string(lines[i].child_value()), columns[i].value);
  }
  EXPECT_FALSE(doc.find_node([](pugi::xml_node n) { return std::string(n.name()) == "evil"; }));
}

// A deletion in the database is in the log before the row goes; one that then fails (the row
// was removed by another program meanwhile) is followed by an entry saying it was not kept.
TEST_P(RemovalLogTest, DeletionInTheDatabaseIsLoggedFirstAndMarkedWhenItFails) {
  auto dl = Load();
  ASSERT_GE(dl->RecordCount(), 2) << dl->ErrorStatus();
  dl->MoveFirst();
  ASSERT_TRUE(dl->RemoveRecord(true)) << dl->ErrorStatus();
  const std::string missingId = CStr(dl->FieldValue("ID"));
  db_->Execute("DELETE FROM people WHERE ID = " + missingId);
  EXPECT_FALSE(dl->RemoveRecord(true));
  dl.reset();

  const std::string text = Utf8FromWindows1252(LogText());
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(text.c_str())) << text;
  std::vector<std::string> types;
  for (pugi::xml_node action : doc.child("BontaroDataLayerLog").child("LOGDATA").children("ACTION"))
    types.push_back(action.attribute("TYPE").value());
  const std::vector<std::string> expected = {"DELETE_inDB", "DELETE_inDB", "ROLLBACK ENTRIES=1"};
  EXPECT_EQ(types, expected) << text;
}

BONTARO_ON_BOTH_BACKENDS(RemovalLogTest);

}  // namespace
}  // namespace bontaro::testing
