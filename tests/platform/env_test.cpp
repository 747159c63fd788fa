// The environment helpers against the real process environment.
#include "bontaro/platform/env.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "config_home.h"

namespace bontaro {
namespace {

namespace fs = std::filesystem;

// Sets (or, with nullopt, removes) one environment variable for the scope.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the scope; the tests pass
  // string literals. The old value is copied before the variable changes.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(EnvTest, TempFolderFollowsTmpdirThenTemp) {
  struct Case {
    std::optional<std::string> tmpdir;
    std::optional<std::string> temp;
    std::string expected;
  };
  // TMPDIR goes before Temp, and an empty value counts as unset for both. Trailing slashes are
  // cut, so "/x/y//" gives "/x/y", but the root "/" stays as it is.
  const Case kCases[] = {
      {std::nullopt, std::nullopt, "/tmp"},
      {"", std::nullopt, "/tmp"},
      {"/var/tmp", std::nullopt, "/var/tmp"},
      {"/x/y//", std::nullopt, "/x/y"},
      {"/", std::nullopt, "/"},
      {std::nullopt, "/w/temp/", "/w/temp"},
      {"", "/w/temp", "/w/temp"},
      {"/var/tmp", "/w/temp", "/var/tmp"},
      {std::nullopt, "", "/tmp"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tmpdir.value_or("(unset)") + " / " + c.temp.value_or("(unset)"));
    // Both guards live inside the loop body, so each case starts from the environment the test was
    // started with.
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    ScopedEnv temp("Temp", c.temp);
    EXPECT_EQ(env::TempFolder(), c.expected);
  }
}

TEST(EnvTest, ComputerAndUserNamesComeFromTheSystem) {
  // HOST_NAME_MAX does not count the terminating null. The zeroed extra byte keeps the name
  // terminated even at full length.
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, HOST_NAME_MAX), 0);
  EXPECT_EQ(env::ComputerName(), host);
  EXPECT_FALSE(env::ComputerName().empty());

  passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  ScopedEnv user("USER", "someone-else");  // the user database wins over the variable
  EXPECT_EQ(env::UserName(), pw->pw_name);
}

TEST(EnvTest, LocalDateTimeTextIsTheGeneralDateForm) {
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  const std::string text = env::LocalDateTimeText();
  // The time group is optional because the general date form leaves out a time of exactly
  // midnight.
  EXPECT_TRUE(
      std::regex_match(text, std::regex("\\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d:\\d\\d)?")))
      << text;
  double serial = 0;
  // The text must also be readable again under the settings that wrote it, so this comes before
  // the switch to ISO.
  EXPECT_TRUE(ParseDateText(text, serial)) << text;
  SetRegionalSettings(RegionalSettings::Preset("ISO"));
  EXPECT_TRUE(std::regex_match(env::LocalDateTimeText(),
                               std::regex("\\d{4}-\\d\\d-\\d\\d( \\d\\d:\\d\\d:\\d\\d)?")));
}

TEST(EnvTest, ComponentFolderIsTheFolderOfThisProgram) {
  const std::string folder = env::ComponentFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::path(folder).is_absolute());
  EXPECT_TRUE(fs::is_directory(folder));
  // The library is linked statically into the test program.
  EXPECT_EQ(fs::path(folder), fs::read_symlink("/proc/self/exe").parent_path());
}

TEST(EnvTest, ViewerCommandFromVariableThenSettingThenDefault) {
  // An empty config home keeps the user's own settings out, so the first lookup finds neither
  // variable nor setting and gives the default.
  test::ConfigHome home;
  {
    ScopedEnv viewer("BONTARO_VIEWER", std::nullopt);
    EXPECT_EQ(env::ViewerCommand(), "xdg-open");
    SaveSetting(kSettingsApp, kSettingsSection, "Viewer", "mousepad");
    EXPECT_EQ(env::ViewerCommand(), "mousepad");
  }
  // The stored "mousepad" is still there, so "less" shows that the variable wins over the setting.
  ScopedEnv viewer("BONTARO_VIEWER", "less");
  EXPECT_EQ(env::ViewerCommand(), "less");
}

TEST(EnvTest, LaunchViewerReportsWhetherTheViewerStarted) {
  test::ConfigHome home;
  {
    ScopedEnv viewer("BONTARO_VIEWER", "/bin/true");
    // /bin/true ignores its arguments, so the result depends on the start alone and not on the odd
    // path.
    EXPECT_TRUE(env::LaunchViewer("/tmp/x; rm -rf / $(reboot) `id` | cat > y & \"q\""));
  }
  {
    // A missing absolute path and, below, a bare name that a PATH search does not find must both
    // come back as false: the failed start has to reach the caller.
    ScopedEnv viewer("BONTARO_VIEWER", "/nonexistent/viewer-program");
    EXPECT_FALSE(env::LaunchViewer("/tmp/file.txt"));
  }
  {
    ScopedEnv viewer("BONTARO_VIEWER", "no-such-viewer-on-the-path-4711");
    EXPECT_FALSE(env::LaunchViewer("/tmp/file.txt"));
  }
}

TEST(EnvTest, LaunchViewerPassesThePathAsOneArgumentWithoutAShell) {
  test::ConfigHome home;  // doubles as a scratch folder
  // touch creates exactly the file it is given; a shell would split this name into commands.
  const std::string name = "a b;touch pwned&&echo $(id)>`x`|y'\"*";
  const std::string path = home.path() + "/" + name;
  ScopedEnv viewer("BONTARO_VIEWER", "touch");
  ASSERT_TRUE(env::LaunchViewer(path));
  // The viewer runs on its own; wait for its file to appear.
  for (int i = 0; i < 3000 && !fs::exists(path); ++i) {
    // At most 3000 waits of 10 ms, so about 30 seconds before the check below fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(path));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(home.path())) names.push_back(e.path().filename());
  // Exactly one entry with the full name: a split name would have left several files or
  // differently named ones.
  EXPECT_EQ(names, std::vector<std::string>{name});
  // A relative name, looked up in the working directory, where a "touch pwned" run by a shell
  // would have put its file.
  EXPECT_FALSE(fs::exists("pwned"));
}

}  // namespace
}  // namespace bontaro
