/*
 * Exercises the value types of the runtime: Variant with its type codes and text storage,
 * Collection with its positions, ByRef and the error list. The text tests build a Variant, copy,
 * move and overwrite it, and read it back, since short texts lie inside the Variant while long
 * ones share a block. The last test works on a list that outlives a single call, so it empties the
 * list before use.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {
namespace {

TEST(VariantStorage, KindsAndVarTypeCodes) {
  struct Case {
    Variant v;
    int32_t code;
  };
  // The C++ type of the argument picks the kind: 7 gives vbLong, 7LL gives vbLongLong.
  const Case cases[] = {
      {Variant(), vbEmpty},
      {Variant::Null(), vbNull},
      {Variant(true), vbBoolean},
      {Variant(uint8_t{7}), vbByte},
      {Variant(int16_t{7}), vbInteger},
      {Variant(7), vbLong},
      {Variant(7LL), vbLongLong},
      {Variant(1.5f), vbSingle},
      {Variant(1.5), vbDouble},
      {Variant(Currency{15000}), vbCurrency},
      {Variant::FromDate(2.5), vbDate},
      {Variant("abc"), vbString},
      {Variant(Variant::Bytes{1, 2}), vbByteArray},
      {Variant(std::make_shared<Object>()), vbObject},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.VarType(), c.code);
}

TEST(VariantStorage, LongAndShortTextsSurviveCopyAndMove) {
  const std::string longText(100, 'x');
  // 22 bytes still fit inline and 100 do not, so both ways of storing a text are covered.
  for (const std::string& s :
       {std::string("kurz"), std::string(22, 'y'), longText, std::string("Müller-Lüdenscheidt")}) {
    Variant a(s);
    Variant b = a;
    Variant c = std::move(a);
    EXPECT_EQ(b.AsString(), s);
    EXPECT_EQ(c.AsString(), s);
    // A Variant that was moved from is Empty, not merely unspecified.
    EXPECT_TRUE(a.IsEmpty());
    b = c;
    // Self-assignment must not release the text before it is taken over.
    b = b;
    EXPECT_EQ(b.AsString(), s);
  }
}

TEST(VariantStorage, LongTextsAreSharedAndReleasedOnce) {
  // 23 bytes is the first length beyond the inline room; NUL bytes are part of the text.
  const std::string texts[] = {std::string(23, 'a'), std::string("with\0nul bytes inside it", 25),
                               std::string(5000, 'z')};
  for (const std::string& s : texts) {
    SCOPED_TRACE(s.size());
    Variant original(s);
    {
      Variant other(std::string(40, 'o'));
      other = original;  // a long text over another one releases the old block
      EXPECT_EQ(other.AsString().data(), original.AsString().data());  // shared, not copied
    }
    // Copies made and dropped on several threads at once leave the text intact.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // The threads only read the original, yet each copy and each drop changes the holders of the
      // same block concurrently.
      threads.emplace_back([&original] {
        for (int i = 0; i < 1000; ++i) {
          Variant copy = original;
          Variant moved = std::move(copy);
          (void)moved;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(original.AsString(), s);
    // The copies are gone by now, so overwriting the original drops the last hold on a long text.
    original = Variant(1);
    EXPECT_EQ(original.VarType(), vbLong);
  }
}

TEST(VariantStorage, RawAccessorOfWrongKindRaisesTypeMismatch) {
  try {
    (void)Variant(3).AsString();
    // Reached only when AsString raises nothing.
    FAIL();
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 13);
    EXPECT_EQ(e.Description(), "Type mismatch");
  }
}

TEST(CollectionTest, AddBeforeAfterRemoveAndErrors) {
  Collection<int> c;
  c.Add(1);
  c.Add(3);
  c.Add(0, 1);                // before the first
  // The list goes from 1, 3 to 0, 1, 3 and then to 0, 1, 2, 3, so position i holds i - 1.
  c.Add(2, std::nullopt, 2);  // after the second
  ASSERT_EQ(c.Count(), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(c.Item(i), i - 1);
  c.Remove(1);
  EXPECT_EQ(c.Item(1), 1);
  // Positions start at 1, so 0 is out of range, as is 9 with three items left.
  EXPECT_THROW(c.Item(0), AutomationError);
  EXPECT_THROW(c.Remove(9), AutomationError);
  EXPECT_THROW(c.Add(5, 9), AutomationError);
}

void Clamp(ByRef<int32_t> v) {
  if (*v > 4) v.set(4);
}

TEST(ByRefTest, WritesBackToVariablesNotToLiterals) {
  int32_t x = 9;
  Clamp(x);
  EXPECT_EQ(x, 4);
  Clamp(9);  // a literal binds to the parameter's own copy
}

TEST(ErrorList, NumberedAndUnnumberedAppends) {
  // An empty text clears the list and restarts the numbering; an unnumbered entry uses up no
  // number, so B gets 2.
  AppendError("");
  AppendError("A");
  AppendErrorUnnumbered("x");
  AppendError("B");
  EXPECT_EQ(ErrorList(), "\r\n1) A\r\nx\r\n2) B");
  AppendError("");
  AppendError("C");
  EXPECT_EQ(ErrorList(), "\r\n1) C");
}

}  // namespace
}  // namespace bontaro
