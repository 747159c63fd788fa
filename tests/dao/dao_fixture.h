// Test fixture: a fresh temporary folder per test, helpers to make databases and raw SQLite
// files, and a matcher for engine error numbers.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro::dao::testing {

class DaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/bontaro_dao_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    SetRegionalSettings(RegionalSettings::Preset("en-US"));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A new database "name" in the temporary folder, open.
  std::shared_ptr<Database> NewDb(const std::string& name = "test.mdb") {
    return DBEngine().CreateDatabase(Path(name), dbLangGeneral, dbVersion40);
  }

  // Runs SQL on a file with the plain SQLite API, as another program would.
  void RawSql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
  }

  std::filesystem::path dir_;
};

// The engine error number raised by `f`, 0 when nothing is raised.
inline int32_t ErrorOf(const std::function<void()>& f, std::string* description = nullptr) {
  try {
    f();
  } catch (const DaoError& e) {
    if (description) *description = e.Description();
    return e.Number();
  }
  return 0;
}

}  // namespace bontaro::dao::testing
