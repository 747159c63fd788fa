// WriteDataToCSV and SafeText: the file's lines, values as they are, regional numbers and
// dates, a new 0600 file per call with the earlier ones deleted, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "bontaro/io/safe_text.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "export_fixture.h"

namespace bontaro::testing {
namespace {

using CsvExportTest = ExportTest;

// Without a default value this object has no text form, so SafeText must answer with "" and raise
// nothing.
class NoDefault : public Object {};

TEST(SafeTextTest, TextFormOrEmpty) {
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  struct Case {
    Variant value;
    const char* expected;
  };
  // 9007199254740993 is 2^53 + 1, which no Double can hold, so a detour through Double would end
  // in 992. Currency is scaled by 10000: 12345 is 1.2345. Dates count days, with the time as the
  // fraction: 43832.5 is noon, while the whole number 43832 gets no time at all.
  const Case kCases[] = {
      {Variant(1.5), "1,5"},
      {Variant(int32_t{-42}), "-42"},
      {Variant(9007199254740993LL), "9007199254740993"},
      {Variant(true), "True"},
      {Variant::FromCurrencyScaled(12345), "1,2345"},
      {Variant::FromDate(43832.0), "02.01.2020"},
      {Variant::FromDate(43832.5), "02.01.2020 12:00:00"},
      {Variant("a;b"), "a;b"},
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(std::make_shared<NoDefault>()), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(SafeText(c.value), c.expected);
  }
  // The settings are read at each call, so the same value now has a point.
  SetRegionalSettings(RegionalSettings::Preset("en-US"));
  EXPECT_EQ(SafeText(Variant(1.5)), "1.5");
}

TEST(SafeTextTest, TheWritersDoublesAreCStrsDoubles) {
  // The export writers lay most Doubles out themselves; every one must read as CStr reads it.
  std::mt19937_64 rng(3);
  // Edge values: zeros of both signs, the largest Double, one near the smallest normal one, and
  // both sides of the rounding to fifteen digits. 999999999999999.4 rounds down to fifteen nines,
  // the same with .6 rounds up to 1e15 and becomes one digit longer.
  std::vector<double> values = {0.0,
                                -0.0,
                                1e-5,
                                1e-4,
                                0.00012345,
                                1e14,
                                1e15,
                                999999999999999.4,
                                999999999999999.6,
                                0.1,
                                -2.5,
                                123456789012345.0,
                                1234567890123456.0,
                                1.0 / 3,
                                2e-308,
                                1.7976931348623157e308};
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach every sign and exponent, which random decimal numbers would not. Patterns
    // that are infinite or no number are left out. The generator has a fixed seed, so a failure
    // comes back on the next run.
    uint64_t bits = rng();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    // Ordinary decimals with up to eleven places. The remainder is unsigned and must become signed
    // before the subtraction, or values below 1000000000 would wrap to huge ones.
    values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000000000) - 1000000000) /
                     std::pow(10.0, static_cast<double>(rng() % 12)));
  }
  for (const char* region : {"en-US", "de-DE"}) {
    SetRegionalSettings(RegionalSettings::Preset(region));
    for (double d : values) {
      std::string written;
      io::AppendSafeText(written, Variant(d));
      // ASSERT_EQ stops at the first difference; the loop covers about 40000 values per region.
      ASSERT_EQ(written, CStr(Variant(d))) << region << " " << d;
    }
  }
}

TEST_F(CsvExportTest, TheFileHoldsAHeaderAndOneLinePerRecord) {
  auto dl = NewLayer();
  FillTable(*dl, "ID;Name", {{Variant(1), Variant("Anna")}, {Variant(2), Variant("Bert")}});
  const std::string path = dl->WriteDataToCSV();
  ASSERT_FALSE(path.empty()) << State().errorText;
  EXPECT_EQ(std::filesystem::path(path).parent_path(), temp_);
  const std::string name = std::filesystem::path(path).filename().string();
  // 10 characters for "Datalayer_", 32 hexadecimal digits and 4 for ".csv".
  ASSERT_EQ(name.size(), 10u + 32u + 4u) << name;
  EXPECT_EQ(name.substr(0, 10), "Datalayer_");
  EXPECT_TRUE(std::all_of(name.begin() + 10, name.end() - 4,
                          [](char c) { return std::isxdigit(c) && !std::islower(c); }));
  // The blank before the first field name is part of the format, although the table was made
  // without it. The last record ends with CR LF as well.
  EXPECT_EQ(Read(path), " ID;Name\r\n1;Anna\r\n2;Bert\r\n");
  EXPECT_EQ(ModeOf(path), 0600u);
}

