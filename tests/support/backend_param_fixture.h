// One test fixture for both backends. A suite's fixture asks `DatabaseKind()` which kind of
// database to make; `OnBothBackends<Fixture>` answers with the test's parameter, so a suite
// written once runs on a fresh SQLite file and on a fresh database of the run's PostgreSQL test
// server (the server cases skip with the reason when there is no server).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/conversions.h"
#include "tests/support/pg_server.h"

namespace bontaro::testing {

enum class Backend { Sqlite, Postgres };

// "SQLite" / "PostgreSQL": the last part of the test names.
inline std::string BackendParamName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

// A fresh database of either kind: a new file in `folder`, or a new database on the test
// server (dropped again by the destructor). The server must be available.
class FreshDatabase {
 public:
  FreshDatabase(Backend kind, const std::string& folder, const std::string& file = "test.mdb") {
    if (kind == Backend::Postgres) {
      static std::atomic<int> counter{0};
      serverDb_ = "bp_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
      PgTestServer::Get().DropDatabase(serverDb_);
      location_ = PgTestServer::Get().Uri(serverDb_);
    } else {
      location_ = folder + "/" + file;
    }
    // The engine makes the database as a client would (on the server: with its collation).
    dao::DBEngine().CreateDatabase(location_)->Close();
  }
  ~FreshDatabase() {
    if (!serverDb_.empty()) PgTestServer::Get().DropDatabase(serverDb_);
  }
  FreshDatabase(const FreshDatabase&) = delete;
  FreshDatabase& operator=(const FreshDatabase&) = delete;

  // What SetDatabaseByPath / OpenDatabase take: the file's path or the server URI.
  const std::string& Location() const { return location_; }
  // Name of the server database; empty for a file.
  const std::string& ServerName() const { return serverDb_; }

  struct Column {
    std::string name;
    int32_t type;
    int32_t size = 0;  // of a text column; 0 for the type's default
  };
  // Creates table `name` through the engine's table definitions, which both backends take:
  // the auto-numbered primary key `key`, then `columns` (texts allow "", as columns made by
  // CREATE TABLE do).
  void CreateTable(const std::string& name, const std::string& key,
                   const std::vector<Column>& columns) const {
    auto db = dao::DBEngine().OpenDatabase(location_);
    auto def = db->CreateTableDef(name);
    auto id = def->CreateField(key, dao::dbLong);
    id->Attributes(dao::dbAutoIncrField);
    def->Fields()->Append(id);
    for (const Column& c : columns) {
      auto f = def->CreateField(c.name, c.type, c.size);
      // As a column made by CREATE TABLE: "" allowed.
      if (c.type == dao::dbText || c.type == dao::dbMemo) f->AllowZeroLength(true);
      def->Fields()->Append(f);
    }
    auto pk = def->CreateIndex("PrimaryKey");
    pk->Primary(true);
    pk->Fields(key);
    def->Indexes()->Append(pk);
    db->TableDefs()->Append(def);
    db->Close();
  }

  // Runs `statements` one by one in the engine's SQL dialect (translated for either backend),
  // on a connection of its own.
  void RunScript(const std::vector<std::string>& statements) const {
    auto db = dao::DBEngine().OpenDatabase(location_);
    for (const std::string& sql : statements) db->Execute(sql);
    db->Close();
  }

  // Every row of `sql` as texts ("NULL" for a null), read on a connection of its own.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) const {
    std::vector<std::vector<std::string>> rows;
    auto db = dao::DBEngine().OpenDatabase(location_);
    {
      auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
      while (!rs->IsEOF()) {
        std::vector<std::string> row;
        for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
          const Variant v = rs->Fields(i)->Value();
          row.push_back(v.IsNull() ? "NULL" : CStr(v));
        }
        rows.push_back(std::move(row));
        rs->MoveNext();
      }
      rs->Close();
    }
    db->Close();
    return rows;
  }

 private:
  std::string location_;
  std::string serverDb_;
};

// The parameterised form of a fixture whose database kind is `DatabaseKind()`.
template <class Fixture>
class OnBothBackends : public Fixture, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend DatabaseKind() const override { return GetParam(); }
};

}  // namespace bontaro::testing

// Runs the TEST_P cases of `fixture` on both backends.
#define BONTARO_ON_BOTH_BACKENDS(fixture)                                            \
  INSTANTIATE_TEST_SUITE_P(Backends, fixture,                                        \
                           ::testing::Values(::bontaro::testing::Backend::Sqlite,    \
                                             ::bontaro::testing::Backend::Postgres), \
                           ::bontaro::testing::BackendParamName)
