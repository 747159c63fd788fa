// clsExtract: its own cursor, field access by name, shared records, removal from the extract
// only, SubductRecords, sorting of its list only, sums, FillCBO, Zoom and the members that
// need a parent after the extract was destroyed.
#include <gtest/gtest.h>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/ui/list_box.h"
#include "bontaro/ui/message_box.h"
#include "extract_fixture.h"

namespace bontaro::testing {
namespace {

using ViewTest = ExtractTest;

// The preprocessor splits a bare braced list at its commas, so it cannot be a macro argument.
// Inside the parentheses of this call it stays one argument of EXPECT_EQ.
std::vector<std::string> Strings(std::initializer_list<const char*> items) {
  return std::vector<std::string>(items.begin(), items.end());
}

TEST_F(ViewTest, TheCursorStaysWithinTheExtract) {
  auto dl = Layer({Variant(1), Variant(2), Variant(3)});
  auto x = All(*dl);
  struct Step {
    const char* move;
    int32_t arg;
    int32_t expected;
  };
  // The steps share one cursor, so each expected position builds on the step before. Moves past
  // either end stay on the end record, while MoveSpecific with a number outside 1 to 3 goes to
  // record 1: after "specific 2" comes "specific 0" with 1, and the "next" after "specific 4"
  // gives 2.
  constexpr Step kSteps[] = {{"start", 0, 1},    {"previous", 0, 1}, {"last", 0, 3},
                             {"next", 0, 3},     {"specific", 2, 2}, {"specific", 0, 1},
                             {"specific", 4, 1}, {"next", 0, 2},     {"first", 0, 1}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(std::string(s.move) + " " + std::to_string(s.arg));
    const std::string move = s.move;
    if (move == "previous") x->MovePrevious();
    if (move == "next") x->MoveNext();
    if (move == "last") x->MoveLast();
    if (move == "first") x->MoveFirst();
    if (move == "specific") x->MoveSpecific(s.arg);
    EXPECT_EQ(x->ActualPosition(), s.expected);
  }
  dl->MoveSpecific(3);
  x->MoveFirst();
  EXPECT_EQ(dl->ActualPosition(), 3);  // the DataLayer's cursor is its own
}

TEST_F(ViewTest, FieldValueIgnoresBlanksAndCaseSetFieldValueDoesNot) {
  auto dl = Layer({Variant(1), Variant(2)});
  auto x = All(*dl);
  x->MoveSpecific(2);
  // Reading trims the name and ignores its case, and an unknown name reads as Empty without a
  // message.
  EXPECT_EQ(CStr(x->FieldValue("  nAmE ")), "N2");
  EXPECT_TRUE(x->FieldValue("Nope").IsEmpty());
  EXPECT_EQ(State().errorText, "");

  // Writing takes the name as passed, so the leading blank makes it unknown. That blank is also
  // why the expected text has two blanks before the second "name".
  x->SetFieldValue(" name", Variant("X"));
  EXPECT_NE(State().errorText.find("Could not save any value because the name  name was not "
                                   "rekognized"),
            std::string::npos)
      << State().errorText;
  // A refused write must not mark the data as changed, or there would seem to be something to
  // save.
  EXPECT_FALSE(dl->DataChanged());
  EXPECT_EQ(CStr(x->FieldValue("Name")), "N2");
}

TEST_F(ViewTest, AValueWrittenThroughTheExtractIsTheDataLayersValue) {
  auto dl = Layer({Variant(5), Variant(20), Variant(30)});
  const int32_t h = dl->Extract()->ExtractRecords("V", ">", Variant(10));
  auto x = dl->Extract()->Extracts(h);
  ASSERT_EQ(x->RecordCount(), 2);
  // V > 10 takes records 2 and 3, so the last record of the extract is record 3 of the DataLayer.
  x->MoveLast();
  x->SetFieldValue("Name", Variant("Changed"));
  dl->MoveSpecific(3);
  EXPECT_EQ(CStr(dl->FieldValue("Name")), "Changed");
  auto record = dl->GetOfflineRecordset()->Records(3);
  EXPECT_EQ(record, x->RecordCollection()->Item(2));  // the same object
  EXPECT_TRUE(record->HasChanged());
  // Field 2 is Name and field 3 is V: the changed mark is kept per field and set on the written
  // one, besides the marks on the record and the DataLayer.
  EXPECT_TRUE(record->FieldAt(2)->HasChanged());
  EXPECT_FALSE(record->FieldAt(3)->HasChanged());
  EXPECT_TRUE(dl->DataChanged());
}

TEST_F(ViewTest, FillFieldFillsTheExtractsRecordsOnly) {
  auto dl = Layer({Variant(""), Variant(20), Variant("")});
  const int32_t h = dl->Extract()->ExtractRecords("ID", "<", Variant(3));
  auto x = dl->Extract()->Extracts(h);
  // ID < 3 puts the first two records in the extract. With False only empty values are filled, so
  // "" becomes F and 20 stays; with True both are overwritten. The third record is outside the
  // extract and stays empty both times.
  x->FillField("V", Variant("F"), false);
  EXPECT_EQ(ColumnTexts(*dl, 3), Strings({"F", "20", ""}));
  x->FillField("V", Variant("G"), true);
  EXPECT_EQ(ColumnTexts(*dl, 3), Strings({"G", "G", ""}));
  // Filling differs from SetFieldValue here: the values are new, but the DataLayer does not count
  // as changed.
  EXPECT_FALSE(dl->DataChanged());
  x->FillField("Nope", Variant("H"), true);
  EXPECT_NE(State().errorText.find("FillField: Fieldname 'Nope' not reckkognized"),
            std::string::npos);
  EXPECT_EQ(ColumnTexts(*dl, 3), Strings({"G", "G", ""}));
}

TEST_F(ViewTest, RemoveRecordTakesItFromTheExtractOnly) {
  auto dl = Layer({Variant(1), Variant(2), Variant(3)});
  auto x = All(*dl);
  x->MoveLast();
  x->RemoveRecord(true);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Message for you...");
  EXPECT_EQ(boxes_[0].buttons, ui::vbInformation);
  EXPECT_EQ(boxes_[0].prompt,
            "You cannot remove records in the DB from the extract. Get the ID of the record and "
            "remove it in the DataLayer. Then create a new extract.\r\n\r\nRecords will only be "
            "removed in the extract and not in the datalayer.");
  EXPECT_EQ(x->RecordCount(), 2);
  EXPECT_EQ(dl->RecordCount(), 3);
  // The position is one beyond the end now: reading fails until the cursor moves back.
  EXPECT_EQ(ErrorNumberOf([&] { x->FieldValue("Name"); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { x->SetFieldValue("Name", Variant("x")); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { x->RemoveRecord(false); }), 9);
  // The cursor was left at 3 with two records in the list; one step back gives 2, which is a
  // record again.
  x->MovePrevious();
  EXPECT_EQ(CStr(x->FieldValue("Name")), "N2");
  x->MoveFirst();
  x->RemoveRecord(false);  // no box without ShowMessage
  EXPECT_EQ(boxes_.size(), 1u);
  // N3 went first and N1 now, so N2 is left.
  EXPECT_EQ(Texts(*x, "Name"), Strings({"N2"}));
}

TEST_F(ViewTest, SubductRecordsRemovesTheMatchesInOrder) {
  struct Case {
    const char* op;
    Variant value;
    std::vector<std::string> left;
  };
  // Each case lists what stays. Text counts as greater than a number, so "b" goes with > 10 but
  // stays with < 10. SubductRecords removes nothing for ">=" and "like", although ExtractRecords
  // does accept ">=".
  const Case kCases[] = {
      {">", Variant(10), {"5", "10"}},
      {"<", Variant(10), {"20", "10", "30", "b"}},
      {"=", Variant(10), {"5", "20", "30", "b"}},
      {"<>", Variant(10), {"10"}},
      {">", Variant("a"), {"5", "20", "10", "30"}},  // a number is less than any text
      {">=", Variant(10), {"5", "20", "10", "30", "b"}},
      {"like", Variant(10), {"5", "20", "10", "30", "b"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.op);
    // Removals would carry over to the next case, so each one gets new data.
    auto dl = Layer({Variant(5), Variant(20), Variant(10), Variant(30), Variant("b")});
    auto x = All(*dl);
    // Starting on the last record shows that the cursor ends on 1 by the call itself and not
    // because it was there already.
    x->MoveLast();
    x->SubductRecords("v", c.op, c.value);
    EXPECT_EQ(Texts(*x, "V"), c.left);
    EXPECT_EQ(x->ActualPosition(), 1);
    EXPECT_EQ(dl->RecordCount(), 5);
  }
}

// An object without a default value has nothing to compare with a number, which makes the
// comparison raise error 13.
class NoDefault : public Object {};

TEST_F(ViewTest, AFailingComparisonStopsSubductRecordsWithTheEarlierMatchesRemoved) {
  auto dl = Layer({Variant(20), Variant(5), Variant(1), Variant(30)});
  // Objects are refused as field values unless this switch is on, so it is on for this one write
  // and off again before the search.
  State().allowStoreOfObjects = true;
  dl->MoveSpecific(3);
  dl->SetFieldValue("V", Variant(std::make_shared<NoDefault>()));
  State().allowStoreOfObjects = false;
  auto x = All(*dl);
  // 20 is a match and is removed, 5 then takes its place and stays, and the object, now second,
  // raises the error. The 30 behind it is never compared and remains, though it would match.
  EXPECT_EQ(ErrorNumberOf([&] { x->SubductRecords("V", ">", Variant(10)); }), 13);
  EXPECT_EQ(Texts(*x, "Name"), Strings({"N2", "N3", "N4"}));
  EXPECT_EQ(x->ActualPosition(), 2);  // on the record whose comparison failed
}

TEST_F(ViewTest, FindRecordStopsOnTheFirstEqualValue) {
  auto dl = Layer({Variant(5), Variant(20), Variant(20)});
  auto x = All(*dl);
  // Records 2 and 3 both hold 20; the search ends on the earlier one.
  EXPECT_TRUE(x->FindRecord("V", Variant(20)));
  EXPECT_EQ(x->ActualPosition(), 2);
  EXPECT_TRUE(x->FindRecord("Name", Variant("N3")));
  EXPECT_EQ(x->ActualPosition(), 3);
  // A miss puts the cursor on record 1 and does not leave it on 3, where the last hit was.
  EXPECT_FALSE(x->FindRecord("V", Variant(7)));
  EXPECT_EQ(x->ActualPosition(), 1);
}

TEST_F(ViewTest, SortingReordersTheExtractOnly) {
  auto dl = Layer({Variant("b"), Variant("C"), Variant("a")});
  auto x = All(*dl);
  // The flags are variables and not literals so that the test can read what SortRecordset writes
  // back into them.
  bool asc = false, desc = false, numeric = false;
  x->SortRecordset("V", asc, desc, numeric);
  EXPECT_TRUE(asc);  // both directions False: ascending, written back
  // Case is ignored: by character code "C" would come before "a" and "b".
  EXPECT_EQ(Texts(*x, "V"), Strings({"a", "b", "C"}));
  EXPECT_EQ(ColumnTexts(*dl, 3), Strings({"b", "C", "a"}));
  asc = true;
  desc = true;
  // With both directions True ascending wins, and the other flag is set to False to match.
  x->SortRecordset("V", asc, desc);
  EXPECT_FALSE(desc);
  x->SortRecordset("V", false, true);
  EXPECT_EQ(Texts(*x, "V"), Strings({"C", "b", "a"}));
  x->SortRecordset("Nope", true, false);  // no sort, only FieldID's line
  EXPECT_EQ(Texts(*x, "V"), Strings({"C", "b", "a"}));
  // The counter covers the whole test, so 1 also shows that the earlier sorts reported nothing.
  EXPECT_EQ(State().errorCounter, 1);
}

TEST_F(ViewTest, SortingByNumberAndTheExtractsOwnRecordCount) {
  auto dl = Layer({Variant("10"), Variant("9"), Variant(100), Variant("x1")});
  const int32_t h = dl->Extract()->ExtractRecords("ID", "<", Variant(4));
  auto x = dl->Extract()->Extracts(h);
  bool numeric = true;
  x->SortRecordset("V", true, false, numeric);
  EXPECT_TRUE(numeric);
  // As text the order would be 10, 100, 9. The extract has three records and the DataLayer four,
  // so a sort that took its length from the DataLayer would run past the list.
  EXPECT_EQ(Texts(*x, "V"), Strings({"9", "10", "100"}));
  EXPECT_EQ(ColumnTexts(*dl, 3), Strings({"10", "9", "100", "x1"}));
}

TEST_F(ViewTest, SumsCountEveryRecordOfTheExtract) {
  auto dl = Layer({Variant(2), Variant(4), Variant("abc"), Variant(100)});
  const int32_t h = dl->Extract()->ExtractRecords("ID", "<", Variant(4));
  auto x = dl->Extract()->Extracts(h);
  // "abc" adds 0 to the sum but still counts as a record: 2 + 4 = 6, and 6 / 3 = 2. The 100 is
  // outside the extract.
  EXPECT_EQ(x->CalcSum("V"), 6.0);
  EXPECT_EQ(x->CalcAverage("V"), 2.0);
  EXPECT_EQ(State().errorText, "");
  // An unknown name gives column 0: a failure on a non-empty extract, 0 on an empty one.
  EXPECT_EQ(ErrorNumberOf([&] { x->CalcSum("Nope"); }), 91);
  EXPECT_NE(State().errorText.find("FieldIndex 0 does not exist"), std::string::npos)
      << State().errorText;
  // Every ID is above 0, so this empties the extract. Without records no field is read, so the
  // unknown name does no harm, and the average gives 0 where a division by the count would fail.
  x->SubductRecords("ID", ">", Variant(0));
  ASSERT_EQ(x->RecordCount(), 0);
  EXPECT_EQ(x->CalcSum("Nope"), 0.0);
  EXPECT_EQ(x->CalcAverage("V"), 0.0);
}

TEST_F(ViewTest, SumsMatchTheDataLayersOverTheSameRecords) {
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  // "2,5" and "1.000,25" are 2.5 and 1000.25 only under the German settings, which is why those
  // are set first.
  auto dl = Layer({Variant(0.1), Variant("2,5"), Variant(true), Variant::Null(), Variant(0.1f),
                   Variant(int16_t{-7}), Variant("1.000,25"), Variant("x")});
  auto x = All(*dl);
  // EXPECT_EQ compares Doubles exactly, so both sums must convert and add the values in the same
  // way; a different rounding on one side would show.
  EXPECT_EQ(x->CalcSum("V"), dl->CalcSum("V"));
  EXPECT_EQ(x->CalcAverage("V"), dl->CalcAverage("V"));
}

TEST_F(ViewTest, FillCBOListsTheExtractAndKeepsThePosition) {
  auto dl = Layer({Variant("Hans"), Variant("Eva"), Variant("Uli")});
  dl->MoveSpecific(2);
  // With its Name empty, the second row shows what becomes of the separator.
  dl->SetFieldValue("Name", Variant(""));
  const int32_t h = dl->Extract()->ExtractRecords("ID", "<", Variant(3));
  auto x = dl->Extract()->Extracts(h);
  x->MoveLast();
  auto box = ui::VectorListBox::Create();
  box->AddItem("old");
  EXPECT_TRUE(x->FillCBO(box, "Name", "ID", "V", "", true));
  const std::string gap(96, ' ');
  // A row is Name and V joined by ", ", then 96 blanks, then the ID. An empty Name drops the comma
  // too, leaving "Eva" alone. "old" is missing, so this call empties the box first.
  const std::vector<std::string> expected = {"N1, Hans" + gap + "1", "Eva" + gap + "2"};
  EXPECT_EQ(box->Items(), expected);
  EXPECT_EQ(x->ActualPosition(), 2);
  EXPECT_TRUE(x->FillCBO(box, "Name", "ID", "", "V", false, true));
  EXPECT_EQ(box->Items()[0], "N1, Hans" + gap + "1");
  EXPECT_EQ(ErrorNumberOf([&] { x->FillCBO(nullptr, "Name", "ID"); }), 91);
}

TEST_F(ViewTest, ZoomMakesTheExtractTheDataLayersData) {
  auto dl = Layer({Variant(5), Variant(20), Variant(10), Variant(30)});
  auto m = dl->Extract();
  const int32_t h = m->ExtractRecords("V", ">=", Variant(10));
  // This second extract is not zoomed; it is there to show that Zoom destroys the others as well.
  m->ExtractRecords("V", "=", Variant(5));
  auto x = m->Extracts(h);
  x->SortRecordset("V", false, true, true);
  // Without the confirming True, Zoom just writes its information to the error text and leaves all
  // four records.
  x->Zoom(false);
  EXPECT_NE(State().errorText.find("Extract.Zoom: Info: This function replaces the data of the "
                                   "datalayer with the one in the extract."),
            std::string::npos);
  EXPECT_EQ(dl->RecordCount(), 4);

  // Position 4 will not exist among the three new records, so Zoom has to move the cursor, which
  // ends on 1.
  dl->MoveLast();
  x->Zoom(true);
  EXPECT_EQ(ColumnTexts(*dl, 3), Strings({"30", "20", "10"}));
  EXPECT_EQ(dl->RecordCount(), 3);
  EXPECT_EQ(dl->ActualPosition(), 1);
  EXPECT_EQ(m->ExtractCount(), 0);
  EXPECT_EQ(x->Parent(), nullptr);
  // The exchanged list counts as the loaded state and not as an edit.
  EXPECT_FALSE(dl->DataChanged());
  // The extract a client still holds no longer changes the DataLayer's list.
  x->RemoveRecord(false);
  EXPECT_EQ(dl->RecordCount(), 3);
  EXPECT_EQ(ColumnTexts(*dl, 3), Strings({"30", "20", "10"}));
}

TEST_F(ViewTest, ADestroyedExtractWorksOnItsListButCannotReachTheParent) {
  auto dl = Layer({Variant(5), Variant(20)});
  auto x = All(*dl);
  dl->Extract()->DestroyExtract(x->ObjectHandle());
  // The calls from here to Zoom go through the parent and raise error 91 without it, before they
  // change a value.
  EXPECT_EQ(ErrorNumberOf([&] { x->FillField("V", Variant(1), true); }), 91);
  EXPECT_EQ(ErrorNumberOf([&] { x->SetFieldValue("V", Variant(1)); }), 91);
  EXPECT_EQ(ErrorNumberOf([&] { x->CalcSum("V"); }), 91);
  EXPECT_EQ(ErrorNumberOf([&] { x->CalcAverage("V"); }), 91);
  EXPECT_EQ(ErrorNumberOf([&] { x->SortRecordset("V"); }), 91);
  EXPECT_EQ(ErrorNumberOf([&] { x->Zoom(true); }), 91);
  EXPECT_EQ(ColumnTexts(*dl, 3), Strings({"5", "20"}));
  // Moving, reading, searching, removing and filling a box need just the extract's own list, so
  // they go on working.
  x->MoveNext();
  EXPECT_EQ(CStr(x->FieldValue("V")), "20");
  EXPECT_TRUE(x->FindRecord("V", Variant(5)));
  x->SubductRecords("V", "=", Variant(5));
  EXPECT_EQ(Texts(*x, "V"), Strings({"20"}));
  auto box = ui::VectorListBox::Create();
  EXPECT_TRUE(x->FillCBO(box, "V", "ID"));
  EXPECT_EQ(box->ListCount(), 1);
}

}  // namespace
}  // namespace bontaro::testing
