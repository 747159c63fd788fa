// clsOfflineField: values, status mark, objects and the shared column header.
#include <gtest/gtest.h>

#include "bontaro/core/offline_field.h"
#include "bontaro/runtime/automation_error.h"
#include "core_test_support.h"

namespace bontaro::testing {
namespace {

// Checks how one field keeps a value, a status mark, a change mark and a column header apart from
// each other. Labelled and Plain are the two kinds of object handed to a field: Labelled offers a
// default value, Plain overrides nothing, and that decides between storing text and raising an
// error. The tests build their own fields, and the object test also switches a flag in the shared
// State().
class Labelled : public Object {
 public:
  bool HasDefaultValue() const override { return true; }
  Variant DefaultValue() const override { return Variant("label"); }
};
class Plain : public Object {};

using OfflineFieldTest = CoreTest;

TEST_F(OfflineFieldTest, NewFieldIsEmpty) {
  auto f = clsOfflineField::Create();
  EXPECT_TRUE(f->varValue().IsEmpty());
  EXPECT_EQ(f->Description(), "");
  EXPECT_EQ(f->lngFieldType(), 0);
  EXPECT_FALSE(f->HasChanged());
  EXPECT_FALSE(f->IsStatusSet());
  EXPECT_FALSE(f->Status());
}

TEST_F(OfflineFieldTest, NullReadsAsEmptyTextThroughValueAndAnything) {
  auto f = clsOfflineField::Create();
  f->Value(Variant::Null());
  EXPECT_TRUE(f->varValue().IsNull());  // stored as null
  // The stored null is visible through varValue alone. Value and Anything turn it into a
  // zero-length string, so their callers cannot tell null from "".
  EXPECT_EQ(f->Value().VarType(), vbString);
  EXPECT_EQ(f->Value().AsString(), "");
  EXPECT_EQ(f->Anything().AsString(), "");
}

TEST_F(OfflineFieldTest, StatusMarkOverridesAnythingOnceSet) {
  auto f = clsOfflineField::Create();
  f->Value(Variant(42));
  EXPECT_EQ(f->Anything().AsLong(), 42);
  // Setting false still counts as setting: from here Anything gives the Boolean False instead of
  // 42, which keeps a false mark distinct from no mark.
  f->FieldStatus(false);
  EXPECT_TRUE(f->IsStatusSet());
  EXPECT_FALSE(f->Status());
  ASSERT_TRUE(f->Anything().IsBoolean());
  EXPECT_FALSE(f->Anything().AsBoolean());
  f->FieldStatus(true);
  EXPECT_TRUE(f->Anything().AsBoolean());
  EXPECT_EQ(f->Value().AsLong(), 42);  // the value itself is untouched
}

TEST_F(OfflineFieldTest, ObjectsAreStoredOnlyWhenAllowed) {
  auto obj = std::make_shared<Labelled>();
  auto f = clsOfflineField::Create();
  f->Value(Variant(obj));
  // While the flag is off, the field takes the object's default value and holds the string
  // "label", not a reference.
  ASSERT_TRUE(f->varValue().IsString());
  EXPECT_EQ(f->varValue().AsString(), "label");

  State().allowStoreOfObjects = true;
  f->Value(Variant(obj));
  ASSERT_TRUE(f->Value().IsObject());
  EXPECT_EQ(f->Value().AsObject().get(), obj.get());
}

TEST_F(OfflineFieldTest, ObjectWithoutDefaultValueRaisesAndKeepsValue) {
  auto f = clsOfflineField::Create();
  f->Value(Variant("kept"));
  try {
    f->Value(Variant(std::make_shared<Plain>()));
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 438);
  }
  EXPECT_EQ(f->varValue().AsString(), "kept");
}

TEST_F(OfflineFieldTest, ValueLetLeavesChangeMarkAlone) {
  auto f = clsOfflineField::Create();
  f->Value(Variant(1));
  EXPECT_FALSE(f->HasChanged());
  f->HasChanged(true);
  // A new value neither sets the mark on a fresh field nor clears one set by hand.
  f->Value(Variant(2));
  EXPECT_TRUE(f->HasChanged());
}

TEST_F(OfflineFieldTest, SharedHeaderIsCopiedOnWrite) {
  ColumnHeader header("Name", 10);
  auto a = clsOfflineField::Create();
  auto b = clsOfflineField::Create();
  a->Header(header);
  b->Header(header);
  a->HasChanged(true);
  a->FieldStatus(true);
  EXPECT_EQ(a->DescriptionView().data(), b->DescriptionView().data());  // one copy of the name
  // Writing through one field detaches it: a reads "Other" but keeps type 10, while b and the
  // local header still read "Name".
  a->Description("Other");
  EXPECT_EQ(a->Description(), "Other");
  EXPECT_EQ(a->lngFieldType(), 10);
  EXPECT_EQ(b->Description(), "Name");
  b->lngFieldType(4);
  EXPECT_EQ(b->lngFieldType(), 4);
  EXPECT_EQ(b->Description(), "Name");
  EXPECT_EQ(header.Name(), "Name");
  EXPECT_EQ(header.Type(), 10);
  // The marks live beside the header and survive header changes.
  EXPECT_TRUE(a->HasChanged());
  EXPECT_TRUE(a->Status());
  EXPECT_TRUE(a->IsStatusSet());
  EXPECT_FALSE(b->HasChanged());
}

}  // namespace
}  // namespace bontaro::testing
