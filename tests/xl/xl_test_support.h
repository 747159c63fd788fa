// Helpers of the spreadsheet tests: a temporary folder, whole-file reads and writes, running
// the independent reader (/usr/bin/python3 with openpyxl), and a fixture that fixes the
// regional settings and gives each test a fresh application.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bontaro/platform/spreadsheet/spreadsheet.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro::xltest {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct ProcessResult {
  int status = -1;     // exit status, -1 when it did not run or ended by a signal
  std::string output;  // standard output and standard error
};

// Runs `script` with /usr/bin/python3, the arguments appended (each quoted), and collects what
// it prints.
inline ProcessResult RunPython(const std::string& folder, const std::string& script,
                               const std::string& args) {
  const std::string file = folder + "/script.py";
  WriteBytes(file, script);
  ProcessResult r;
  const std::string command = "/usr/bin/python3 '" + file + "' " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) r.output.append(buf, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class XlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_xl_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The settings (the spreadsheet command) come from the test's own folder.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    SetRegionalSettings(RegionalSettings::Preset("en-US"));
    app_ = xl::Application::Create();
  }
  void TearDown() override {
    app_.reset();
    if (oldConfig_.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::string oldConfig_;
  std::shared_ptr<xl::Application> app_;
};

}  // namespace bontaro::xltest
