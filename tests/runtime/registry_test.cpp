/*
 * Checks the registry that creates objects from a class name, and the table of runtime error
 * texts. Registered factories stay in place after the call, so a test that adds one removes it
 * again by registering nullptr under the same name. The Named objects carry a label that shows
 * which factory made them.
 */
#include <gtest/gtest.h>

#include <string>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/object_registry.h"
#include "test_support.h"

namespace bontaro {
namespace {

class Named : public Object {
 public:
  explicit Named(std::string n) : name(std::move(n)) {}
  std::string name;
};

// Gives "?" for an empty pointer as well as for an object of another type, since the cast yields
// null in both cases.
std::string NameOf(const std::shared_ptr<Object>& obj) {
  auto named = std::dynamic_pointer_cast<Named>(obj);
  return named ? named->name : "?";
}

TEST(ObjectRegistryTest, CreatesByNameInAnyLetterCase) {
  RegisterObjectFactory("Test.Widget", [] { return std::make_shared<Named>("first"); });
  EXPECT_TRUE(IsObjectFactoryRegistered("test.widget"));
  const auto a = CreateObject("Test.Widget");
  const auto b = CreateObject("TEST.WIDGET");
  EXPECT_EQ(NameOf(a), "first");
  EXPECT_EQ(NameOf(b), "first");
  EXPECT_NE(a, b);  // a new object each time

  // Registering under a name that differs only in letter case replaces the earlier factory instead
  // of adding a second one.
  RegisterObjectFactory("test.WIDGET", [] { return std::make_shared<Named>("client's"); });
  EXPECT_EQ(NameOf(CreateObject("Test.Widget")), "client's");

  RegisterObjectFactory("Test.Widget", nullptr);
  EXPECT_FALSE(IsObjectFactoryRegistered("Test.Widget"));
  EXPECT_EQ(testing::RaisedNumber([] { (void)CreateObject("Test.Widget"); }), 429);
}

TEST(ObjectRegistryTest, UnknownNameAndEmptyFactoryRaise429) {
  // A factory that returns an empty pointer is treated like an unknown name, so callers of
  // CreateObject get error 429 and not a null object.
  RegisterObjectFactory("Test.Nothing", [] { return std::shared_ptr<Object>(); });
  for (const char* name : {"No.Such.Class", "Test.Nothing", ""}) {
    SCOPED_TRACE(name);
    try {
      (void)CreateObject(name);
      // Reached when CreateObject returns normally. The error is caught here rather than through
      // RaisedNumber because its description is checked too.
      FAIL() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Number(), 429);
      EXPECT_EQ(e.Description(), "ActiveX component can't create object");
    }
  }
  RegisterObjectFactory("Test.Nothing", nullptr);
}

TEST(ObjectRegistryTest, FactoryMayCreateByNameAndItsErrorsPassThrough) {
  RegisterObjectFactory("Test.Inner", [] { return std::make_shared<Named>("inner"); });
  // This factory calls CreateObject while an outer CreateObject is still running, so the registry
  // must not hold a non-recursive lock during the factory call, or the test would hang.
  RegisterObjectFactory("Test.Outer", [] { return CreateObject("Test.Inner"); });
  // The return type is spelled out because the body has no return statement and would otherwise be
  // deduced as void. Error 53 has to reach the caller unchanged, not be turned into 429.
  RegisterObjectFactory("Test.Failing", []() -> std::shared_ptr<Object> { RaiseRuntimeError(53); });
  EXPECT_EQ(NameOf(CreateObject("Test.Outer")), "inner");
  EXPECT_EQ(testing::RaisedNumber([] { (void)CreateObject("Test.Failing"); }), 53);
  for (const char* n : {"Test.Inner", "Test.Outer", "Test.Failing"})
    RegisterObjectFactory(n, nullptr);
}

TEST(RuntimeErrorTableTest, DescriptionsOfTheRuntimeErrors) {
  struct Case {
    int32_t number;
    const char* description;
  };
  // 99999 stands for numbers without an entry of their own, which share the general
  // application-defined text.
  const Case cases[] = {
      {5, "Invalid procedure call or argument"},
      {6, "Overflow"},
      {9, "Subscript out of range"},
      {11, "Division by zero"},
      {13, "Type mismatch"},
      {53, "File not found"},
      {91, "Object variable or With block variable not set"},
      {94, "Invalid use of Null"},
      {429, "ActiveX component can't create object"},
      {99999, "Application-defined or object-defined error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(RuntimeErrorDescription(c.number), c.description);
  }
}

}  // namespace
}  // namespace bontaro
