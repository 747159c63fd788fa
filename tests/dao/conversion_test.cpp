// Values assigned to fields are converted by the column's type; what cannot be stored is
// refused with the engine's error numbers and nothing reaches the table.
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// Gives each test a fresh, empty table Kunden with one column for each rule under test: an
// automatic ID, a required short text, a text that may be empty, and one column for each further
// type. The database stays open in db_ so that tests can open recordsets on it.
class ConversionTest : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    db_ = NewDb();
    auto td = db_->CreateTableDef("Kunden");
    auto id = td->CreateField("ID", dbLong);
    id->Attributes(dbAutoIncrField);
    td->Fields()->Append(id);
    // Name holds at most five characters and must have a value. AllowZeroLength is not set, and
    // the cases below expect an empty string to be refused.
    auto name = td->CreateField("Name", dbText, 5);
    name->Required(true);
    td->Fields()->Append(name);
    auto note = td->CreateField("Notiz", dbText, 50);
    note->AllowZeroLength(true);
    td->Fields()->Append(note);
    // Only the first entry spells out its pair type, from which the list's element type is
    // deduced; the others are converted to it.
    for (auto [n, t] : {std::pair{"Zahl", dbLong},
                        {"Klein", dbByte},
                        {"Datum", dbDate},
                        {"Ja", dbBoolean},
                        {"Betrag", dbCurrency},
                        {"G", dbGUID}})
      td->Fields()->Append(td->CreateField(n, t));
    db_->TableDefs()->Append(td);
  }
  std::shared_ptr<Database> db_;
};

// Each case gets its own new record, which is cancelled afterwards. A value left by one case
// cannot affect the next, and the table must still be empty at the end.
TEST_F(ConversionTest, AssignmentConvertsOrRefuses) {
  struct Case {
    const char* column;
    Variant value;
    int32_t error;    // 0 = accepted
    int32_t varType;  // of the stored value when accepted
  };
  // Limits are tried from both sides. A byte column takes 0 to 255, so 256 and -1 fail, and 5e12
  // is too large for a 32-bit Long. 2.5 is accepted and becomes 2. The text limit counts
  // characters, so five umlauts fit although UTF-8 needs ten bytes for them.
  const Case cases[] = {
      {"Zahl", Variant("42"), 0, vbLong},
      {"Zahl", Variant(2.5), 0, vbLong},  // rounds half to even
      {"Zahl", Variant("12abc"), kErrConversion, 0},
      {"Zahl", Variant(5e12), kErrConversion, 0},
      {"Zahl", Variant(true), 0, vbLong},
      {"Klein", Variant(256), kErrConversion, 0},
      {"Klein", Variant(-1), kErrConversion, 0},
      {"Datum", Variant("2024-02-29 13:45:00"), 0, vbDate},
      {"Datum", Variant("kein Datum"), kErrConversion, 0},
      {"Datum", Variant(45000), 0, vbDate},
      {"Ja", Variant("True"), 0, vbBoolean},
      {"Ja", Variant(0), 0, vbBoolean},
      {"Ja", Variant("vielleicht"), kErrConversion, 0},
      {"Betrag", Variant("1.25"), 0, vbCurrency},
      {"G", Variant("nope"), kErrConversion, 0},
      {"Name", Variant("abcde"), 0, vbString},
      {"Name", Variant("abcdef"), kErrFieldTooSmall, 0},
      {"Name", Variant("äöüßé"), 0, vbString},  // five characters, ten bytes
      {"Name", Variant::Null(), kErrRequired, 0},
      {"Name", Variant(""), kErrZeroLength, 0},
      {"Notiz", Variant(""), 0, vbString},
      {"Notiz", Variant(12.5), 0, vbString},
      {"Notiz", Variant(Variant::Bytes{1}), kErrConversion, 0},
      {"ID", Variant(7), kErrFieldCannotBeUpdated, 0},
  };
  auto rs = db_->OpenRecordset("SELECT * FROM Kunden");
  for (const auto& c : cases) {
    // The distance from the start of the array gives the case number, which tells apart cases that
    // use the same column.
    SCOPED_TRACE(std::string(c.column) + " <- case " + std::to_string(&c - cases));
    rs->AddNew();
    std::string text;
    EXPECT_EQ(ErrorOf([&] { rs->Fields(c.column)->Value(c.value); }, &text), c.error) << text;
    if (c.error == 0) {
      EXPECT_EQ(rs->Fields(c.column)->Value().VarType(), c.varType);
    }
    rs->CancelUpdate();
  }
  EXPECT_EQ(db_->TableDefs()->Item("Kunden")->RecordCount(), 0);
}

TEST_F(ConversionTest, ErrorTextsQuoteTableAndField) {
  auto rs = db_->OpenRecordset("SELECT * FROM Kunden");
  // One new record serves all the refused assignments. None of them stores a value, so Name is
  // still unassigned when Update is called below.
  rs->AddNew();
  std::string text;
  // ErrorOf fills the text only when an error is raised. If an assignment were accepted, the
  // previous message would remain and the next comparison would fail, since neighbouring texts
  // differ.
  ErrorOf([&] { rs->Fields("Name")->Value(Variant::Null()); }, &text);
  EXPECT_EQ(text,
            "The field 'Kunden.Name' cannot contain a Null value because the Required property "
            "for this field is set to True. Enter a value in this field.");
  ErrorOf([&] { rs->Fields("Name")->Value(Variant("")); }, &text);
  EXPECT_EQ(text, "Field 'Kunden.Name' cannot be a zero-length string.");
  ErrorOf([&] { rs->Fields("Name")->Value(Variant("zu lang")); }, &text);
  EXPECT_EQ(text,
            "The field is too small to accept the amount of data you attempted to add. Try "
            "inserting or pasting less data.");
  ErrorOf([&] { rs->Fields("Zahl")->Value(Variant("x")); }, &text);
  EXPECT_EQ(text, "Data type conversion error.");
  ErrorOf([&] { rs->Fields("ID")->Value(Variant(1)); }, &text);
  EXPECT_EQ(text, "Field cannot be updated.");
  // A required column never assigned is refused at Update with the same text.
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }, &text), kErrRequired);
  EXPECT_EQ(text,
            "The field 'Kunden.Name' cannot contain a Null value because the Required property "
            "for this field is set to True. Enter a value in this field.");
  EXPECT_EQ(rs->EditMode(), dbEditAdd) << "a failed Update keeps the buffer";
  // Works without another AddNew because the failed Update left the new record in the buffer. The
  // second Update then stores it as the only row.
  rs->Fields("Name")->Value(Variant("Mia"));
  rs->Update();
  EXPECT_EQ(db_->TableDefs()->Item("Kunden")->RecordCount(), 1);
}

TEST_F(ConversionTest, AssigningOutsideEditIsRefused) {
  db_->Execute("INSERT INTO Kunden (Name) VALUES ('Ute')");
  // The recordset has a current record, but neither Edit nor AddNew has been called, so there is
  // no buffer to assign to or to save.
  auto rs = db_->OpenRecordset("Kunden");
  EXPECT_EQ(ErrorOf([&] { rs->Fields("Name")->Value(Variant("Eva")); }), kErrNoUpdateMode);
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), kErrNoUpdateMode);
  EXPECT_EQ(ErrorOf([&] { rs->Fields("Nope"); }), kErrItemNotFound);
  // The table has nine columns, so 99 is out of range. A bad index gives the same error number as
  // an unknown name.
  EXPECT_EQ(ErrorOf([&] { rs->Fields(99); }), kErrItemNotFound);
}

}  // namespace
}  // namespace bontaro::dao::testing
