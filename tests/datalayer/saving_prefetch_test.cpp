// Save with the rows to update read before the record loop: the same log entries, database
// rows and offline values as reading each row by id (forced here by a harmless trigger on the
// table), with duplicate ids in the offline data, a row gone from the database, the recovery
// rules, and inserts; and when the prefetch is given up.
#include <gtest/gtest.h>

#include <regex>

#include "bontaro/datalayer/saving_prefetch.h"
#include "bontaro/platform/dao/row_writer.h"
#include "bontaro/runtime/text.h"
#include "save_fixture.h"

namespace bontaro::testing {
namespace {

// One ACTION element of a session log, without its time.
struct Entry {
  std::string type, query, field, oldValue, newValue;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.type << " | " << e.field << " | " << e.oldValue << " | " << e.newValue
            << "}";
}

std::vector<Entry> EntriesOf(const std::string& log) {
  static const std::regex action(
      "<ACTION TYPE=\"([^\"]*)\">\\r\\n   <ActionTime>[^<]*</ActionTime>\\r\\n"
      "   <QueryString>([^<]*)</QueryString>\\r\\n   <DeletedRecordInfo>\\r\\n"
      "   </DeletedRecordInfo>\\r\\n   <FieldName>([^<]*)</FieldName>\\r\\n"
      "   <OldValue>([^<]*)</OldValue>\\r\\n   <NewValue>([^<]*)</NewValue>\\r\\n</ACTION>");
  std::vector<Entry> entries;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), action); it != std::sregex_iterator();
       ++it)
    entries.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5]});
  return entries;
}

// What one save left behind.
struct Outcome {
  bool saved = false;
  std::string errors;
  int32_t position = 0;
  std::vector<Entry> entries;
  std::string rows;     // the table's rows, as text
  std::string offline;  // the offline values and marks, as text
};

class SavePrefetchTest : public SaveFixture {
 protected:
  // A table "things" in `db`: an auto-numbered ID, a required text column that refuses "",
  // and columns of several types, with six rows.
  static void MakeThings(dao::Database& db) {
    auto def = db.CreateTableDef("things");
    auto id = def->CreateField("ID", dao::dbLong);
    id->Attributes(dao::dbAutoIncrField);
    def->Fields()->Append(id);
    auto code = def->CreateField("code", dao::dbText, 10);
    code->Required(true);
    code->AllowZeroLength(false);
    def->Fields()->Append(code);
    def->Fields()->Append(def->CreateField("name", dao::dbText, 20));
    def->Fields()->Append(def->CreateField("amount", dao::dbLong));
    def->Fields()->Append(def->CreateField("price", dao::dbDouble));
    def->Fields()->Append(def->CreateField("active", dao::dbBoolean));
    def->Fields()->Append(def->CreateField("born", dao::dbDate));
    def->Fields()->Append(def->CreateField("note", dao::dbMemo));
    db.TableDefs()->Append(def);
    db.Execute(
        "INSERT INTO things (code, name, amount, price, active, born, note) VALUES "
        "('a', 'Anna', 10, 1.5, -1, '2024-01-02 00:00:00', 'first'), "
        "('b', 'Bert', 20, 2.25, 0, '2024-02-03 10:11:12', NULL), "
        "('c', 'Cleo', 30, NULL, -1, NULL, 'third'), "
        "('d', 'Dora', 40, 4.0, 0, '2023-12-31 23:59:59', 'vier'), "
        "('e', 'Emil', 50, 5.5, -1, '2024-06-07 08:09:10', 'fifth'), "
        "('f', 'Fritz', 60, 6.75, 0, NULL, 'sixth')");
    // Ten more rows, so that a save of a few records looks its rows up instead of reading
    // the whole table.
    db.Execute(
        "WITH RECURSIVE n(x) AS (SELECT 7 UNION ALL SELECT x + 1 FROM n WHERE x < 16) "
        "INSERT INTO things (code, name, amount) SELECT 'z', 'row ' || x, x FROM n");
  }

  // A second database with the same table and a trigger that changes nothing: the save reads
  // every row by id there.
  std::shared_ptr<dao::Database> TriggerDb() {
    auto db = dao::DBEngine().CreateDatabase((dir_ / "trigger.mdb").string());
    MakeThings(*db);
    db->Execute("CREATE TRIGGER things_seen AFTER UPDATE ON things BEGIN SELECT 1; END");
    return db;
  }

