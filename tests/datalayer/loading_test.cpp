// FillFromDAORecordset and ToLong: type codes and value types of every column type, read-only
// from the engine, nulls, closing or keeping the engine recordset, and a bulk load.
#include <gtest/gtest.h>

#include "bontaro/core/loading.h"
#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/query_service.h"
#include "bontaro/runtime/automation_error.h"
#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {
namespace {

// Loads engine rows into offline records and checks what arrives: type codes, value types, Nulls,
// the read-only flag and the state of the source recordset afterwards. Tests first set the shared
// database with UseDb, then go either through DataLayer::GetRecordset or through Open and
// FillFromDAORecordset directly. The direct way exposes the source reference, which the fill
// closes and clears when its second argument is true. The conversion test at the end needs no
// database and therefore no fixture.
class LoadingTest : public DataLayerTest {
 protected:
  std::shared_ptr<dao::Recordset> Open(const std::string& sql) {
    return State().database->OpenRecordset(sql);
  }
};

TEST_F(LoadingTest, TypeCodesAndValueTypesOfEveryColumnType) {
  UseDb(MakeDb("types.mdb",
               "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, cBool BOOLEAN, cByte BYTE, "
               "cShort SHORT, cLong LONG, cCur CURRENCY, cSingle SINGLE, cDouble DOUBLE, "
               "cDate DATETIME, cText TEXT(20), cBin LONGBINARY, cMemo MEMO);"
               "INSERT INTO T (cBool, cByte, cShort, cLong, cCur, cSingle, cDouble, cDate, "
               "cText, cBin, cMemo) VALUES (-1, 7, 300, 70000, 12.3456, 1.5, 2.25, "
               "'2024-02-29 13:45:00', 'Grüße', X'0102FF', 'lang');"));
  auto dl = NewLayer();
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM T"));
  // The type code is the field's own number for the column type, while varType is the Variant type
  // of the loaded value. The two are independent: text and memo have codes 10 and 12, yet both
  // hold a vbString.
  struct Case {
    const char* column;
    int32_t typeCode;
    int32_t varType;
  };
  const Case cases[] = {
      {"cBool", 1, vbBoolean},   {"cByte", 2, vbByte},    {"cShort", 3, vbInteger},
      {"cLong", 4, vbLong},      {"cCur", 5, vbCurrency}, {"cSingle", 6, vbSingle},
      {"cDouble", 7, vbDouble},  {"cDate", 8, vbDate},    {"cText", 10, vbString},
      {"cBin", 11, vbByteArray}, {"cMemo", 12, vbString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    auto field = dl->FieldObject(c.column);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->lngFieldType(), c.typeCode);
    EXPECT_EQ(field->varValue().VarType(), c.varType);
    EXPECT_EQ(field->Description(), c.column);
  }
  EXPECT_TRUE(dl->FieldValue("cBool").AsBoolean());
  EXPECT_EQ(dl->FieldValue("cLong").AsLong(), 70000);
  // Currency is held as an integer scaled by 10000, so 12.3456 is stored as 123456 without
  // rounding.
  EXPECT_EQ(dl->FieldValue("cCur").AsCurrency().scaled, 123456);
  EXPECT_EQ(dl->FieldValue("cText").AsString(), "Grüße");
  EXPECT_EQ(dl->FieldValue("cBin").AsBytes(), (Variant::Bytes{1, 2, 0xFF}));
}

TEST_F(LoadingTest, ReadOnlyComesFromUpdatable) {
  UseDb(MakeCustomers());
  struct Case {
    const char* sql;
    bool readOnly;
  };
  const Case cases[] = {
      {"SELECT * FROM Kunden", false},
      {"SELECT Ort, COUNT(*) AS n FROM Kunden GROUP BY Ort", true},
      {"SELECT a.ID, b.Name FROM Kunden a JOIN Kunden b ON a.ID = b.ID", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto rs = clsOfflineRecordset::Create();
    auto source = Open(c.sql);
    // Must be read before the fill, which closes the recordset and sets source to null.
    const bool updatable = source->Updatable();
    EXPECT_TRUE(rs->FillFromDAORecordset(source, true, false));
    EXPECT_EQ(rs->RecordsetIsReadOnly(), !updatable);
    EXPECT_EQ(rs->RecordsetIsReadOnly(), c.readOnly);
    // Each query yields three rows: the grouping finds three different values of Ort, a Null
    // forming its own group, and the join pairs each customer with itself.
    EXPECT_EQ(rs->RecordCount(), 3);
  }
}

// The third argument is the result to return when there are no rows, so an empty table can count
// as success or as failure. Either way the source is closed, no record exists and no error is
// reported.
TEST_F(LoadingTest, EmptyResultGivesSetSuccessIf0Records) {
  UseDb(MakeCustomers());
  for (bool success : {true, false}) {
    SCOPED_TRACE(success);
    auto rs = clsOfflineRecordset::Create();
    auto source = Open("SELECT * FROM Kunden WHERE ID < 0");
    EXPECT_EQ(rs->FillFromDAORecordset(source, true, success), success);
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_EQ(rs->Records(1), nullptr);
    EXPECT_EQ(source, nullptr);
  }
  EXPECT_EQ(ErrorList(), "");
}

TEST_F(LoadingTest, WithCloseClearsTheReferenceWithoutKeepsItAfterTheLastRow) {
  UseDb(MakeCustomers());
  auto source = Open("SELECT * FROM Kunden");
  // A second reference keeps the recordset alive after the fill clears source, so that its closed
  // state can still be checked.
  auto keep = source;
  auto rs = clsOfflineRecordset::Create();
  ASSERT_TRUE(rs->FillFromDAORecordset(source, true));
  EXPECT_EQ(source, nullptr);
  EXPECT_TRUE(keep->IsClosed());

  source = Open("SELECT * FROM Kunden");
  auto open = clsOfflineRecordset::Create();
  ASSERT_TRUE(open->FillFromDAORecordset(source, false));
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(source->IsClosed());
  // The fill reads to the end and leaves the cursor there. A caller that keeps the recordset has
  // to move it before reading a row, as done below.
  EXPECT_TRUE(source->IsEOF());
  EXPECT_EQ(source->RecordCount(), 3);
  source->MoveFirst();  // still usable
  EXPECT_EQ(source->Fields("Name")->Value().AsString(), "Müller");
  source->Close();
}

TEST_F(LoadingTest, NullsStayNullAndReadAsEmptyText) {
  UseDb(MakeCustomers());
  auto source = Open("SELECT Name, Ort FROM Kunden ORDER BY ID");
  auto rs = clsOfflineRecordset::Create();
  ASSERT_TRUE(rs->FillFromDAORecordset(source, true));
  // The third customer has no Ort. varValue() hands out the raw Null, while Value() turns it into
  // empty text; the type code stays 10 because it comes from the declared column and not from the
  // value.
  auto field = rs->Records(3)->Fields(2);
  EXPECT_TRUE(field->varValue().IsNull());
  EXPECT_EQ(field->Value().AsString(), "");
  EXPECT_EQ(field->lngFieldType(), 10);
  EXPECT_EQ(field->Description(), "Ort");
}

TEST_F(LoadingTest, ColumnsWithoutDeclaredTypeTakeEachValuesType) {
  UseDb(MakeDb("loose.mdb",
               "CREATE TABLE L (k INTEGER PRIMARY KEY, v);"
               "INSERT INTO L VALUES (1, 5), (2, 'text'), (3, 2.5), (4, 5000000000);"));
  auto source = Open("SELECT v FROM L ORDER BY k");
  auto rs = clsOfflineRecordset::Create();
  ASSERT_TRUE(rs->FillFromDAORecordset(source, true));
  // With no declared type, each row decides for itself. 5000000000 is beyond the 32-bit limit of
  // 2147483647, so it arrives as vbLongLong with type code 16.
  const int32_t expected[] = {vbLong, vbString, vbDouble, vbLongLong};
  for (int32_t r = 1; r <= 4; ++r) {
    SCOPED_TRACE(r);
    auto f = rs->Records(r)->Fields(1);
    EXPECT_EQ(f->varValue().VarType(), expected[r - 1]);
    EXPECT_EQ(f->Description(), "v");
  }
  EXPECT_EQ(rs->Records(4)->Fields(1)->lngFieldType(), 16);
  EXPECT_EQ(rs->Records(2)->Fields(1)->lngFieldType(), 10);
}

TEST_F(LoadingTest, BulkLoadCopiesEveryRow) {
  // The columns are computed from the row number, so any row can be checked without a stored table
  // of expected values: row 777 holds 2331, 194.25 and "row 777". The ID order in the query makes
  // position and ID agree.
  const std::string path =
      MakeDb("bulk.mdb",
             "CREATE TABLE B (ID INTEGER PRIMARY KEY, n LONG, d DOUBLE, t TEXT(30));"
             "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000) "
             "INSERT INTO B SELECT i, i * 3, i / 4.0, 'row ' || i FROM c;");
  UseDb(path);
  auto dl = NewLayer();
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM B ORDER BY ID"));
  ASSERT_EQ(dl->RecordCount(), 20000);
  auto rs = dl->GetOfflineRecordset();
  // Both ends and one row in the middle are sampled, where an off-by-one or a shifted row would
  // show.
  for (int32_t r : {1, 2, 777, 19999, 20000}) {
    SCOPED_TRACE(r);
    auto rec = rs->Records(r);
    ASSERT_EQ(rec->FieldCount(), 4);
    EXPECT_EQ(rec->Fields(2)->varValue().AsLong(), r * 3);
    EXPECT_DOUBLE_EQ(rec->Fields(3)->varValue().AsDouble(), r / 4.0);
    EXPECT_EQ(rec->Fields(4)->varValue().AsString(), "row " + std::to_string(r));
    EXPECT_EQ(rec->Fields(4)->Description(), "t");
    // Loading must not mark records as changed or new, since these marks tell edited data from
    // loaded data.
    EXPECT_FALSE(rec->HasChanged());
    EXPECT_FALSE(rec->NewlyAdded());
  }
}

TEST(ToLongTest, ConvertsByTheStandardConversion) {
  struct Case {
    Variant in;
    int32_t out;
  };
  // Halves round to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. True converts to -1, not
  // 1.
  const Case ok[] = {{Variant(int32_t(10)), 10}, {Variant(int16_t(3)), 3}, {Variant(2.5), 2},
                     {Variant(3.5), 4},          {Variant("12"), 12},      {Variant(true), -1}};
  for (const auto& c : ok) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(ToLong(c.in), c.out);
  }
  struct Bad {
    Variant in;
    int32_t number;
  };
  // Text that is no number is a type mismatch (13), 3e9 does not fit into 32 bits and overflows
  // (6), and Null is an invalid use of Null (94).
  const Bad bad[] = {{Variant("abc"), 13}, {Variant(3e9), 6}, {Variant::Null(), 94}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.number);
    try {
      ToLong(c.in);
      // Reached only if the conversion returned. ADD_FAILURE records this and lets the loop go on
      // to the remaining values.
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Number(), c.number);
    }
  }
}

}  // namespace
}  // namespace bontaro::testing
