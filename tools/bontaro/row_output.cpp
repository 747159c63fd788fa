// CSV, TSV and JSON output of records, and the choice among them and the table.
#include "tools/bontaro/row_output.h"

#include <utf8proc.h>

#include <cmath>
#include <cstdio>
#include <ostream>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/io/xml_value_text.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {
namespace {

// The ISO settings for the time of a conversion, unless the user chose a regional preset (or
// always, with `always`).
class NeutralSettingsScope {
 public:
  // The settings in force are saved before they are replaced. When a preset was chosen and
  // `always` is false, the object changes nothing and its destructor restores nothing.
  explicit NeutralSettingsScope(bool always = false)
      : saved_(CurrentRegionalSettings()), active_(always || !RegionalPresetChosen()) {
    if (active_) SetRegionalSettings(RegionalSettings::Preset("ISO"));
  }
  ~NeutralSettingsScope() {
    if (active_) SetRegionalSettings(saved_);
  }
  // A copy would put the saved settings back a second time, possibly over settings made in
  // between.
  NeutralSettingsScope(const NeutralSettingsScope&) = delete;
  NeutralSettingsScope& operator=(const NeutralSettingsScope&) = delete;

 private:
  RegionalSettings saved_;
  bool active_;
};

// Empty text answers false here; whether it needs quotes is decided by the caller, because names
// and values differ in that.
bool NeedsCsvQuotes(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == ' ' || text.back() == ' ') return true;
  for (char c : text) {
    // Where char is signed, the bytes of a non-ASCII letter are negative and would pass the test
    // for control characters below 0x20. As unsigned, the 0xC3 that begins an "é" is 195 and needs
    // no quotes.
    const auto u = static_cast<unsigned char>(c);
    if (c == ',' || c == '"' || u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// A quote inside is doubled: a"b becomes "a""b".
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// The backslash is escaped too, so that a real tab (written \t) differs from a backslash followed
// by the letter t (written \\t).
std::string TsvEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<std::string> FieldNames(const clsOfflineRecord& record) {
  std::vector<std::string> names;
  for (const auto& f : record.FieldListRef().Items()) names.push_back(f->Description());
  return names;
}

// Needs at least one record, because the first one supplies the header; PrintRows checks this. The
// header also fixes the width: with three names, a record of two fields still gets both separators
// and an empty last cell, and a fourth field would not be printed. `lineEnd` closes the header and
// each record.
template <typename Cell>
void PrintSeparated(std::ostream& out,
                    const std::vector<std::shared_ptr<clsOfflineRecord>>& records, char separator,
                    const char* lineEnd, Cell cell, std::string (*name)(std::string_view)) {
  const auto header = FieldNames(*records.front());
  for (size_t c = 0; c < header.size(); ++c)
    out << (c ? std::string(1, separator) : "") << name(header[c]);
  out << lineEnd;
  for (const auto& record : records) {
    const auto& fields = record->FieldListRef().Items();
    for (size_t c = 0; c < header.size(); ++c) {
      if (c) out << separator;
      if (c < fields.size()) out << cell(fields[c]->ValueRef());
    }
    out << lineEnd;
  }
}

// An empty name stays bare, while CsvField writes an empty text as "" to set it apart from Null.
std::string CsvName(std::string_view text) {
  return NeedsCsvQuotes(text) ? Quoted(text) : std::string(text);
}

std::string TsvName(std::string_view text) {
  return TsvEscaped(text);
}

}  // namespace

// Strings are returned as they are; only the values left at the end go through CStr and so depend
// on the regional settings.
std::string MachineText(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return "";
  if (value.IsByteArray()) {
    const auto& bytes = value.AsBytes();
    return xmldata::Base64Encode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (value.IsObject()) return "<object>";
  if (value.IsString()) return std::string(value.AsString());
  // Lives until the function returns: the result is built under the neutral settings, then the
  // destructor puts the former ones back.
  NeutralSettingsScope neutral;
  return CStr(value);
}

// Null is tested before the text is made, since MachineText gives "" for Null and for an empty
// text alike.
std::string CsvField(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return "";
  const std::string text = MachineText(value);
  // An empty text is quoted so that a reader tells it from Null.
  if (text.empty() || NeedsCsvQuotes(text)) return Quoted(text);
  return text;
}

// Null and an empty text both give an empty field, so a reader of TSV cannot tell them apart.
std::string TsvField(const Variant& value) {
  return TsvEscaped(MachineText(value));
}

// Decodes one code point at a time. Each pass moves on by at least one byte, so the loop ends on
// malformed input too.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // an invalid byte becomes the replacement character
      out += "\xEF\xBF\xBD";
      ++p;
      --left;
      continue;
    }
    if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(cp));
      out += buffer;
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    }
    p += n;
    left -= n;
  }
  out += '"';
  return out;
}

std::string JsonValue(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return "null";
  if (value.IsBoolean()) return value.AsBoolean() ? "true" : "false";
  if (value.IsNumber()) {
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(value.NumberAsDouble())) return "null";
    // JSON numbers always take the point, whatever preset the user chose.
    NeutralSettingsScope neutral(true);
    return CStr(value);
  }
  return JsonString(MachineText(value));
}

void PrintRows(std::ostream& out, OutputFormat format,
               const std::vector<std::shared_ptr<clsOfflineRecord>>& records) {
  switch (format) {
    case OutputFormat::Table: {
      if (records.empty()) {
        out << "(no rows)\n";
        return;
      }
      // The table printer takes a recordset, so the records are gathered in a temporary one.
      clsOfflineRecordset view;
      for (const auto& record : records) view.AppendRecord(record);
      PrintTable(out, TableFromRecordset(view));
      out << "(" << records.size() << (records.size() == 1 ? " row)\n" : " rows)\n");
      return;
    }
    case OutputFormat::Csv:
      // PrintSeparated reads the first record, so an empty list must not reach it.
      if (!records.empty()) PrintSeparated(out, records, ',', "\r\n", CsvField, CsvName);
      return;
    case OutputFormat::Tsv:
      if (!records.empty()) PrintSeparated(out, records, '\t', "\n", TsvField, TsvName);
      return;
    case OutputFormat::Json: {
      out << "[";
      bool firstRecord = true;
      for (const auto& record : records) {
        // Names are taken from each record anew, so every object carries its own keys even when
        // the records differ in their fields. They come from the same list as `fields`, so index c
        // fits both.
        const auto names = FieldNames(*record);
        const auto& fields = record->FieldListRef().Items();
        // The comma is written before every record but the first, which leaves none after the
        // last.
        out << (firstRecord ? "\n  {" : ",\n  {");
        firstRecord = false;
        for (size_t c = 0; c < fields.size(); ++c) {
          if (c) out << ", ";
          out << JsonString(names[c]) << ": " << JsonValue(fields[c]->ValueRef());
        }
        out << "}";
      }
      out << (records.empty() ? "]\n" : "\n]\n");
      return;
    }
  }
}

}  // namespace bontaro::tool
