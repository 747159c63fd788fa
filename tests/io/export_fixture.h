// Fixture for the export suites: the temporary folder (TMPDIR) is a fresh folder of the
// test, no display and no viewer are set unless a test sets them, and file contents and
// modes are read back from disk.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/regional_settings.h"
#include "tests/datalayer/datalayer_fixture.h"
#include "tests/datalayer/offline_rows.h"

namespace bontaro::testing {

class ExportTest : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    temp_ = dir_ + "/temp";
    std::filesystem::create_directories(temp_);
    for (const char* name : {"TMPDIR", "Temp", "DISPLAY", "WAYLAND_DISPLAY", "BONTARO_VIEWER"}) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
      unsetenv(name);
    }
    setenv("TMPDIR", temp_.c_str(), 1);
    SetRegionalSettings(RegionalSettings::Preset("en-US"));
  }

  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    DataLayerTest::TearDown();
  }

  // The whole file as bytes.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  // The names in the temporary folder, sorted.
  std::vector<std::string> TempNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static void ClearErrors() {
    State().errorText.clear();
    State().errorCounter = 0;
  }

  std::string temp_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace bontaro::testing
