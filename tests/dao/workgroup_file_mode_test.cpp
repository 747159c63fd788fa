// A new workgroup file holds password hashes: it is readable by its owner only, whatever the
// umask, and a refused creation leaves an existing file as it was.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

namespace fs = std::filesystem;

using WorkgroupFileModeTest = DaoTest;

TEST_F(WorkgroupFileModeTest, NewWorkgroupFileIsOwnerOnly) {
  // With a mask of 0 the system takes no permission away, and with 022 it would still leave
  // reading to group and others. So the narrow mode has to come from the code that creates the
  // file.
  for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
    SCOPED_TRACE(mask);
    // The mask is part of the name, 022 being 18 in decimal, so the second round creates a new
    // file too.
    const std::string wg = Path("mask" + std::to_string(mask) + ".mdw");
    // The mask belongs to the whole process, so it is put back before the checks.
    const mode_t old = ::umask(mask);
    CreateWorkgroup(wg, "Admin", "geheim");
    // Adding a user changes the file under the same mask and must not widen its mode.
    AddWorkgroupUser(wg, "Mia", "x");
    ::umask(old);
    EXPECT_EQ(fs::status(wg).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(VerifyWorkgroupUser(wg, "Mia", "x"));
  }
}

TEST_F(WorkgroupFileModeTest, RefusedCreationLeavesFilesAsTheyWere) {
  const std::string existing = Path("notes.mdw");
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the creation is tried.
  std::ofstream(existing) << "mine";
  // Wider than the mode of a new workgroup file, so a refused call that still narrowed the
  // permissions would be noticed.
  fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(ErrorOf([&] { CreateWorkgroup(existing, "Admin", "a"); }), kErrDatabaseExists);
  std::ifstream in(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
  EXPECT_EQ(fs::status(existing).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  const std::string missing = Path("no/such/folder/system.mdw");
  // Which error is raised does not matter here, only that there is one and that no file is left
  // behind.
  EXPECT_NE(ErrorOf([&] { CreateWorkgroup(missing, "Admin", "a"); }), 0);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace bontaro::dao::testing
