// Files written by other programs: declared types mapped by SQLite's affinity rules, 64-bit
// integers, ISO text dates and Booleans.
#include <cmath>

#include "bontaro/runtime/conversions.h"
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

using ForeignFileTest = DaoTest;

// The file is made with plain SQL and then read through the engine. Row 1 fills each column, while
// row 2 brings NULLs, a smaller integer and another date format, to show what depends on the
// declared type and what on the value.
TEST_F(ForeignFileTest, TypesAndValuesOfAnotherProgramsFile) {
  const std::string file = Path("fremd.sqlite");
  RawSql(file,
         "CREATE TABLE m (id INTEGER PRIMARY KEY, big INTEGER, flag BOOLEAN, made DATETIME, "
         "day DATE, label VARCHAR(12), note TEXT, price NUMERIC, blobby BLOB, anything, "
         "amount REAL);"
         "INSERT INTO m VALUES (1, 5000000000, 1, '2024-03-01 08:30:00', '2024-03-02', 'x', "
         "'long text', 9.5, x'00ff', 'free', 2.5);"
         "INSERT INTO m VALUES (2, 7, 0, '2024-03-01T23:59:59.500Z', NULL, NULL, NULL, 3, "
         "NULL, 12, NULL);");
  auto db = DBEngine().OpenDatabase(file);
  EXPECT_EQ(db->Locale(), "");
  auto rs = db->OpenRecordset("SELECT * FROM m ORDER BY id");
  EXPECT_TRUE(rs->Updatable());
  // The expected types hold for row 1 only. The column named anything has no declared type and
  // reads as text here because its value is a text; big reads as a 64-bit integer because
  // 5000000000 does not fit a Long.
  struct Want {
    const char* column;
    int32_t type;
    int32_t varType;
  } first[] = {
      {"id", dbLong, vbLong},
      {"big", dbBigInt, vbLongLong},
      {"flag", dbBoolean, vbBoolean},
      {"made", dbDate, vbDate},
      {"day", dbDate, vbDate},
      {"label", dbText, vbString},
      {"note", dbText, vbString},
      {"price", dbDouble, vbDouble},
      {"blobby", dbLongBinary, vbByteArray},
      {"anything", dbText, vbString},
      {"amount", dbDouble, vbDouble},
  };
  for (const auto& w : first) {
    SCOPED_TRACE(w.column);
    EXPECT_EQ(rs->Fields(w.column)->Type(), w.type);
    EXPECT_EQ(rs->Collect(w.column).VarType(), w.varType);
  }
  EXPECT_EQ(rs->Collect("big").AsLongLong(), 5000000000LL);
  EXPECT_TRUE(rs->Collect("flag").AsBoolean());
  int y, mo, d, h, mi, s;
  SplitDate(rs->Collect("made").AsDate(), y, mo, d, h, mi, s);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{2024, 3, 1, 8, 30, 0}));
  EXPECT_EQ(rs->Fields("label")->Size(), 12);
  // SQLite fills an INTEGER PRIMARY KEY by itself when no value is given, and the engine reports
  // such a column as automatic. The mask leaves other attribute bits out of the comparison.
  EXPECT_EQ(rs->Fields("id")->Attributes() & dbAutoIncrField, dbAutoIncrField);

  rs->MoveNext();
  EXPECT_EQ(rs->Fields("big")->Type(), dbLong) << "a small value reads as Long";
  EXPECT_EQ(rs->Collect("big").AsLong(), 7);
  EXPECT_FALSE(rs->Collect("flag").AsBoolean());
  // This row's date text has a T separator, a fraction and a trailing Z, and must still be read as
  // a date.
  EXPECT_EQ(rs->Collect("made").VarType(), vbDate);
  EXPECT_TRUE(rs->Collect("day").IsNull());
  EXPECT_EQ(rs->Fields("anything")->Type(), dbLong) << "no declared type: the value decides";

  // Writing a date through the engine stores ISO text other programs can read.
  rs->Edit();
  rs->Collect("day", Variant::FromDate(DateSerial(2020, 1, 31)));
  rs->Update();
  // Asking SQLite for typeof and a cast to text shows what is stored, where reading the column day
  // itself would give a converted date. A date without a time is stored with midnight written out.
  auto raw = db->OpenRecordset("SELECT typeof(day), CAST(day AS TEXT) FROM m WHERE id = 2",
                               dbOpenSnapshot);
  EXPECT_EQ(raw->Fields(0)->Value().AsString(), "text");
  EXPECT_EQ(raw->Fields(1)->Value().AsString(), "2020-01-31 00:00:00");
}

// Currency is a 64-bit integer counting ten-thousandths, so it ends near 9.2e14 on either side.
// Values beyond that come back as Double instead of failing or being cut off.
TEST_F(ForeignFileTest, CurrencyColumnKeepsNumbersBeyondItsRange) {
  const std::string file = Path("fremd.sqlite");
  RawSql(file,
         "CREATE TABLE m (id INTEGER PRIMARY KEY, amount CURRENCY);"
         "INSERT INTO m VALUES (1, 12.5), (2, 8.2e275), (3, -1e19), (4, 9e999), (5, 42);");
  auto db = DBEngine().OpenDatabase(file);
  auto rs = db->OpenRecordset("SELECT amount FROM m ORDER BY id");
  // 12.5 times 10000 is 125000, the integer held inside the currency value.
  EXPECT_EQ(rs->Collect("amount").AsCurrency().scaled, 125000);
  rs->MoveNext();
  // ASSERT stops the test here, so AsDouble is not called on a value of another type.
  ASSERT_EQ(rs->Collect("amount").VarType(), vbDouble);
  EXPECT_EQ(rs->Collect("amount").AsDouble(), 8.2e275);
  rs->MoveNext();
  ASSERT_EQ(rs->Collect("amount").VarType(), vbDouble);
  EXPECT_EQ(rs->Collect("amount").AsDouble(), -1e19);
  rs->MoveNext();
  ASSERT_EQ(rs->Collect("amount").VarType(), vbDouble);
  // 9e999 is beyond the range of a double, so SQLite stores it as infinity, and it must arrive as
  // such.
  EXPECT_TRUE(std::isinf(rs->Collect("amount").AsDouble()));
  rs->MoveNext();
  EXPECT_EQ(rs->Collect("amount").AsCurrency().scaled, 420000);
}

}  // namespace
}  // namespace bontaro::dao::testing
