// Fixture of the spreadsheet bridge tests: a temporary folder, fixed regional settings, a
// message-box handler that records every box, a counting factory under "Excel.Application"
// (the library's application, so tests see when one is started), no display, and the
// settings in the test's folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/platform/spreadsheet/spreadsheet.h"
#include "bontaro/runtime/object_registry.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/ui/message_box.h"

namespace bontaro::testing {

struct RecordedBox {
  std::string prompt;
  int32_t buttons;
  std::string title;
};

class ExcelBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_excel_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    SetRegionalSettings(RegionalSettings::Preset("en-US"));
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) config_ = c;
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    if (const char* d = std::getenv("DISPLAY")) display_ = d;
    ::unsetenv("DISPLAY");
    ui::SetMessageBoxHandler([this](const std::string& p, int32_t b, const std::string& t) {
      boxes_.push_back({p, b, t});
      return ui::vbOK;
    });
    RegisterObjectFactory(xl::kApplicationProgId, [this]() -> std::shared_ptr<Object> {
      auto app = xl::Application::Create();
      started_.push_back(app);
      return app;
    });
  }
  void TearDown() override {
    RegisterObjectFactory(xl::kApplicationProgId, [] { return xl::Application::Create(); });
    ui::SetMessageBoxHandler(nullptr);
    if (!display_.empty()) ::setenv("DISPLAY", display_.c_str(), 1);
    if (config_.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // A saved two-sheet workbook with one value and, when asked, two defined names.
  std::string MakeWorkbook(const std::string& name, bool withNames) {
    auto app = xl::Application::Create();
    auto wb = app->Workbooks()->Add();
    wb->Worksheets(1)->Name("Data");
    wb->Worksheets(1)->Range("B2")->Value(Variant("value at B2"));
    if (withNames) {
      wb->Names()->Add("Cell", "=Data!$B$2");
      wb->Names()->Add("Broken", "=#REF!");
    }
    wb->SaveAs(Path(name));
    return Path(name);
  }

  std::string dir_;
  std::string display_;
  std::string config_;
  std::vector<RecordedBox> boxes_;
  std::vector<std::weak_ptr<xl::Application>> started_;  // every application created by name
};

}  // namespace bontaro::testing
