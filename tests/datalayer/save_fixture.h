// Test fixture for the saving, editing and refresh suites: a temporary folder with its own
// settings root and log folder, a real database with a table "people" (a file, or a server
// database under OnBothBackends<SaveFixture>), a message-box handler that records every box,
// and small readers of the database and the session logs.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/saving_helpers.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/message_box.h"
#include "tests/support/backend_param_fixture.h"

namespace bontaro::testing {

namespace fs = std::filesystem;

class SaveFixture : public ::testing::Test {
 public:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() /
           ("bontaro_h8_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    fs::create_directories(dir_ / "config");
    fs::create_directories(dir_ / "logs");
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    SaveSetting(kSettingsApp, kSettingsSection, "LogPath", LogDir());
    ResetState();
    ui::SetMessageBoxHandler(
        [this](const std::string& prompt, int32_t buttons, const std::string& title) {
          boxes_.push_back(title + ": " + prompt);
          return (buttons & 7) == ui::vbRetryCancel ? ui::vbCancel : ui::vbOK;
        });
    if (DatabaseKind() == Backend::Postgres) BONTARO_REQUIRE_PG();
    database_ = std::make_unique<FreshDatabase>(DatabaseKind(), dir_.string());
    dbPath_ = database_->Location();
    database_->CreateTable("people", "ID",
                           {{"name", dao::dbText, 20},
                            {"amount", dao::dbLong},
                            {"active", dao::dbBoolean},
                            {"guid", dao::dbText, 40}});
    database_->RunScript(
        {"INSERT INTO people (name, amount, active) VALUES ('Anna', 10, True), ('Bert', 20, "
         "False), ('Cleo', 30, True)"});
    db_ = dao::DBEngine().OpenDatabase(dbPath_);
  }

  void TearDown() override {
    SetTempQueryClock({});
    ui::SetClock({});
    ui::SetMessageBoxHandler({});
    ResetState();
    if (db_) db_->Close();
    db_.reset();
    database_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static void ResetState() {
    auto& s = State();
    s.database.reset();
    s.databaseSet = false;
    s.realtimeSave = false;
    s.autoGuidColumn.clear();
    s.refreshTableExists = false;
    s.loggingDisabled = false;
    s.messagesSuppressed = false;
    s.runningRecordset.reset();
    AppendError("");
  }

  std::string LogDir() const { return (dir_ / "logs").string(); }

  // A DataLayer on the test database with the rows of `sql` loaded.
  std::shared_ptr<DataLayer> Load(const std::string& sql = "SELECT * FROM people ORDER BY ID") {
    auto dl = DataLayer::Create();
    dl->SetDatabase(db_);
    dl->GetRecordset(sql);
    return dl;
  }

  // The first column of the first row of `sql`; Empty without rows.
  Variant Scalar(const std::string& sql) {
    auto rs = db_->OpenRecordset(sql, dao::dbOpenSnapshot);
    Variant v;
    if (!rs->IsEOF()) v = rs->Fields(0)->Value();
    rs->Close();
    return v;
  }
  std::string Text(const std::string& sql) { return CStr(Scalar(sql)); }
  int32_t Count(const std::string& where = "") {
    return CLng(Scalar("SELECT COUNT(*) FROM people" + (where.empty() ? "" : " WHERE " + where)));
  }
  // Names of the saved queries (views) whose name starts with `prefix`.
  std::vector<std::string> ViewsStartingWith(const std::string& prefix) {
    std::vector<std::string> names;
    auto queries = db_->QueryDefs();
    for (int32_t i = 0; i < queries->Count(); ++i) {
      const std::string n = queries->Item(i)->Name();
      if (n.rfind(prefix, 0) == 0) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The text of all session log files.
  std::string LogText() const {
    std::string all;
    for (const auto& entry : fs::directory_iterator(LogDir())) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      all += ss.str();
    }
    return all;
  }
  // The TYPE attributes of the ACTION elements in the logs, in file order.
  std::vector<std::string> ActionTypes() const {
    std::vector<std::string> types;
    const std::string text = LogText();
    const std::string open = "<ACTION TYPE=\"";
    for (size_t p = text.find(open); p != std::string::npos; p = text.find(open, p + 1)) {
      const size_t start = p + open.size();
      types.push_back(text.substr(start, text.find('"', start) - start));
    }
    return types;
  }
  static size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
  }

  static std::shared_ptr<clsOfflineRecord> RecordAt(DataLayer& dl, int32_t pos) {
    return dl.GetOfflineRecordset()->Records(pos);
  }

  // The kind of database the test runs on; OnBothBackends<> makes it the test's parameter.
  virtual Backend DatabaseKind() const { return Backend::Sqlite; }

  fs::path dir_;
  std::unique_ptr<FreshDatabase> database_;
  std::string dbPath_;
  std::shared_ptr<dao::Database> db_;
  std::vector<std::string> boxes_;
};

}  // namespace bontaro::testing
