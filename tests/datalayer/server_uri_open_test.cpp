// A server URI given where the DataLayer takes a database path: it is never taken for a file
// name, so no file or folder of that name is made, and its password shows in no message, also
// when the server cannot be reached.
#include <unistd.h>

#include <functional>

#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {
namespace {

class ServerUriOpenTest : public DataLayerTest {};

int32_t ErrorOfEngine(const std::function<void()>& f, std::string* description) {
  try {
    f();
  } catch (const dao::DaoError& e) {
    *description = e.Description();
    return e.Number();
  }
  return 0;
}

TEST_F(ServerUriOpenTest, PasswordNeverReachesAMessageAndNoFileIsMade) {
  const std::string secret = "Pw-In-Uri-314";
  const std::string uri = "postgresql://ann:" + secret + "@localhost/shop";
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  auto layer = NewLayer();
  layer->SetDatabaseByPath(uri);
  EXPECT_FALSE(State().databaseSet);
  const std::string status = layer->ErrorStatus();
  EXPECT_NE(status, "");
  EXPECT_EQ(status.find(secret), std::string::npos) << status;
  for (const auto& box : boxes_)
    EXPECT_EQ(box.prompt.find(secret), std::string::npos) << box.prompt;
  // The engine reaches for the server (none listens there) and says so without the password.
  std::string description;
  EXPECT_EQ(
      ErrorOfEngine([&] { dao::DBEngine().CreateDatabase(uri, dao::dbLangGeneral); }, &description),
      dao::kErrFileNotFound);
  EXPECT_EQ(description.find(secret), std::string::npos) << description;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/postgresql:"));
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

}  // namespace
}  // namespace bontaro::testing