TEST_F(CsvExportTest, ValuesAreWrittenAsTheyAreInTheRegionalForm) {
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  auto dl = NewLayer();
  FillTable(*dl, "ID;Name;Betrag;Tag",
            {{Variant(1), Variant::Null(), Variant(2.5), Variant::FromDate(43832.0)},
             {Variant(2), Variant("x;y"), Variant(true), Variant("Zeile\r\nzwei")}});
  const std::string path = dl->WriteDataToCSV();
  ASSERT_FALSE(path.empty()) << State().errorText;
  // Nothing is quoted: the semicolon in "x;y" and the line break in "Zeile\r\nzwei" stand as they
  // are. Null leaves its place empty, as in "1;;2,5", and True stays English under the German
  // settings.
  EXPECT_EQ(Read(path), " ID;Name;Betrag;Tag\r\n1;;2,5;02.01.2020\r\n2;x;y;True;Zeile\r\nzwei\r\n");
}

TEST_F(CsvExportTest, EachCallMakesANewFileAndDeletesTheEarlierOnes) {
  auto dl = NewLayer();
  FillTable(*dl, "ID", {{Variant(1)}});
  // Only a name that both starts with "Datalayer_" and ends in ".csv" is deleted. The next two
  // files each miss one half of that and must stay.
  std::ofstream(temp_ + "/Datalayer_old.csv") << "old";
  std::ofstream(temp_ + "/Datalayer_keep.txt") << "other";
  std::ofstream(temp_ + "/MyDatalayer_x.csv") << "other";
  const std::string first = dl->WriteDataToCSV();
  const std::string second = dl->WriteDataToCSV();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::filesystem::exists(first));
  std::vector<std::string> expected = {
      "Datalayer_keep.txt", std::filesystem::path(second).filename().string(), "MyDatalayer_x.csv"};
  // The new name has random digits, so its place in the sorted list is not known in advance.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TempNames(), expected);
}

TEST_F(CsvExportTest, WithoutRecordsOrFieldsTheHeaderFails) {
  auto dl = NewLayer();
  std::string table = "T", fields = "ID;Name";
  ASSERT_TRUE(dl->CreateNewVirtualOfflineTable(table, fields));
  // Messages from creating the table must not be taken for those of the export.
  ClearErrors();
  EXPECT_EQ(dl->WriteDataToCSV(), "");
  EXPECT_NE(State().errorText.find("Object variable or With block variable not set"),
            std::string::npos)
      << State().errorText;
  EXPECT_EQ(TempNames().size(), 1u);  // the partly written file stays

  auto unloaded = NewLayer();
  ClearErrors();
  EXPECT_EQ(unloaded->WriteDataToCSV(), "");
  // Without any table there is exactly one message, not one for each step that could not run.
  EXPECT_EQ(State().errorCounter, 1);
}

TEST_F(CsvExportTest, AFolderThatCannotBeWrittenGivesItsErrorAndChangesNothing) {
  auto dl = NewLayer();
  FillTable(*dl, "ID;Name", {{Variant(1), Variant("Anna")}});
  struct Case {
    std::string folder;
    const char* description;
  };
  // Mode 0500 lets the folder be read and entered but not written.
  const std::string locked = dir_ + "/locked";
  std::filesystem::create_directories(locked);
  ::chmod(locked.c_str(), 0500);
  const bool root = ::geteuid() == 0;  // root writes everywhere
  std::vector<Case> cases = {{dir_ + "/missing/folder", "Path not found"}};
  if (!root) cases.push_back({locked, "Permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // The export takes its folder from TMPDIR at each call, so changing it here is enough.
    setenv("TMPDIR", c.folder.c_str(), 1);
    ClearErrors();
    EXPECT_EQ(dl->WriteDataToCSV(), "");
    EXPECT_NE(State().errorText.find(c.description), std::string::npos) << State().errorText;
    // A failed export leaves the records as they were.
    EXPECT_EQ(ColumnTexts(*dl, 2), std::vector<std::string>{"Anna"});
  }
  ::chmod(locked.c_str(), 0700);
}

}  // namespace
}  // namespace bontaro::testing
