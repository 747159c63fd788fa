// Every type code through CreateTableDef / CreateField / Append and back, and values of each
// type written through a recordset and read back with their Variant types.
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

using TypeRoundTripTest = DaoTest;

// One column to create and what must come back: type and size go into CreateField, wantSize is the
// size read afterwards, and declared is the type name found in the table's definition. A size of 0
// asks for the type's own size, as with dbText, where 0 becomes 255 and TEXT(255).
struct TypeCase {
  int32_t type;
  int32_t size;
  int32_t wantSize;
  const char* declared;
};

// The order counts: entry i becomes column "f" + i at position i + 1, after ID. The tests take the
// number of columns from the array, so an entry can be added here without changing them. Text
// appears twice, with a given size and without one.
constexpr TypeCase kTypes[] = {
    {dbBoolean, 0, 1, "BOOLEAN"},     {dbByte, 0, 1, "BYTE"},
    {dbInteger, 0, 2, "SHORT"},       {dbLong, 0, 4, "LONG"},
    {dbCurrency, 0, 8, "CURRENCY"},   {dbSingle, 0, 4, "SINGLE"},
    {dbDouble, 0, 8, "DOUBLE"},       {dbDate, 0, 8, "DATETIME"},
    {dbBinary, 16, 16, "BINARY(16)"}, {dbText, 40, 40, "TEXT(40)"},
    {dbText, 0, 255, "TEXT(255)"},    {dbLongBinary, 0, 0, "LONGBINARY"},
    {dbMemo, 0, 0, "LONGTEXT"},       {dbGUID, 0, 16, "GUID"},
    {dbBigInt, 0, 8, "BIGINT"},
};

TEST_F(TypeRoundTripTest, EveryTypeCodeSurvivesTheTableDefinition) {
  auto db = NewDb();
  auto td = db->CreateTableDef("Alle");
  // ID goes in first, which shifts the fields made from kTypes by one position.
  auto id = td->CreateField("ID", dbLong);
  id->Attributes(dbAutoIncrField);
  td->Fields()->Append(id);
  int n = 0;
  for (const auto& c : kTypes)
    td->Fields()->Append(td->CreateField("f" + std::to_string(n++), c.type, c.size));
  db->TableDefs()->Append(td);
  // Closing and opening again makes the checks read what the file holds, not the objects that were
  // just built.
  db->Close();

  auto again = DBEngine().OpenDatabase(Path("test.mdb"));
  auto stored = again->TableDefs()->Item("alle");  // letter case ignored
  EXPECT_EQ(stored->Name(), "Alle");
  // One more than the table of types, for ID.
  ASSERT_EQ(stored->Fields()->Count(), static_cast<int32_t>(std::size(kTypes)) + 1);
  auto key = stored->Fields()->Item("ID");
  EXPECT_EQ(key->Type(), dbLong);
  EXPECT_EQ(key->Attributes() & dbAutoIncrField, dbAutoIncrField);
  // No index was created above; the auto-number attribute alone gives the table its primary key,
  // under this name.
  EXPECT_EQ(stored->Indexes()->Item("PrimaryKey")->Primary(), true);
  n = 0;
  for (const auto& c : kTypes) {
    SCOPED_TRACE(c.declared);
    // Looked up by position and then compared by name, so a changed column order would show as
    // well.
    auto f = stored->Fields()->Item(n + 1);
    EXPECT_EQ(f->Name(), "f" + std::to_string(n));
    EXPECT_EQ(f->Type(), c.type);
    EXPECT_EQ(f->Size(), c.wantSize);
    EXPECT_EQ(f->OrdinalPosition(), n + 1);
    EXPECT_EQ(f->Attributes() & dbAutoIncrField, 0);
    ++n;
  }
  // The declared types are the documented ones, visible to other programs.
  auto rs = again->OpenRecordset(
      "SELECT name, type FROM pragma_table_info('Alle') WHERE name <> 'ID'", dbOpenSnapshot);
  for (const auto& c : kTypes) {
    SCOPED_TRACE(c.declared);
    // ASSERT stops the test if columns are missing, instead of reading past the last row.
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(1)->Value().AsString(), c.declared);
    rs->MoveNext();
  }
}

