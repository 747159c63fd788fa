// Helpers of the offline data model tests: a fixture that resets the per-thread state and
// catches message boxes, and builders for small recordsets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/ui/message_box.h"

namespace bontaro::testing {

struct ShownBox {
  std::string prompt;
  int32_t buttons;
  std::string title;
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppendError("");
    State().allowStoreOfObjects = false;
    State().messagesSuppressed = false;
    SetRegionalSettings(RegionalSettings::Preset("en-US"));
    ui::SetMessageBoxHandler([this](const std::string& p, int32_t b, const std::string& t) {
      boxes.push_back({p, b, t});
      return ui::vbOK;
    });
  }
  void TearDown() override {
    ui::SetMessageBoxHandler({});
    State().allowStoreOfObjects = false;
    State().messagesSuppressed = false;
    AppendError("");
  }
  std::vector<ShownBox> boxes;
};

// A recordset with one record per value: field 1 holds the value, field 2 the record's
// 0-based number (to follow records through a sort).
inline std::shared_ptr<clsOfflineRecordset> MakeRecordset(const std::vector<Variant>& values) {
  auto rs = clsOfflineRecordset::Create();
  rs->Add(static_cast<int32_t>(values.size()));
  rs->FieldDim(2);
  for (size_t i = 0; i < values.size(); ++i) {
    auto rec = rs->Records(static_cast<int32_t>(i + 1));
    rec->Fields(1)->varValue(values[i]);
    rec->Fields(2)->varValue(static_cast<int32_t>(i));
  }
  return rs;
}

// The record numbers (field 2) in list order.
inline std::vector<int32_t> Ids(const clsOfflineRecordset& rs) {
  std::vector<int32_t> ids;
  for (const auto& rec : rs.RecordCollection()->Items()) {
    ids.push_back(rec->Fields(2)->varValue().AsLong());
  }
  return ids;
}

// The text form of field 1 of every record, in list order.
inline std::vector<std::string> Texts(const clsOfflineRecordset& rs, int32_t column = 1) {
  std::vector<std::string> out;
  for (const auto& rec : rs.RecordCollection()->Items()) {
    out.push_back(CStr(rec->Fields(column)->Value()));
  }
  return out;
}

}  // namespace bontaro::testing