  static std::string Dump(dao::Database& db, const std::string& sql) {
    auto rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
    std::string text;
    while (!rs->IsEOF()) {
      for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
        const Variant v = rs->Fields(i)->Value();
        text += (v.IsNull() ? std::string("<null>") : CStr(v)) + "|";
      }
      text += "\n";
      rs->MoveNext();
    }
    rs->Close();
    return text;
  }

  // Loads `sql` from `db`, applies `change`, saves and collects what the save left behind;
  // the session log is removed afterwards, so each run reads only its own.
  Outcome Run(const std::shared_ptr<dao::Database>& db,
              const std::function<void(DataLayer&)>& change,
              const std::string& sql = "SELECT * FROM things ORDER BY ID") {
    Outcome out;
    {
      auto dl = DataLayer::Create();
      dl->SetDatabase(db);
      dl->GetRecordset(sql);
      change(*dl);
      out.saved = dl->Save();
      out.errors = dl->ErrorStatus();
      out.position = dl->ActualPosition();
      auto rs = dl->GetOfflineRecordset();
      for (int32_t i = 1; i <= rs->RecordCount(); ++i) {
        auto record = rs->Records(i);
        out.offline += record->HasChanged() ? "*" : " ";
        for (int32_t j = 1; j <= record->FieldCount(); ++j) {
          auto field = record->Fields(j);
          out.offline += CStr(field->Value()) + (field->HasChanged() ? "*|" : "|");
        }
        out.offline += "\n";
      }
    }
    out.entries = EntriesOf(LogText());
    for (const auto& file : fs::directory_iterator(LogDir())) fs::remove(file.path());
    out.rows = Dump(*db, "SELECT * FROM things ORDER BY ID");
    AppendError("");
    return out;
  }

  // Runs `change` on the plain table and on the one with the trigger; both must end alike.
  Outcome RunBothWays(const std::function<void(DataLayer&)>& change) {
    MakeThings(*db_);
    auto other = TriggerDb();
    const Outcome prefetched = Run(db_, change);
    const Outcome perRow = Run(other, change);
    other->Close();
    EXPECT_EQ(prefetched.saved, perRow.saved);
    EXPECT_EQ(prefetched.errors, perRow.errors);
    EXPECT_EQ(prefetched.position, perRow.position);
    EXPECT_EQ(prefetched.entries, perRow.entries);
    EXPECT_EQ(prefetched.rows, perRow.rows);
    EXPECT_EQ(prefetched.offline, perRow.offline);
    return prefetched;
  }

  static void Set(DataLayer& dl, int32_t pos, const std::string& field, const Variant& value) {
    dl.MoveSpecific(pos);
    dl.SetFieldValue(field, value);
  }
};

TEST_F(SavePrefetchTest, LogsAndWritesAsReadingEachRowByItsId) {
  const Outcome out = RunBothWays([](DataLayer& dl) {
    Set(dl, 1, "name", Variant("Änne & <x>"));
    Set(dl, 1, "amount", Variant(int32_t{11}));
    Set(dl, 2, "amount", Variant("12abc"));  // conversion error: the leading number
    Set(dl, 3, "code", Variant(""));         // zero length refused: "N/A"
    Set(dl, 4, "price", Variant(2.5));
    Set(dl, 4, "active", Variant(true));
    Set(dl, 4, "born", Variant::FromDate(DateSerial(2025, 3, 4) + TimeSerial(5, 6, 7)));
    Set(dl, 5, "note", Variant::Null());
    Set(dl, 6, "name", Variant::Null());
    dl.AddNew();
    dl.SetFieldValue("code", Variant("g"));
    dl.SetFieldValue("amount", Variant("70"));
    dl.MoveSpecific(2);
  });
  ASSERT_TRUE(out.saved) << out.errors;
  EXPECT_EQ(out.position, 2);
  ASSERT_EQ(out.entries.size(), 13u);
  const std::string q = "SELECT * FROM things ORDER BY ID";
  // The file is Windows-1252: "Ä" is one byte there.
  EXPECT_EQ(out.entries[0], (Entry{"UPDATE ID=1", q, "name", "Anna", "\xC4nne &amp; &lt;x&gt;"}));
  EXPECT_EQ(out.entries[2], (Entry{"UPDATE ID=2", q, "amount", "20", "12abc"}));
  EXPECT_EQ(out.entries[3], (Entry{"UPDATE ID=3", q, "code", "c", ""}));
  EXPECT_EQ(out.entries[7], (Entry{"UPDATE ID=5", q, "note", "fifth", ""}));
  EXPECT_EQ(out.entries[9].type, "NEWRECORD ID=17");
  EXPECT_EQ(out.entries[10], (Entry{"UPDATE ID=17", q, "ID", "17", "17"}));
  EXPECT_EQ(out.entries[12], (Entry{"UPDATE ID=17", q, "amount", "70", "70"}));
  EXPECT_NE(out.rows.find("2|b|Bert|12|"), std::string::npos) << out.rows;
  EXPECT_NE(out.rows.find("3|N/A|Cleo|"), std::string::npos) << out.rows;
  EXPECT_NE(out.rows.find("6|f|<null>|60|"), std::string::npos) << out.rows;
}

