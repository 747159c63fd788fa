// Fixture of the schema suite: a temporary folder for database files and settings
// (XDG_CONFIG_HOME), a message-box handler that records every box and answers with a chosen
// button, and a clean per-thread state (no open database, empty error list) around each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/ui/message_box.h"
#include "tests/support/backend_param_fixture.h"

namespace bontaro::schema_test {

using ::bontaro::testing::Backend;
using ::bontaro::testing::FreshDatabase;
using ::bontaro::testing::OnBothBackends;

struct ShownBox {
  std::string prompt;
  int32_t buttons;
  std::string title;
};

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bontaro_schema_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::filesystem::create_directories(dir_ + "/config");
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    // Session logs of the DataLayers the tests create go to the temporary folder too.
    std::filesystem::create_directories(dir_ + "/logs");
    SaveSetting(kSettingsApp, kSettingsSection, "LogPath", dir_ + "/logs");
    ResetState();
    ui::SetMessageBoxHandler(
        [this](const std::string& prompt, int32_t buttons, const std::string& title) {
          boxes_.push_back({prompt, buttons, title});
          return answer_;
        });
    if (DatabaseKind() == Backend::Postgres) BONTARO_REQUIRE_PG();
  }

  void TearDown() override {
    ResetState();
    ui::SetMessageBoxHandler(nullptr);
    made_.clear();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static void ResetState() {
    auto& state = State();
    if (state.database) {
      try {
        state.database->Close();
      } catch (...) {
      }
    }
    state.database.reset();
    state.databaseSet = false;
    state.workgroupFile.clear();
    state.workgroupUser.clear();
    state.workgroupPassword.clear();
    state.messagesSuppressed = false;
    AppendError("");
    // Workgroup credentials of the thread's engine, as a fresh process has them.
    auto& engine = dao::DBEngine();
    engine.SystemDB("");
    engine.DefaultUser("Admin");
    engine.DefaultPassword("");
  }

  // A path in the temporary folder.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A new database, with one table t(id auto-numbered, name TEXT, amount DOUBLE, ...) unless
  // `withTable` is False: file
  // `name` in the temporary folder, or a fresh server database when DatabaseKind() says so.
  // Returns its location.
  std::string MakeDatabase(const std::string& name, bool withTable = true) {
    made_.push_back(std::make_unique<FreshDatabase>(DatabaseKind(), dir_, name));
    if (withTable)
      made_.back()->CreateTable("t", "id",
                                {{"name", dao::dbText, 50},
                                 {"amount", dao::dbDouble},
                                 {"born", dao::dbDate},
                                 {"ok", dao::dbBoolean},
                                 {"note", dao::dbMemo},
                                 {"qty", dao::dbLong}});
    return made_.back()->Location();
  }

  // Opens `path` as the shared open database, as a DataLayer or the table manager would.
  void OpenShared(const std::string& path) {
    State().database = dao::DBEngine().OpenDatabase(path);
    State().databaseSet = true;
  }

  // Runs SQL on a connection of its own.
  void Exec(const std::string& path, const std::string& sql) {
    auto db = dao::DBEngine().OpenDatabase(path);
    db->ExecuteScript(sql);
    db->Close();
  }

  // The first column of every row of `sql`, as text, through a connection of its own.
  std::vector<std::string> Column(const std::string& path, const std::string& sql);

  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Boxes shown so far whose title is `title`.
  int CountBoxes(const std::string& title) const {
    int n = 0;
    for (const auto& b : boxes_) n += b.title == title ? 1 : 0;
    return n;
  }

  // The kind of database a test makes with FreshDatabase; OnBothBackends<> makes it the test's
  // parameter.
  virtual Backend DatabaseKind() const { return Backend::Sqlite; }

  std::string dir_;
  std::vector<std::unique_ptr<FreshDatabase>> made_;
  std::vector<ShownBox> boxes_;
  int32_t answer_ = ui::vbOK;
};

// The number of the AutomationError `call` raises (0 when none) and its source / description.
struct Raised {
  int32_t number = 0;
  std::string source;
  std::string description;
};
inline Raised RaisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const AutomationError& e) {
    return {e.Number(), e.Source(), e.Description()};
  }
  return {};
}

}  // namespace bontaro::schema_test
