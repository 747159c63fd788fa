// Fuzz target: the XML loader. Any bytes, as a file given to LoadFromXML, must either load or
// fail with the handler's "ReadXML: " text, never crash, hang or raise. What loads must save
// and load again to the same values, kinds, names, type codes and query text.
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/xml_value_text.h"
#include "bontaro/runtime/component_state.h"
#include "fuzz/fuzz_support.h"

namespace {

using bontaro::fuzz::Fail;

// Walks both recordsets by the same 1-based indexes and stops at the first difference. Counts are
// compared before the loops that depend on them, so b is not asked for a record or field past its
// end.
void ExpectSame(const bontaro::clsOfflineRecordset& a, const bontaro::clsOfflineRecordset& b) {
  if (a.RecordCount() != b.RecordCount()) Fail("record counts differ after a second load");
  for (int32_t i = 1; i <= a.RecordCount(); ++i) {
    auto ra = a.Records(i);
    auto rb = b.Records(i);
    if (ra->FieldCount() != rb->FieldCount()) Fail("field counts differ after a second load");
    for (int32_t j = 1; j <= ra->FieldCount(); ++j) {
      const auto* fa = ra->FieldAt(j);
      const auto* fb = rb->FieldAt(j);
      if (fa->DescriptionView() != fb->DescriptionView() ||
          fa->lngFieldType() != fb->lngFieldType())
        Fail("a field name or type differs after a second load");
      const bontaro::Variant& va = fa->ValueRef();
      const bontaro::Variant& vb = fb->ValueRef();
      // The kind is compared besides the text, so a value that returns as another type fails even
      // if both print alike.
      if (va.VarType() != vb.VarType() ||
          bontaro::xmldata::ValueText(va) != bontaro::xmldata::ValueText(vb))
        Fail("a value differs after a second load");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bontaro;
  // Runs once per process, on the first input and before any DataLayer exists.
  static const std::string folder = [] {
    fuzz::SilenceMessageBoxes();
    const std::string temp = fuzz::ProcessTempFolder();
    setenv("XDG_CONFIG_HOME", temp.c_str(), 1);
    return temp;
  }();
  const std::string path = folder + "/input.xml";
  // The unnamed stream closes at the end of this statement, so the bytes are on file before
  // LoadFromXML opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Drops whatever the previous input left. The two settings below must follow it, because the
  // assignment replaces the whole state.
  State() = ComponentState{};
  State().loggingDisabled = true;
  State().logFolder = folder;
  {
    auto layer = DataLayer::Create();
    // A refused input is a normal result. This path returns without the reset at the end; the one
    // above covers the next run.
    if (!layer->LoadFromXML(path, true)) {
      if (layer->ErrorStatus().find("ReadXML: ") == std::string::npos)
        Fail("a failed load without the handler's text");
      return 0;
    }
    const std::string again = folder + "/again.xml";
    if (!layer->SaveAsXML(again, "Daten", true)) Fail("loaded data could not be saved");
    auto second = DataLayer::Create();
    if (!second->LoadFromXML(again, true)) Fail("saved data could not be loaded");
    if (second->SQLStringInUse() != layer->SQLStringInUse()) Fail("query text differs");
    ExpectSame(*layer->GetOfflineRecordset(), *second->GetOfflineRecordset());
  }
  // Both layers are destroyed with the block above, so their destructors still see this run's
  // state.
  State() = ComponentState{};
  return 0;
}