TEST_F(SavePrefetchTest, SecondRecordWithTheSameIdSeesTheFirstOnesValue) {
  const Outcome out = RunBothWays([](DataLayer& dl) {
    // Record 3 names the row of record 1 (its id changed without a mark).
    dl.GetOfflineRecordset()->Records(3)->Fields(1)->varValue(Variant(int32_t{1}));
    Set(dl, 1, "name", Variant("Anja"));
    Set(dl, 2, "name", Variant("Berta"));
    Set(dl, 3, "name", Variant("Antje"));
    Set(dl, 3, "amount", Variant(int32_t{13}));
  });
  ASSERT_TRUE(out.saved) << out.errors;
  const std::string q = "SELECT * FROM things ORDER BY ID";
  const std::vector<Entry> expected = {{"UPDATE ID=1", q, "name", "Anna", "Anja"},
                                       {"UPDATE ID=2", q, "name", "Bert", "Berta"},
                                       {"UPDATE ID=1", q, "name", "Anja", "Antje"},
                                       {"UPDATE ID=1", q, "amount", "10", "13"}};
  EXPECT_EQ(out.entries, expected);
  EXPECT_NE(out.rows.find("1|a|Antje|13|"), std::string::npos) << out.rows;
  EXPECT_NE(out.rows.find("3|c|Cleo|30|"), std::string::npos) << out.rows;
}

