// One fixture for both backends: each test runs against a fresh SQLite file and a fresh
// database on the run's PostgreSQL test server (skipped with the reason when there is none).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "tests/support/pg_server.h"

namespace bontaro::dao::testing {

enum class Backend { kSqlite, kPostgres };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "SQLite" : "PostgreSQL";
}

class BackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::kPostgres) {
      BONTARO_REQUIRE_PG();
      auto& server = bontaro::testing::PgTestServer::Get();
      db_ = server.NewDatabase("b");
      location_ = server.Uri(db_);
    } else {
      char tmpl[] = "/tmp/bontaro_backend_XXXXXX";
      ASSERT_NE(mkdtemp(tmpl), nullptr);
      dir_ = tmpl;
      location_ = (dir_ / "test.db").string();
    }
    backend::OpenOptions o;
    o.create = GetParam() == Backend::kSqlite;
    c_ = backend::Open(location_, o);
  }
  void TearDown() override {
    c_.reset();
    if (!db_.empty()) bontaro::testing::PgTestServer::Get().DropDatabase(db_);
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  // A second connection to the same database.
  std::unique_ptr<backend::Connection> Reopen() const { return backend::Open(location_, {}); }

  // "CREATE TABLE name (cols)" with the column types of this backend.
  std::string Q(const std::string& name) const { return c_->QuoteIdentifier(name); }
  std::string P(int i) const { return c_->Placeholder(i); }

  std::string location_;
  std::string db_;
  std::filesystem::path dir_;
  std::unique_ptr<backend::Connection> c_;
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