// Texts that look like numbers stay texts in text and memo columns made by the engine.
TEST_F(TypeRoundTripTest, NumberLikeTextsKeepTheirDigits) {
  auto db = NewDb();
  auto td = db->CreateTableDef("Notizen");
  auto id = td->CreateField("ID", dbLong);
  id->Attributes(dbAutoIncrField);
  td->Fields()->Append(id);
  // Both column kinds must be declared so that SQLite gives them text affinity. With numeric
  // affinity "007" would be stored as 7 and "1.50" as 1.5.
  td->Fields()->Append(td->CreateField("kurz", dbText, 20));
  td->Fields()->Append(td->CreateField("lang", dbMemo));
  db->TableDefs()->Append(td);
  auto rs = db->OpenRecordset("Notizen");
  rs->AddNew();
  rs->Collect("kurz", Variant("007"));
  rs->Collect("lang", Variant("1.50"));
  rs->Update();
  rs->Close();
  // A new recordset, so the values come from the table and not from the row that was just written.
  rs = db->OpenRecordset("SELECT kurz, lang FROM Notizen");
  EXPECT_EQ(rs->Fields(0)->Value().AsString(), "007");
  EXPECT_EQ(rs->Fields(1)->Value().AsString(), "1.50");
  EXPECT_EQ(rs->Fields(1)->Type(), dbMemo);
}

TEST_F(TypeRoundTripTest, ValuesReadBackWithTheirTypes) {
  auto db = NewDb();
  // The columns are declared by SQL here, not by CreateTableDef, so the type names themselves must
  // lead to the right Variant types.
  db->Execute(
      "CREATE TABLE v (ID INTEGER PRIMARY KEY AUTOINCREMENT, b BOOLEAN, y BYTE, i SHORT, l LONG, "
      "c CURRENCY, s SINGLE, d DOUBLE, t DATETIME, x BINARY(4), tx TEXT(20), lb LONGBINARY, "
      "m MEMO, g GUID, bi BIGINT)");
  auto rs = db->OpenRecordset("v");
  ASSERT_TRUE(rs->Updatable());
  rs->AddNew();
  rs->Collect("b", Variant(true));
  // These numbers need the width of their type: 200 is above a signed byte, -300 needs two bytes
  // and 70000 does not fit into 16 bits.
  rs->Collect("y", Variant(200));
  rs->Collect("i", Variant(-300));
  rs->Collect("l", Variant(70000));
  rs->Collect("c", Variant(12.3456));
  // 1.5 and 2.25 are exact in binary, so neither Single nor Double rounds them.
  rs->Collect("s", Variant(1.5));
  rs->Collect("d", Variant(2.25));
  rs->Collect("t", Variant::FromDate(45000.5));
  // Three bytes in a BINARY(4) column; the check below expects three back, so the value is not
  // padded to the declared size.
  rs->Collect("x", Variant(Variant::Bytes{1, 2, 3}));
  rs->Collect("tx", Variant("Grüße"));
  rs->Collect("lb", Variant(Variant::Bytes{0, 255}));
  // Far above the 255 characters of a text column, to show that a memo has no such limit.
  rs->Collect("m", Variant(std::string(5000, 'm')));
  rs->Collect("g", Variant("{12345678-abcd-ef01-2345-6789abcdef01}"));
  // The cast comes before the shift, because shifting a 32-bit int by 40 is undefined.
  rs->Collect("bi", Variant(static_cast<long long>(1) << 40));
  rs->Update();
  rs->Close();

  rs = db->OpenRecordset("SELECT * FROM v");
  struct Want {
    const char* column;
    int32_t varType;
  } wants[] = {{"ID", vbLong},  {"b", vbBoolean},   {"y", vbByte},     {"i", vbInteger},
               {"l", vbLong},   {"c", vbCurrency},  {"s", vbSingle},   {"d", vbDouble},
               {"t", vbDate},   {"x", vbByteArray}, {"tx", vbString},  {"lb", vbByteArray},
               {"m", vbString}, {"g", vbString},    {"bi", vbLongLong}};
  // The types are checked apart from the values, since a reader such as AsLong says nothing about
  // which type the Variant had.
  for (const auto& w : wants) {
    SCOPED_TRACE(w.column);
    EXPECT_EQ(rs->Collect(w.column).VarType(), w.varType);
  }
  EXPECT_EQ(rs->Collect("ID").AsLong(), 1);
  EXPECT_TRUE(rs->Collect("b").AsBoolean());
  EXPECT_EQ(rs->Collect("y").AsByte(), 200);
  EXPECT_EQ(rs->Collect("i").AsInteger(), -300);
  // Currency is held as an integer count of ten-thousandths, so 12.3456 is exactly 123456.
  EXPECT_EQ(rs->Collect("c").AsCurrency().scaled, 123456);
  EXPECT_DOUBLE_EQ(rs->Collect("t").AsDate(), 45000.5);
  EXPECT_EQ(rs->Collect("x").AsBytes(), (Variant::Bytes{1, 2, 3}));
  EXPECT_EQ(rs->Collect("tx").AsString(), "Grüße");
  EXPECT_EQ(rs->Collect("m").AsString().size(), 5000u);
  // Written in lower case and read back in upper case, with the braces kept.
  EXPECT_EQ(rs->Collect("g").AsString(), "{12345678-ABCD-EF01-2345-6789ABCDEF01}");
  EXPECT_EQ(rs->Collect("bi").AsLongLong(), static_cast<long long>(1) << 40);
  EXPECT_EQ(rs->Fields("tx")->Type(), dbText);
  EXPECT_EQ(rs->Fields("tx")->Size(), 20);
  EXPECT_EQ(rs->Fields("tx")->SourceTable(), "v");

  // Storage: True is -1, dates are ISO text.
  auto raw = db->OpenRecordset("SELECT CAST(b AS INTEGER), CAST(t AS TEXT) FROM v", dbOpenSnapshot);
  // The casts in the SQL bypass the column types, so these two checks see the stored form.
  EXPECT_EQ(raw->Fields(0)->Value().AsLong(), -1);
  // Day 45000 is 2023-03-15, and the fraction .5 is noon.
  EXPECT_EQ(raw->Fields(1)->Value().AsString(), "2023-03-15 12:00:00");
}

