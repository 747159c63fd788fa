// XML benchmarks: DataLayer.SaveAsXML and LoadFromXML of 100,000 records x 8 fields (Long,
// texts, Double, Currency, Date, Boolean, Null) against pugixml alone building and writing
// the same document from ready texts, and parsing it and reading every value text. The
// written files must be the same bytes; the loaded records must equal the saved ones.
//
// Prints: bench: xml_save ours=SECONDS base=SECONDS ratio=R
//         bench: xml_load ours=SECONDS base=SECONDS ratio=R
// Optional argument: the record count (default 100000).
#include <stdlib.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/xml_value_text.h"
#include "bontaro/runtime/component_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using bontaro::Variant;

// Written by the baseline into its query element, attached to the source layer and compared again
// after loading, so all three uses share this one text.
constexpr const char* kQuery = "SELECT * FROM Bestellungen";
const char* const kNames[8] = {"ID",    "Artikel", "Preis", "Betrag",
                               "Datum", "Bezahlt", "Ort",   "Rabatt"};
// Entry j belongs to kNames[j] and to case j of ValueOf. The baseline writes the numbers as the t
// attribute, so a change here must keep all three in step.
constexpr int32_t kTypes[8] = {4, 10, 7, 5, 8, 1, 10, 4};

// Depends only on the record number (from 1) and the column (from 0), so the source layer, the
// ready texts and the load check can each recreate the same value without sharing storage.
Variant ValueOf(int64_t i, int column) {
  static const char* kCities[] = {"München", "Köln", "Berlin", "Hamburg", "Düsseldorf"};
  switch (column) {
    case 0:
      return Variant(static_cast<int32_t>(i));
    case 1:
      return Variant("Artikel " + std::to_string(i % 5000));
    case 2:
      return Variant(static_cast<double>(i) * 0.37);
    case 3:
      return Variant::FromCurrencyScaled(i * 12345);
    case 4:
      // The day part repeats every 3000 records: record 1 gives 43832.25, record 3000 gives
      // 43831.25.
      return Variant::FromDate(43831.0 + static_cast<double>(i % 3000) + 0.25);
    case 5:
      return Variant(i % 3 == 0);
    case 6:
      return Variant(kCities[i % 5]);
    default:
      // Odd records get Null; even ones get the last two digits of their number, so record 102
      // gives 2 and record 100 gives 0.
      return i % 2 ? Variant::Null() : Variant(static_cast<int32_t>(i % 100));
  }
}

std::shared_ptr<bontaro::DataLayer> SourceLayer(int64_t records) {
  auto rs = bontaro::clsOfflineRecordset::Create();
  for (int64_t i = 1; i <= records; ++i) {
    auto record = bontaro::clsOfflineRecord::CreateWithFields(8);
    for (int j = 0; j < 8; ++j) {
      // FieldAt counts from 1, while the tables and ValueOf count from 0.
      auto* f = record->FieldAt(j + 1);
      f->Description(kNames[j]);
      f->lngFieldType(kTypes[j]);
      f->SetRawValue(ValueOf(i, j));
    }
    rs->AppendRecord(std::move(record));
  }
  rs->Tag("AllowAttach");
  auto layer = bontaro::DataLayer::Create();
  layer->AttachOfflineRecordset(rs, kQuery, Variant(true));
  return layer;
}

// Both vectors are flat, record after record with 8 entries each: record i (from 1), column j sits
// at (i - 1) * 8 + j, so record 3, column 2 is entry 18.
struct Texts {  // per value: the kind attribute and the element text
  std::vector<std::string> kinds;
  std::vector<std::string> texts;
};

// Runs before any clock starts, so the baseline's time holds no value conversion. The texts come
// from the same ValueText that CheckLoaded uses.
Texts ReadyTexts(int64_t records) {
  Texts t;
  for (int64_t i = 1; i <= records; ++i) {
    for (int j = 0; j < 8; ++j) {
      const Variant v = ValueOf(i, j);
      t.kinds.push_back(std::to_string(v.VarType()));
      t.texts.push_back(bontaro::xmldata::ValueText(v));
    }
  }
  return t;
}