TEST_F(SavePrefetchTest, RowGoneFromTheDatabaseFailsWithNoCurrentRecord) {
  struct Case {
    const char* name;
    std::function<void(DataLayer&)> change;
  };
  const Case cases[] = {
      {"deleted by another client",
       [](DataLayer& dl) {
         Set(dl, 1, "name", Variant("Anja"));
         Set(dl, 3, "name", Variant("Clara"));
         Set(dl, 5, "name", Variant("Emma"));
         State().database->Execute("DELETE FROM things WHERE ID = 3");
       }},
      {"id of no row",
       [](DataLayer& dl) {
         Set(dl, 1, "name", Variant("Anja"));
         dl.GetOfflineRecordset()->Records(3)->Fields(1)->varValue(Variant(int32_t{77}));
         Set(dl, 3, "name", Variant("Clara"));
         Set(dl, 5, "name", Variant("Emma"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const Outcome out = RunBothWays(c.change);
    EXPECT_FALSE(out.saved);
    EXPECT_NE(out.errors.find("No current record."), std::string::npos) << out.errors;
    EXPECT_EQ(out.position, 3);
    // The record before the failure is written; the failing one and the rest keep their marks.
    EXPECT_EQ(out.entries, (std::vector<Entry>{{"UPDATE ID=1", "SELECT * FROM things ORDER BY ID",
                                                "name", "Anna", "Anja"}}));
    EXPECT_NE(out.rows.find("1|a|Anja|"), std::string::npos) << out.rows;
    EXPECT_NE(out.rows.find("5|e|Emil|"), std::string::npos) << out.rows;
    std::vector<std::string> lines;
    std::stringstream offline(out.offline);
    for (std::string line; std::getline(offline, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0].front(), ' ') << lines[0];
    EXPECT_EQ(lines[2].front(), '*') << lines[2];
    EXPECT_NE(lines[2].find("|c|Clara*|"), std::string::npos) << lines[2];
    EXPECT_NE(lines[4].find("|e|Emma*|"), std::string::npos) << lines[4];
  }
}

TEST_F(SavePrefetchTest, RequiredValueInALaterColumnIsFilledOnThePrefetchedPath) {
  // Null in the required "code" makes the UPDATE fail; the default is filled and the row
  // written, on both ways alike.
  const Outcome out = RunBothWays([](DataLayer& dl) {
    Set(dl, 2, "code", Variant::Null());
    Set(dl, 2, "name", Variant("Berta"));
    Set(dl, 4, "code", Variant("dd"));
  });
  ASSERT_TRUE(out.saved) << out.errors;
  EXPECT_NE(out.rows.find("2|N/A|Berta|"), std::string::npos) << out.rows;
  EXPECT_NE(out.rows.find("4|dd|Dora|"), std::string::npos) << out.rows;
}

TEST_F(SavePrefetchTest, InsertLogsTheStoredValuesAndKeepsDefaults) {
  SetRegionalSettings(RegionalSettings::Preset("en-US"));
  db_->Execute(
      "CREATE TABLE items (ID INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT(20), qty LONG "
      "DEFAULT 7, price DOUBLE, made DATETIME DEFAULT '2020-05-06 07:08:09', flag BOOLEAN)");
  struct Case {
    const char* name;
    const char* trigger;   // run on the table first; "" for none
    const char* newLabel;  // label the database holds after the insert
  };
  const Case cases[] = {
      {"plain", "", "box"},
      // The row is read back after the triggers, so the log shows what they stored.
      {"trigger changes the row",
       "CREATE TRIGGER items_upper AFTER INSERT ON items BEGIN UPDATE items SET label = "
       "upper(label) WHERE ID = NEW.ID; END",
       "BOX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db_->Execute("DELETE FROM items");
    db_->Execute("DROP TRIGGER IF EXISTS items_upper");
    if (*c.trigger) db_->Execute(c.trigger);
    auto dl = Load("SELECT * FROM items WHERE ID = 0");
    dl->AddNew();
    dl->SetFieldValue("label", Variant("box"));
    dl->SetFieldValue("price", Variant("2.5"));  // text, stored as a number
    dl->SetFieldValue("flag", Variant(int32_t{1}));
    ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
    const std::string id = CStr(dl->FieldValue("id"));
    dl.reset();
    const std::vector<Entry> entries = EntriesOf(LogText());
    for (const auto& file : fs::directory_iterator(LogDir())) fs::remove(file.path());
    const std::string q = "SELECT * FROM items WHERE ID = 0";
    const std::vector<Entry> expected = {{"NEWRECORD ID=" + id, q, "", "", ""},
                                         {"UPDATE ID=" + id, q, "ID", id, id},
                                         {"UPDATE ID=" + id, q, "label", c.newLabel, "box"},
                                         {"UPDATE ID=" + id, q, "price", "2.5", "2.5"},
                                         {"UPDATE ID=" + id, q, "flag", "True", "1"}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(Text("SELECT qty FROM items WHERE ID = " + id), "7");
    EXPECT_EQ(Text("SELECT typeof(price) FROM items WHERE ID = " + id), "real");
    EXPECT_EQ(Text("SELECT CAST(made AS TEXT) FROM items WHERE ID = " + id), "2020-05-06 07:08:09");
  }
  SetRegionalSettings(RegionalSettings::Preset("ISO"));
}

TEST_F(SavePrefetchTest, InsertLogsWhatTheColumnStoresWhereTheEngineChangesTheValueWritten) {
  // A value is logged as written only where the column stores it unchanged; where SQLite's
  // affinity converts it, or the column has no declared type, the log shows the stored value.
  db_->Execute(
      "CREATE TABLE kinds (ID INTEGER PRIMARY KEY AUTOINCREMENT, memo MEMO, loose, label "
      "TEXT(20), qty LONG, wide INTEGER)");
  struct Case {
    const char* field;
    Variant value;
    const char* logged;  // the old value of the insert's entry: what the row holds
    const char* given;   // its new value: the value set offline
  };
  const Case cases[] = {
      {"memo", Variant("0012"), "12", "0012"},  // NUMERIC affinity: stored as the integer 12
      {"loose", Variant(true), "-1", "True"},   // no declared type: stored as -1
      {"label", Variant("0012"), "0012", "0012"}, {"qty", Variant("0012"), "12", "0012"},
      {"wide", Variant(int32_t{-5}), "-5", "-5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    auto dl = Load("SELECT * FROM kinds WHERE ID = 0");
    dl->AddNew();
    dl->SetFieldValue(c.field, c.value);
    ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
    const std::string id = CStr(dl->FieldValue("id"));
    dl.reset();
    const std::vector<Entry> entries = EntriesOf(LogText());
    for (const auto& file : fs::directory_iterator(LogDir())) fs::remove(file.path());
    const std::string q = "SELECT * FROM kinds WHERE ID = 0";
    const std::vector<Entry> expected = {{"NEWRECORD ID=" + id, q, "", "", ""},
                                         {"UPDATE ID=" + id, q, "ID", id, id},
                                         {"UPDATE ID=" + id, q, c.field, c.logged, c.given}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(Text(std::string("SELECT CAST(") + c.field + " AS TEXT) FROM kinds WHERE ID = " + id),
              c.logged);
  }
}

TEST_F(SavePrefetchTest, InsertedRowWrittenAgainLogsItsValueFromRightAfterTheInsert) {
  // Without AUTOINCREMENT the new row takes the next free id, 4, which a later record (its id
  // changed without a mark) names too: the insert's log must show the row before that update.
  auto change = [](DataLayer& dl) {
    dl.AddNew();
    dl.SetFieldValue("label", Variant("a"));
    dl.SetFieldValue("qty", Variant("5"));
    dl.GetOfflineRecordset()->Records(3)->Fields(1)->varValue(Variant(int32_t{4}));
    Set(dl, 3, "label", Variant("zz"));
    Set(dl, 1, "qty", Variant(int32_t{11}));
    bool asc = true, desc = false;
    dl.SortRecordset("label", asc, desc);  // the new record first
  };
  const char* table =
      "CREATE TABLE reuse (ID INTEGER PRIMARY KEY, label TEXT(20), qty LONG); INSERT INTO reuse "
      "(ID, label, qty) VALUES (1, 'x', 1), (2, 'y', 2), (3, 'z', 3)";
  db_->ExecuteScript(table);
  auto other = dao::DBEngine().CreateDatabase((dir_ / "trigger.mdb").string());
  other->ExecuteScript(table);
  other->Execute("CREATE TRIGGER reuse_seen AFTER UPDATE ON reuse BEGIN SELECT 1; END");
  auto run = [&](const std::shared_ptr<dao::Database>& db) {
    Outcome out;
    {
      auto dl = DataLayer::Create();
      dl->SetDatabase(db);
      dl->GetRecordset("SELECT * FROM reuse");
      change(*dl);
      out.saved = dl->Save();
      out.errors = dl->ErrorStatus();
    }
    out.entries = EntriesOf(LogText());
    for (const auto& file : fs::directory_iterator(LogDir())) fs::remove(file.path());
    out.rows = Dump(*db, "SELECT * FROM reuse ORDER BY ID");
    AppendError("");
    return out;
  };
  const Outcome deferred = run(db_);
  const Outcome perRow = run(other);
  other->Close();
  ASSERT_TRUE(deferred.saved) << deferred.errors;
  EXPECT_EQ(deferred.entries, perRow.entries);
  EXPECT_EQ(deferred.rows, perRow.rows);
  const std::string q = "SELECT * FROM reuse";
  const std::vector<Entry> expected = {
      {"NEWRECORD ID=4", q, "", "", ""},     {"UPDATE ID=4", q, "ID", "4", "4"},
      {"UPDATE ID=4", q, "label", "a", "a"}, {"UPDATE ID=4", q, "qty", "5", "5"},
      {"UPDATE ID=1", q, "qty", "1", "11"},  {"UPDATE ID=4", q, "label", "a", "zz"}};
  EXPECT_EQ(deferred.entries, expected);
  EXPECT_EQ(deferred.rows, "1|x|11|\n2|y|2|\n3|z|3|\n4|zz|5|\n");
}

// When the prefetch is given up, and when not: SavePrefetch::Load on the temporary query's
// columns, for the shapes a per-row read could differ from.
TEST_F(SavePrefetchTest, PrefetchIsGivenUpWhereItCouldDifferFromAPerRowRead) {
  struct Case {
    const char* name;
    const char* setup;  // SQL run first
    const char* view;   // the query the rows come from
    bool trusted;
  };
  const Case cases[] = {
      {"plain table", "", "SELECT * FROM people", true},
      {"columns in another order", "", "SELECT amount, name, ID FROM people", true},
      {"trigger", "CREATE TRIGGER t1 AFTER UPDATE ON people BEGIN SELECT 1; END",
       "SELECT * FROM people", false},
      {"temporary trigger",
       "CREATE TEMP TRIGGER t2 AFTER INSERT ON main.people BEGIN SELECT 1; END",
       "SELECT * FROM people", false},
      {"replace on conflict",
       "CREATE TABLE rep (ID INTEGER PRIMARY KEY, name TEXT UNIQUE ON CONFLICT REPLACE); "
       "INSERT INTO rep VALUES (1, 'x'), (2, 'y')",
       "SELECT * FROM rep", false},
      {"enforced foreign key",
       "CREATE TABLE child (ID INTEGER PRIMARY KEY, p LONG REFERENCES people(ID) ON UPDATE "
       "CASCADE); PRAGMA foreign_keys = ON",
       "SELECT * FROM people", false},
      {"foreign key not enforced",
       "CREATE TABLE child (ID INTEGER PRIMARY KEY, p LONG REFERENCES people(ID) ON UPDATE "
       "CASCADE)",
       "SELECT * FROM people", true},
      {"no ID column",
       "CREATE TABLE noid (k INTEGER PRIMARY KEY, v TEXT); INSERT INTO noid "
       "VALUES (1, 'a')",
       "SELECT * FROM noid", false},
      {"ID not unique",
       "CREATE TABLE dup (k INTEGER PRIMARY KEY, ID LONG, v TEXT); INSERT INTO dup VALUES "
       "(1, 1, 'a'), (2, 1, 'b'), (3, 2, 'c')",
       "SELECT * FROM dup", false},
      {"ID no whole number",
       "CREATE TABLE real_id (k INTEGER PRIMARY KEY, ID DOUBLE, v TEXT); INSERT INTO real_id "
       "VALUES (1, 1.0, 'a'), (2, 2.0, 'b')",
       "SELECT * FROM real_id", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (*c.setup) db_->ExecuteScript(c.setup);
    db_->CreateQueryDef("prefetch_view", c.view);
    for (bool scan : {false, true}) {
      SCOPED_TRACE(scan ? "scan" : "lookup");
      auto rs = db_->OpenRecordset("SELECT * FROM prefetch_view WHERE 1 = 0", dao::dbOpenDynaset);
      ASSERT_TRUE(rs->Updatable());
      dao::RowWriter writer(*rs);
      rs->Close();
      SavePrefetch prefetch;
      const std::vector<uint8_t> wanted(static_cast<size_t>(writer.ColumnCount()), 1);
      EXPECT_EQ(prefetch.Load(writer, "prefetch_view", {1, 2}, wanted, scan), c.trusted);
      if (c.trusted) {
        const Variant* row = prefetch.Find(2);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(CStr(row[writer.IndexOf("name")]), "Bert");
        // A lookup reads only the ids asked for; a scan keeps every row.
        EXPECT_EQ(prefetch.Find(3) == nullptr, !scan);
        prefetch.Forget(2);
        EXPECT_EQ(prefetch.Find(2), nullptr);
      } else {
        EXPECT_EQ(prefetch.Find(1), nullptr);
      }
    }
  }
}

TEST_F(SavePrefetchTest, ColumnLeftOutIsReadWithTheWholeRow) {
  auto rs = db_->OpenRecordset("SELECT * FROM people WHERE 1 = 0", dao::dbOpenDynaset);
  dao::RowWriter writer(*rs);
  rs->Close();
  db_->CreateQueryDef("all_people", "SELECT * FROM people");
  std::vector<uint8_t> wanted(static_cast<size_t>(writer.ColumnCount()), 0);
  wanted[static_cast<size_t>(writer.IndexOf("amount"))] = 1;
  SavePrefetch prefetch;
  ASSERT_TRUE(prefetch.Load(writer, "all_people", {1, 3}, wanted, false));
  const Variant* row = prefetch.Find(3);
  ASSERT_NE(row, nullptr);
  const int32_t name = writer.IndexOf("name");
  EXPECT_TRUE(row[name].IsEmpty());
  EXPECT_EQ(CStr(prefetch.Value(3, row, writer.IndexOf("amount"))), "30");
  EXPECT_EQ(CStr(prefetch.Value(3, row, name)), "Cleo");
}

}  // namespace
}  // namespace bontaro::testing
