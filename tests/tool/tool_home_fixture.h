// A fixture for the tool tests: a private home folder for the tool's settings and logs, a
// database made in it, and the tool run with that home.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "tests/tool/tool_runner.h"

namespace bontaro::testing {

class ToolHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_tool_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
  }
  // Closes what the test opened in this process and removes the home folder.
  void TearDown() override {
    auto& state = State();
    if (state.database) state.database->Close();
    state = ComponentState{};
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // Creates the database `name` in the home folder, runs `script` (the test's own schema and
  // rows, several statements) on it and closes it; its path.
  std::string MakeDatabase(const std::string& name, const std::string& script) {
    const std::string path = home_ + "/" + name;
    auto db = dao::DBEngine().CreateDatabase(path);
    db->ExecuteScript(script);
    db->Close();
    return path;
  }

  // Runs the built tool with `args` (and `input` on standard input) in the home folder.
  ToolResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    return RunTool(home_, args, input);
  }

  // The rows of `sql` on `db` through a plain SQLite connection, values joined by "|".
  static std::vector<std::string> Rows(const std::string& db, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          if (c) row += "|";
          const auto* text = sqlite3_column_text(stmt, c);
          row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(conn);
    return rows;
  }

  std::string home_;
};

}  // namespace bontaro::testing
