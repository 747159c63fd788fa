// ColumnHeaderReferences: fields that take their header from a bulk source keep it alive on
// their own, whatever the source and the other holders do; the sanitizers catch a count that
// is too low (use after free) or too high (leak).
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "bontaro/core/column_header.h"
#include "bontaro/core/offline_field.h"

namespace bontaro::testing {
namespace {

TEST(ColumnHeaderReferencesTest, FieldsKeepTheHeaderAfterSourceAndOriginalAreGone) {
  // Counts around the block size of the bulk source.
  for (size_t count : {size_t{2}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{9000}}) {
    SCOPED_TRACE(count);
    std::vector<clsOfflineField> fields(count);
    {
      auto original = std::make_unique<ColumnHeader>("Menge", 4);
      ColumnHeaderReferences source(*original);
      original.reset();
      ColumnHeaderReferences moved(std::move(source));
      for (auto& f : fields) f.Header(moved);
    }
    EXPECT_EQ(fields.front().Description(), "Menge");
    EXPECT_EQ(fields.back().lngFieldType(), 4);
    // Renaming one field gives it a header of its own; the others keep the shared one.
    fields.back().Description("Anzahl");
    EXPECT_EQ(fields.back().Description(), "Anzahl");
    EXPECT_EQ(fields.front().Description(), "Menge");
    const ColumnHeader copy = fields.front().Header();
    fields.clear();
    EXPECT_EQ(copy.Name(), "Menge");
    EXPECT_EQ(copy.Type(), 4);
  }
}

TEST(ColumnHeaderReferencesTest, DefaultHeaderHandsOutNoName) {
  ColumnHeaderReferences source{ColumnHeader()};
  clsOfflineField f;
  f.Header(source);
  EXPECT_EQ(f.Description(), "");
  EXPECT_EQ(f.lngFieldType(), 0);
}

}  // namespace
}  // namespace bontaro::testing