// Element order, attribute order and names here must match what SaveAsXML writes, because main
// compares the two files byte for byte. The time covers building the tree and writing the file;
// the tree is freed after the clock is read.
double BaselineSave(const Texts& t, int64_t records, const std::string& path) {
  const auto start = Clock::now();
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  auto root = doc.append_child("Bestellungen");
  root.append_attribute("format").set_value("bontaro-offline-data");
  root.append_attribute("version").set_value("1");
  root.append_child("query").text().set(kQuery);
  auto fields = root.append_child("fields");
  for (int j = 0; j < 8; ++j) {
    auto f = fields.append_child("f");
    f.append_attribute("n").set_value(kNames[j]);
    f.append_attribute("t").set_value(std::to_string(kTypes[j]).c_str());
  }
  auto list = root.append_child("records");
  list.append_attribute("count").set_value(std::to_string(records).c_str());
  // Runs on across records and is never reset, following the flat layout of Texts.
  size_t k = 0;
  for (int64_t i = 0; i < records; ++i) {
    auto r = list.append_child("r");
    for (int j = 0; j < 8; ++j, ++k) {
      auto v = r.append_child("v");
      v.append_attribute("k").set_value(t.kinds[k].c_str());
      // Without a text node the element is written self-closing; setting an empty text would add a
      // child node and change the bytes.
      if (!t.texts[k].empty()) v.text().set(t.texts[k].c_str());
    }
  }
  if (!doc.save_file(path.c_str(), "", pugi::format_raw, pugi::encoding_utf8)) std::exit(1);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double BaselineLoad(const std::string& path, size_t& bytesOut) {
  const auto start = Clock::now();
  pugi::xml_document doc;
  // parse_ws_pcdata_single keeps a text made only of blanks when it is the element's sole content;
  // without it pugixml would drop such a value.
  if (!doc.load_file(path.c_str(),
                     pugi::parse_escapes | pugi::parse_cdata | pugi::parse_ws_pcdata_single))
    std::exit(1);
  size_t bytes = 0;
  // Adding up the lengths forces a read of each kind and text. A value without text counts 0,
  // since child_value gives an empty string, not null.
  for (auto r : doc.document_element().child("records").children("r"))
    for (auto v : r.children("v"))
      bytes += std::strlen(v.attribute("k").value()) + std::strlen(v.child_value());
  bytesOut = bytes;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Bytes(const std::string& path) {
  // Binary mode keeps line ends untranslated, so the comparison sees the bytes as they are on
  // disk.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every loaded value has the kind and text of the saved one.
void CheckLoaded(const bontaro::DataLayer& layer, int64_t records) {
  auto rs = layer.GetOfflineRecordset();
  // The count test also guards the loop below, which indexes the list up to records - 1.
  if (!rs || rs->RecordCount() != records || layer.SQLStringInUse() != kQuery) {
    std::fprintf(stderr, "bench xml_load: loaded data differs\n");
    std::exit(1);
  }
  for (int64_t i = 1; i <= records; ++i) {
    const auto& record = rs->RecordListRef().Items()[static_cast<size_t>(i - 1)];
    for (int j = 0; j < 8; ++j) {
      const auto* f = record->FieldAt(j + 1);
      const Variant want = ValueOf(i, j);
      // The kind is compared besides the text because a number and a string can have the same
      // text, such as 5 and "5".
      if (f->DescriptionView() != kNames[j] || f->lngFieldType() != kTypes[j] ||
          f->ValueRef().VarType() != want.VarType() ||
          bontaro::xmldata::ValueText(f->ValueRef()) != bontaro::xmldata::ValueText(want)) {
        std::fprintf(stderr, "bench xml_load: record %lld field %d differs\n",
                     static_cast<long long>(i), j + 1);
        std::exit(1);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t records = argc > 1 ? std::atoll(argv[1]) : 100000;
  // mkdtemp replaces the X's in place, so this must be a writable array, not a pointer to a
  // literal.
  char pattern[] = "/tmp/bontaro_bench_xml_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  // Set before the first library call, so that whatever follows this variable lands in the
  // temporary folder and not in the user's own configuration.
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  bontaro::State().loggingDisabled = true;
  bontaro::State().logFolder = dir;
  const std::string ours = dir + "/ours.xml";
  const std::string base = dir + "/base.xml";

  auto source = SourceLayer(records);
  const Texts texts = ReadyTexts(records);
  // Start values far above any real time, so the first turn always replaces them.
  double saveOurs = 1e9, saveBase = 1e9, loadOurs = 1e9, loadBase = 1e9;
  // Best of two turns each, alternating, so one slow turn does not decide a ratio.
  for (int turn = 0; turn < 2; ++turn) {
    saveBase = std::min(saveBase, BaselineSave(texts, records, base));
    auto start = Clock::now();
    if (!source->SaveAsXML(ours, "Bestellungen", true)) {
      std::fprintf(stderr, "bench xml_save: %s\n", source->ErrorStatus().c_str());
      return 1;
    }
    saveOurs = std::min(saveOurs, std::chrono::duration<double>(Clock::now() - start).count());
    // Done once and outside both timed spans. It needs the files of both saves, so it must follow
    // them.
    if (turn == 0 && Bytes(ours) != Bytes(base)) {
      std::fprintf(stderr, "bench xml_save: the two files differ\n");
      return 1;
    }
    size_t bytes = 0;
    // Both loaders read the same file, the one SaveAsXML has just written.
    loadBase = std::min(loadBase, BaselineLoad(ours, bytes));
    start = Clock::now();
    // A fresh layer each turn, so nothing from the previous load remains; its creation counts
    // towards the load time.
    auto target = bontaro::DataLayer::Create();
    if (!target->LoadFromXML(ours, true)) {
      std::fprintf(stderr, "bench xml_load: %s\n", target->ErrorStatus().c_str());
      return 1;
    }
    loadOurs = std::min(loadOurs, std::chrono::duration<double>(Clock::now() - start).count());
    // Runs after the clock has been read, so the check does not add to the measured time.
    if (turn == 0) CheckLoaded(*target, records);
  }
  std::printf("bench: xml_save ours=%.3f base=%.3f ratio=%.2f\n", saveOurs, saveBase,
              saveOurs / saveBase);
  std::printf("bench: xml_load ours=%.3f base=%.3f ratio=%.2f\n", loadOurs, loadBase,
              loadOurs / loadBase);
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing, so cleanup
  // cannot change the exit code.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
