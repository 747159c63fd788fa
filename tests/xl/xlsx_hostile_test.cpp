// Hostile .xlsx packages: each gives the model's error (1004 with a plain description) or
// opens cleanly; none crashes, hangs or allocates without bound, and a failed open adds no
// workbook. The packages are the fuzz seeds' (fuzz/xlsx_packages.cpp).
#include <gtest/gtest.h>

#include <map>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "fuzz/xlsx_packages.h"
#include "tests/xl/xl_test_support.h"

namespace bontaro::xltest {
namespace {

struct HostileCase {
  const char* seed;
  bool smallLimits;   // open with the fuzz target's smaller caps
  const char* error;  // a part of the expected description; nullptr when it opens
  int64_t cells = 0;  // values of a package that opens
};

constexpr HostileCase kCases[] = {
    {"truncated", false, "no readable .xlsx package"},
    {"not_a_package", false, "no readable .xlsx package"},
    {"zip_bomb", true, "expands beyond the limit (8 MiB for one part"},
    {"claims_huge_size", false, "expands beyond the limit (256 MiB for one part, 512 MiB"},
    // libzip reads the whole entry and checks its CRC; the claim does not matter.
    {"claims_small_size", false, nullptr, 7},
    {"huge_shared_strings", true, "shared-string table holds more than 100000 entries"},
    {"deep_nesting_open", false, "is no well-formed XML"},
    {"deep_nesting_closed", false, nullptr},
    {"invalid_utf8", false, "holds text that is not valid UTF-8"},
    {"invalid_utf8_inline", false, "holds text that is not valid UTF-8"},
    {"entity_expansion", false, "a cell holds no number"},
    {"path_leaves_package", false, "it holds no worksheet"},
    {"shared_index_out_of_range", false, "a shared string that does not exist"},
    {"far_cells", false, "a row lies outside the worksheet"},
    {"bad_sheet_name", false, "a sheet has an invalid name"},
};

class XlsxHostile : public XlTest {
 protected:
  static void SetUpTestSuite() {
    for (auto& [name, bytes] : fuzz::XlsxSeeds()) seeds_[name] = bytes;
  }
  static inline std::map<std::string, std::string> seeds_;
};

TEST_F(XlsxHostile, EachPackageGivesTheModelsErrorOrOpens) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.seed);
    ASSERT_TRUE(seeds_.count(c.seed));
    const std::string path = Path(std::string(c.seed) + ".xlsx");
    WriteBytes(path, seeds_[c.seed]);
    xl::XlsxLimits limits;
    if (c.smallLimits) {
      limits.maxPartBytes = 8 << 20;
      limits.maxTotalBytes = 16 << 20;
      limits.maxSharedStrings = 100000;
    }
    app_->ReadLimits(limits);
    try {
      const auto wb = app_->Workbooks()->Open(path);
      EXPECT_EQ(c.error, nullptr) << "opened";
      EXPECT_EQ(wb->Worksheets(1)->Store().Count(), c.cells);
      wb->Close(false);
    } catch (const AutomationError& e) {
      ASSERT_NE(c.error, nullptr) << e.Description();
      EXPECT_EQ(e.Number(), 1004);
      EXPECT_EQ(e.Description().rfind("'" + path + "' cannot be opened: ", 0), 0u)
          << e.Description();
      EXPECT_NE(e.Description().find(c.error), std::string::npos) << e.Description();
    }
    EXPECT_EQ(app_->Workbooks()->Count(), 0);
  }
}

TEST_F(XlsxHostile, TheValidSeedReadsEveryKindOfCell) {
  WriteBytes(Path("valid.xlsx"), seeds_["valid"]);
  const auto wb = app_->Workbooks()->Open(Path("valid.xlsx"));
  const auto& s = wb->Worksheets("Data")->Store();
  EXPECT_EQ(s.Get(1, 1).AsString(), "shared \r text");  // the _x000D_ escape decoded
  EXPECT_EQ(s.Get(1, 2).AsDouble(), 1.5);
  ASSERT_EQ(s.Get(1, 3).VarType(), vbDate);  // built-in date format 14
  EXPECT_EQ(s.Get(1, 3).AsDate(), DateSerial(2024, 1, 15));
  EXPECT_TRUE(s.Get(1, 4).AsBoolean());
  EXPECT_EQ(s.Get(1, 5).AsString(), "inline");  // rich-text runs joined
  EXPECT_EQ(s.Get(2, 1).AsString(), "text");    // a formula's last value; cells without r
  ASSERT_EQ(s.Get(2, 2).VarType(), vbDate);     // a custom date format
  EXPECT_EQ(s.Get(2, 2).AsDate(), 1.25);
  ASSERT_EQ(wb->Names()->Count(), 2);
  EXPECT_EQ(wb->Names()->Item(1)->RefersToRange()->Address(), "$A$1:$E$2");
  EXPECT_EQ(wb->Names()->Item(2)->Name(), "Data!Print_Area");  // built-in, sheet-local
}

TEST_F(XlsxHostile, DateFormatCodes) {
  struct Case {
    const char* code;
    bool date;
  };
  constexpr Case kCodes[] = {
      {"yyyy-mm-dd", true},      {"[$-407]dd.mm.yyyy", true}, {"h:mm AM/PM", true},
      {"[h]:mm", true},          {"General", false},          {"0.00%", false},
      {"#,##0 \"days\"", false}, {"[Red]0.00", false},        {"0.00E+00", false},
      {"\\d0", false},           {"0;[Red]dd", false},
  };
  for (const auto& c : kCodes) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(xl::IsDateFormatCode(c.code), c.date);
  }
  EXPECT_TRUE(xl::IsBuiltinDateFormat(14));
  EXPECT_TRUE(xl::IsBuiltinDateFormat(22));
  EXPECT_FALSE(xl::IsBuiltinDateFormat(10));
  EXPECT_FALSE(xl::IsBuiltinDateFormat(49));
}

}  // namespace
}  // namespace bontaro::xltest
