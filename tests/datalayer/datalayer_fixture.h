// Test fixture for the DataLayer suites: a temporary folder for database files and the
// settings (XDG_CONFIG_HOME), a fresh component state per test, and a message-box handler that
// records every box and answers from a script.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/ui/message_box.h"

namespace bontaro::testing {

struct ShownBox {
  std::string prompt;
  int32_t buttons;
  std::string title;
};

class DataLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_dl_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/config");
    std::filesystem::create_directories(dir_ + "/logs");
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    ResetState();
    ui::SetMessageBoxHandler(
        [this](const std::string& prompt, int32_t buttons, const std::string& title) {
          boxes_.push_back({prompt, buttons, title});
          if (answers_.empty()) return buttons == ui::vbRetryCancel ? ui::vbCancel : ui::vbOK;
          const int32_t a = answers_.front();
          answers_.pop_front();
          return a;
        });
  }

  void TearDown() override {
    ResetState();
    ui::SetMessageBoxHandler(nullptr);
    if (oldConfig_.empty()) {
      unsetenv("XDG_CONFIG_HOME");
    } else {
      setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A clean thread state: no database, empty error list, all switches off; session logs go to
  // the temporary folder.
  void ResetState() {
    auto& s = State();
    if (s.database) {
      try {
        s.database->Close();
      } catch (...) {
      }
    }
    s = ComponentState{};
    auto& engine = dao::DBEngine();
    engine.SystemDB("");
    engine.DefaultUser("Admin");
    engine.DefaultPassword("");
  }

  // A new DataLayer whose session log writes into the temporary folder.
  std::shared_ptr<DataLayer> NewLayer() {
    auto dl = DataLayer::Create();
    State().logFolder = dir_ + "/logs";
    return dl;
  }

  // Creates database `name` in the temporary folder and runs `sql` (several statements allowed)
  // on it; returns its path.
  std::string MakeDb(const std::string& name, const std::string& sql) {
    const std::string path = dir_ + "/" + name;
    auto db = dao::DBEngine().CreateDatabase(path);
    if (!sql.empty()) db->ExecuteScript(sql);
    db->Close();
    return path;
  }

  // A database with table Kunden: ID (auto number), Name, Ort, Aktiv (Boolean), Umsatz
  // (Currency), Seit (Date) and three rows.
  std::string MakeCustomers() {
    return MakeDb("kunden.mdb",
                  "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(50), "
                  "Ort TEXT(50), Aktiv BOOLEAN, Umsatz CURRENCY, Seit DATETIME);"
                  "INSERT INTO Kunden (Name, Ort, Aktiv, Umsatz, Seit) VALUES "
                  "('Müller', 'München', -1, 100.5, '2020-01-02 00:00:00'),"
                  "('Schön', 'Köln', 0, 20, '2021-03-04 00:00:00'),"
                  "('Weiß', NULL, -1, 0, '2022-05-06 12:30:00');");
  }

  // Opens `path` as the shared database through a DataLayer.
  void UseDb(const std::string& path) {
    auto dl = NewLayer();
    dl->SetDatabaseByPath(path);
    ASSERT_TRUE(State().databaseSet) << State().errorText;
  }

  std::string dir_;
  std::string oldConfig_;
  std::vector<ShownBox> boxes_;
  std::deque<int32_t> answers_;
};

}  // namespace bontaro::testing
