// The vector-backed client list box: filling, clearing and the checked ListIndex.
#include <gtest/gtest.h>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/ui/list_box.h"

namespace bontaro::ui {
namespace {

// Exercises the in-memory list box both directly and through the ListBoxClient interface, checking
// item order, the selection and the error raised for an index outside the list.
TEST(VectorListBox, FillsInOrderAndClears) {
  auto box = VectorListBox::Create();
  std::shared_ptr<ListBoxClient> client = box;  // as the component sees it
  client->AddItem("Muster, Hans");
  client->AddItem("");
  client->AddItem("@Meier");
  EXPECT_EQ(box->Items(), (std::vector<std::string>{"Muster, Hans", "", "@Meier"}));
  EXPECT_EQ(box->ListCount(), 3);
  // Adding items selects nothing; -1 means no selection.
  EXPECT_EQ(client->ListIndex(), -1);
  client->ListIndex(2);
  EXPECT_EQ(client->ListIndex(), 2);
  client->Clear();
  EXPECT_TRUE(box->Items().empty());
  EXPECT_EQ(client->ListIndex(), -1);
}

TEST(VectorListBox, ListIndexOutOfRangeRaises380AndKeepsTheSelection) {
  auto box = VectorListBox::Create();
  box->AddItem("a");
  box->AddItem("b");
  box->ListIndex(1);
  // Two items allow -1, 0 and 1, so 2 and -2 are the nearest values outside the range on either
  // side.
  for (int32_t bad : {2, -2, 100}) {
    SCOPED_TRACE(bad);
    try {
      box->ListIndex(bad);
      ADD_FAILURE() << "no error raised";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Number(), 380);
    }
    EXPECT_EQ(box->ListIndex(), 1);
  }
  box->ListIndex(-1);
  EXPECT_EQ(box->ListIndex(), -1);
  box->Clear();
  // Once the list is cleared, even index 0 is out of range.
  EXPECT_THROW(box->ListIndex(0), AutomationError);
}

}  // namespace
}  // namespace bontaro::ui
