// Fixture of the analyzer suites: the DataLayer fixture (temporary folder, fresh component
// state, recorded message boxes) plus a real SQLite file with a table Sales loaded through
// GetRecordset, and readers of a column and of the error list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bontaro/calc/analyzer.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {

class AnalyzerTest : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    SetRegionalSettings(RegionalSettings::Preset("en-US"));
  }
  void TearDown() override {
    SetRegionalSettings(RegionalSettings::Preset("ISO"));
    DataLayerTest::TearDown();
  }

  // Loads `select` from a database made by `sql`; the error list is cleared afterwards.
  std::shared_ptr<DataLayer> Load(const std::string& sql, const std::string& select) {
    UseDb(MakeDb("calc" + std::to_string(++databases_) + ".mdb", sql));
    auto dl = NewLayer();
    EXPECT_TRUE(dl->GetRecordset(select)) << State().errorText;
    ClearErrors();
    return dl;
  }

  // Table Sales: ID, Art (text), Umsatz, UmsatzVorjahr (doubles), Menge (long), Notiz (text),
  // Ziel (double), with the rows given as VALUES text.
  std::shared_ptr<DataLayer> Sales(const std::string& values) {
    return Load(
        "CREATE TABLE Sales (ID INTEGER PRIMARY KEY AUTOINCREMENT, Art TEXT(20), Umsatz DOUBLE, "
        "UmsatzVorjahr DOUBLE, Menge LONG, Notiz TEXT(50), Ziel DOUBLE);"
        "INSERT INTO Sales (Art, Umsatz, UmsatzVorjahr, Menge, Notiz, Ziel) VALUES " +
            values + ";",
        "SELECT ID, Art, Umsatz, UmsatzVorjahr, Menge, Notiz, Ziel FROM Sales ORDER BY ID");
  }

  int databases_ = 0;

  static void ClearErrors() {
    State().errorText.clear();
    State().errorCounter = 0;
  }

  // The numbered lines of the error list, without their "N) " prefixes.
  static std::vector<std::string> Errors() {
    std::vector<std::string> lines;
    const std::string& text = State().errorText;
    size_t pos = 0;
    while ((pos = text.find("\r\n", pos)) != std::string::npos) {
      pos += 2;
      size_t end = text.find("\r\n", pos);
      std::string line = text.substr(pos, end == std::string::npos ? end : end - pos);
      const size_t paren = line.find(") ");
      if (paren != std::string::npos && paren < 6) line = line.substr(paren + 2);
      lines.push_back(line);
    }
    return lines;
  }

  // The values of a column (by name) of every record, as stored.
  static std::vector<Variant> Column(DataLayer& dl, const std::string& name) {
    std::vector<Variant> out;
    const int32_t pos = dl.FieldID(name);
    for (const auto& record : dl.GetOfflineRecordset()->RecordListRef().Items())
      out.push_back(record->FieldAt(pos)->Value());
    return out;
  }

  // The text forms of a column.
  static std::vector<std::string> Texts(DataLayer& dl, const std::string& name) {
    std::vector<std::string> out;
    for (const Variant& v : Column(dl, name)) out.push_back(CStr(v));
    return out;
  }
};

}  // namespace bontaro::testing
