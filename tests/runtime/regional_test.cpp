/*
 * Checks how regional settings are chosen, by preset name or from the locale variables, and that
 * they belong to a single thread. EnvScope changes the process environment for the length of a
 * block, so cases do not depend on the machine they run on. The thread test combines it with
 * RegionalScope to show that a new thread starts from the environment and not from its creator's
 * settings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "test_support.h"

namespace bontaro {
namespace {

TEST(RegionalPresetTest, SeparatorsAndPatterns) {
  struct Case {
    const char* request;
    const char* name;
    char decimal, grouping;
    const char* date;
    const char* time;
  };
  // Names match in any letter case and with an underscore for the hyphen. An unknown name falls
  // back to ISO, and the name field reports the preset found, not the one requested.
  const Case cases[] = {
      {"en-US", "en-US", '.', ',', "M/d/yyyy", "h:mm:ss tt"},
      {"de-DE", "de-DE", ',', '.', "dd.MM.yyyy", "HH:mm:ss"},
      {"de_de", "de-DE", ',', '.', "dd.MM.yyyy", "HH:mm:ss"},
      {"ISO", "ISO", '.', ',', "yyyy-MM-dd", "HH:mm:ss"},
      {"fr-FR", "ISO", '.', ',', "yyyy-MM-dd", "HH:mm:ss"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const RegionalSettings r = RegionalSettings::Preset(c.request);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.decimalSeparator, c.decimal);
    EXPECT_EQ(r.groupingSeparator, c.grouping);
    EXPECT_EQ(r.shortDatePattern, c.date);
    EXPECT_EQ(r.longTimePattern, c.time);
  }
}

// Sets or clears an environment variable and puts the old value back on exit.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    // The value is copied because the pointer from getenv may stop being valid once setenv changes
    // the variable. An empty optional means the variable was unset, which differs from set but
    // empty.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvScope() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // The pointer is kept, not copied, so the name must outlive the scope; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(RegionalEnvironmentTest, LcAllThenLcNumericThenLang) {
  struct Case {
    const char* lcAll;
    const char* lcNumeric;
    const char* lang;
    const char* preset;
  };
  // The first variable that is not empty decides, even when it names no known locale: "C" in
  // LC_ALL hides the German LC_NUMERIC and gives ISO. Any of the German regions shown maps to
  // de-DE, but en_GB does not become en-US, and "dev" must not match on its first two letters.
  const Case cases[] = {
      {"de_DE.UTF-8", nullptr, nullptr, "de-DE"}, {nullptr, "de_AT.UTF-8", "en_US.UTF-8", "de-DE"},
      {nullptr, nullptr, "en_US.UTF-8", "en-US"}, {"", "", "de_CH", "de-DE"},
      {"C", "de_DE.UTF-8", nullptr, "ISO"},       {nullptr, nullptr, "en_GB.UTF-8", "ISO"},
      {nullptr, nullptr, "dev", "ISO"},           {nullptr, nullptr, nullptr, "ISO"},
      {"en_US", "de_DE", "de_DE", "en-US"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcNumeric ? c.lcNumeric : "-") +
                 " " + (c.lang ? c.lang : "-"));
    EnvScope a("LC_ALL", c.lcAll), n("LC_NUMERIC", c.lcNumeric), l("LANG", c.lang);
    EXPECT_EQ(RegionalSettings::FromEnvironment().name, c.preset);
  }
}

TEST(RegionalThreadTest, EachThreadHasItsOwnSettings) {
  testing::RegionalScope region("de-DE");
  std::string otherThreadText;
  {
    // The variable is set before the thread starts and restored after join, so the environment
    // does not change while the worker reads it.
    EnvScope a("LC_ALL", "en_US.UTF-8");
    std::thread worker([&] {
      otherThreadText = CStr(1.5);  // first use: from the environment
      SetRegionalSettings(RegionalSettings::Preset("ISO"));
    });
    worker.join();
  }
  EXPECT_EQ(otherThreadText, "1.5");
  EXPECT_EQ(CurrentRegionalSettings().name, "de-DE");
  EXPECT_EQ(CStr(1.5), "1,5");
}

}  // namespace
}  // namespace bontaro
