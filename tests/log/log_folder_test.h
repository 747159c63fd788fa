// A test fixture with a log folder of its own: logging on, the de-DE settings, an empty error
// list and no declared user name; the component state it changed is put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/regional_settings.h"
#include "temp_folder.h"

namespace bontaro {

class LogFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    saved_ = State();
    SetRegionalSettings(RegionalSettings::Preset("de-DE"));
    State().logFolder = folder_.path();
    State().loggingDisabled = false;
    State().declaredUserName = "";
    AppendError("");
  }
  void TearDown() override {
    auto& s = State();
    s.logFolder = saved_.logFolder;
    s.loggingDisabled = saved_.loggingDisabled;
    s.declaredUserName = saved_.declaredUserName;
    AppendError("");
  }

  test::TempFolder folder_;
  ComponentState saved_;
};

}  // namespace bontaro
