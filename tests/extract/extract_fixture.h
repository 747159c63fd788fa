// Fixture for the extract suites: a DataLayer holding a small offline table (ID, Name, V)
// and its extract manager, with the error list cleared.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bontaro/extract/extract.h"
#include "bontaro/extract/extract_manager.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "tests/datalayer/datalayer_fixture.h"
#include "tests/datalayer/offline_rows.h"

namespace bontaro::testing {

class ExtractTest : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    SetRegionalSettings(RegionalSettings::Preset("en-US"));
  }

  // A DataLayer with ID 1..n, Name "N1".."Nn" and V = `values`.
  std::shared_ptr<DataLayer> Layer(const std::vector<Variant>& values) {
    auto dl = NewLayer();
    std::vector<Row> rows;
    for (size_t i = 0; i < values.size(); ++i) {
      rows.push_back(
          {Variant(static_cast<int32_t>(i + 1)), Variant("N" + std::to_string(i + 1)), values[i]});
    }
    FillTable(*dl, "ID;Name;V", rows);
    ClearErrors();
    return dl;
  }

  // The extract of `dl` with ID > 0 (every record), registered with the manager.
  std::shared_ptr<clsExtract> All(DataLayer& dl) {
    const int32_t handle = dl.Extract()->ExtractRecords("ID", ">", Variant(int32_t{0}));
    EXPECT_GT(handle, 0);
    return dl.Extract()->Extracts(handle);
  }

  static void ClearErrors() {
    State().errorText.clear();
    State().errorCounter = 0;
  }

  // The text form of column `name` of every record of the extract, in list order; the
  // position is restored.
  static std::vector<std::string> Texts(clsExtract& x, const std::string& name) {
    std::vector<std::string> out;
    const int32_t at = x.ActualPosition();
    for (int32_t i = 1; i <= x.RecordCount(); ++i) {
      x.MoveSpecific(i);
      out.push_back(CStr(x.FieldValue(name)));
    }
    x.MoveSpecific(at);
    return out;
  }

  // The number of an AutomationError raised by `f`; 0 when nothing is raised.
  template <class F>
  static int32_t ErrorNumberOf(F&& f) {
    try {
      f();
    } catch (const AutomationError& e) {
      return e.Number();
    }
    return 0;
  }
};

}  // namespace bontaro::testing