TEST_F(TypeRoundTripTest, TableDefinitionChangesReachTheDatabase) {
  auto db = NewDb();
  auto td = db->CreateTableDef("k");
  td->Fields()->Append(td->CreateField("a", dbText, 10));
  auto idx = td->CreateIndex("aindex");
  // Adds the column a to the index; the index joins the table before the table itself is appended.
  idx->Fields("a");
  idx->Unique(true);
  td->Indexes()->Append(idx);
  db->TableDefs()->Append(td);
  // Table names ignore letter case, so "K" collides with "k".
  EXPECT_EQ(ErrorOf([&] { db->TableDefs()->Append(db->CreateTableDef("K")); }), kErrObjectExists);

  // From here on the table exists, so each change to its Fields acts on the database at once. The
  // checks fetch the table again through TableDefs to see it there.
  auto stored = db->TableDefs()->Item("k");
  stored->Fields()->Append(stored->CreateField("b", dbLong));
  // "A" counts as the existing column a, even though its type differs.
  EXPECT_EQ(ErrorOf([&] { stored->Fields()->Append(stored->CreateField("A", dbLong)); }),
            kErrFieldDefinedTwice);
  // Assigning Name to a stored field renames the column; its type must survive.
  stored->Fields()->Item("b")->Name("c");
  EXPECT_EQ(db->TableDefs()->Item("k")->Fields()->Item("c")->Type(), dbLong);
  stored->Fields()->Delete("c");
  // Only a is left: b was added, renamed to c and then deleted.
  EXPECT_EQ(db->TableDefs()->Item("k")->Fields()->Count(), 1);
  EXPECT_EQ(ErrorOf([&] { stored->Fields()->Delete("nope"); }), kErrItemNotFound);

  // A second table may use the same index name: index names belong to their table.
  auto td2 = db->CreateTableDef("k2");
  td2->Fields()->Append(td2->CreateField("a", dbText, 10));
  db->TableDefs()->Append(td2);
  // This index is added to a table that is already stored, where the first one came with its table
  // definition.
  auto ix2 = db->TableDefs()->Item("k2")->CreateIndex("aindex");
  ix2->Fields("a");
  db->TableDefs()->Item("k2")->Indexes()->Append(ix2);
  // The two indexes differ in Unique, so a mix-up between the tables would change one of the
  // answers.
  EXPECT_TRUE(db->TableDefs()->Item("k")->Indexes()->Item("aindex")->Unique());
  EXPECT_FALSE(db->TableDefs()->Item("k2")->Indexes()->Item("aindex")->Unique());

  db->TableDefs()->Delete("k2");
  EXPECT_EQ(ErrorOf([&] { db->TableDefs()->Item("k2"); }), kErrItemNotFound);
  EXPECT_EQ(ErrorOf([&] { db->TableDefs()->Delete("k2"); }), kErrItemNotFound);
  // A position out of range gives the same error as an unknown name.
  EXPECT_EQ(ErrorOf([&] { db->TableDefs()->Item(99); }), kErrItemNotFound);
}

}  // namespace
}  // namespace bontaro::dao::testing
