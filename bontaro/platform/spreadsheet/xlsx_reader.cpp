/*
 * Loads an .xlsx package, opened with libzip and parsed with pugixml, into a workbook the caller
 * supplies. Both entry points wrap the archive in a Package and call ReadPackage, which finds the
 * workbook part through relationships, then loads shared strings and date styles before the
 * sheets, because cells refer to both by index. ReadSheet turns cells into Variants and stores
 * them; the active tab and defined names come last, since they refer to sheets by position. Limits
 * on size and counts are enforced while reading. A failure raises and leaves the sheets added so
 * far in the workbook.
 */
#include "bontaro/platform/spreadsheet/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include <zip.h>
#include <pugixml.hpp>

#include "bontaro/platform/spreadsheet/cell_address.h"
#include "bontaro/platform/spreadsheet/text_fields.h"
#include "bontaro/platform/spreadsheet/workbook.h"
#include "bontaro/platform/spreadsheet/worksheet.h"
#include "bontaro/platform/spreadsheet/xl_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/utf8.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::xl {
namespace {

// Rounds down to whole units: 268435456 bytes give "256 MiB".
std::string MiB(int64_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

// ----- The zip package ----------------------------------------------------------------------

class Package {
 public:
  // Takes over the zip handle, but only refers to `limits`, which must outlive the package.
  Package(zip_t* zip, const XlsxLimits& limits) : zip_(zip), limits_(limits) {}
  // Discarding closes the archive without writing anything back, also when an exception unwinds
  // the reader.
  ~Package() { zip_discard(zip_); }
  // A copy would discard the same handle a second time.
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // The expanded bytes of part `name` (letter case ignored); nullopt when there is none.
  std::optional<std::string> Read(const std::string& name) {
    const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) != 0)
      RaiseXl("The package entry '" + name + "' is damaged.");
    // The part may use its own limit or what is left of the total, whichever is smaller: with 100
    // per part, 250 in total and 200 already read, 50 remain.
    const int64_t room = std::min(limits_.maxPartBytes, limits_.maxTotalBytes - total_);
    // An entry that admits to being too large is refused before it is expanded. The size is only a
    // claim, so the loop below counts the real bytes as well.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(room)) TooLarge(name);
    zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
    if (!file)
      RaiseXl("The package entry '" + name + "' cannot be read: " + zip_strerror(zip_) + ".");
    std::string out;
    // The claimed size only sizes the first allocation, never beyond 16 MiB.
    if (st.valid & ZIP_STAT_SIZE)
      out.reserve(static_cast<size_t>(std::min<zip_uint64_t>(st.size, 16u << 20)));
    char buf[1 << 16];
    for (;;) {
      const zip_int64_t n = zip_fread(file, buf, sizeof buf);
      if (n < 0) {
        // The message belongs to the open entry, so it is copied before the entry is closed.
        const std::string why = zip_file_strerror(file);
        zip_fclose(file);
        RaiseXl("The package entry '" + name + "' is damaged: " + why + ".");
      }
      if (n == 0) break;
      // Tested before the append, so `out` does not grow past `room`. The entry is closed by hand
      // because TooLarge throws and no destructor would do it.
      if (static_cast<int64_t>(out.size()) + n > room) {
        zip_fclose(file);
        TooLarge(name);
      }
      out.append(buf, static_cast<size_t>(n));
    }
    zip_fclose(file);
    // Counts what was really expanded, and a part read twice counts twice.
    total_ += static_cast<int64_t>(out.size());
    return out;
  }

 private:
  [[noreturn]] void TooLarge(const std::string& name) const {
    RaiseXl("The package entry '" + name + "' expands beyond the limit (" +
            MiB(limits_.maxPartBytes) + " for one part, " + MiB(limits_.maxTotalBytes) +
            " for the whole package).");
  }
  zip_t* zip_;
  const XlsxLimits& limits_;
  // Expanded bytes of the parts returned so far; it shrinks the room of the next Read.
  int64_t total_ = 0;
};

// ----- XML helpers ---------------------------------------------------------------------------

const char* Local(const char* name) {
  // Drops a namespace prefix, so "x:row" and "row" compare equal whichever prefix the producer
  // chose. The result points into `name` and lives as long as it does.
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool Is(const pugi::xml_node& node, const char* local) {
  return std::strcmp(Local(node.name()), local) == 0;
}

// Returns a null node when nothing matches. pugixml accepts null nodes in further calls, so nested
// lookups such as Child(Child(root, "sheets"), "sheet") need no test in between.
pugi::xml_node Child(const pugi::xml_node& node, const char* local) {
  for (auto c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && Is(c, local)) return c;
  return {};
}

// The relationship id attribute ("r:id"): local name "id" with a namespace prefix.
const char* RelationshipId(const pugi::xml_node& node) {
  for (auto a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    // The prefix is required, so a plain "id" is passed over, and "sheetId" fails on its local
    // name.
    if (std::strchr(n, ':') && std::strcmp(Local(n), "id") == 0) return a.value();
  }
  return "";
}

// Buffer and document belong together: after parsing, the document's strings point into `bytes`,
// which must neither change nor move while `doc` is in use.
struct XmlPart {
  std::string bytes;  // the buffer the document is parsed in place in
  pugi::xml_document doc;
};

void ParsePart(XmlPart& part, const std::string& name) {
  // The whitespace flag keeps a blank text that is an element's only content. Without it a cell
  // text of one space would be read as "".
  const auto result = part.doc.load_buffer_inplace(
      part.bytes.data(), part.bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result)
    RaiseXl("The part '" + name + "' is no well-formed XML: " + result.description() +
            " at offset " + std::to_string(result.offset) + ".");
}

std::unique_ptr<XmlPart> ReadXml(Package& pkg, const std::string& name, bool required) {
  auto bytes = pkg.Read(name);
  if (!bytes) {
    if (required) RaiseXl("The package has no part '" + name + "'; it is no .xlsx workbook.");
    return nullptr;
  }
  // Allocated on the heap so that handing the part to the caller moves only the pointer. Moving a
  // short string could relocate its characters and leave the document pointing at the old place.
  auto part = std::make_unique<XmlPart>();
  // The bytes must be in their final place before ParsePart, which parses them there.
  part->bytes = std::move(*bytes);
  ParsePart(*part, name);
  return part;
}

// Returns -1 for a character that is no hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A text of the package as a value: "_xHHHH_" escapes (characters XML cannot carry) decoded,
// checked to be UTF-8.
Variant TextValue(std::string_view raw, const std::string& part) {
  if (!IsValidUtf8(raw)) RaiseXl("The part '" + part + "' holds text that is not valid UTF-8.");
  // Without "_x" there can be no escape, so the common text is taken over as it is.
  if (raw.find("_x") == std::string_view::npos) return Variant(raw);
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // An escape is seven characters long, so the last one sits at i + 6 and must still lie inside
    // the text.
    if (raw[i] == '_' && i + 6 < raw.size() && raw[i + 1] == 'x' && raw[i + 6] == '_') {
      uint32_t cp = 0;
      bool hex = true;
      for (size_t k = 2; k < 6; ++k) {
        const int h = HexValue(raw[i + k]);
        if (h < 0) hex = false;
        cp = cp * 16 + static_cast<uint32_t>(h < 0 ? 0 : h);
      }
      // Zero and surrogate codes are not decoded; such an escape stays in the text as written.
      if (hex && cp != 0 && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        AppendUtf8(out, cp);
        // Six here and one from the loop pass the whole escape. The decoded character is not
        // looked at again: "_x005F_x000D_" gives "_" and then the plain "x000D_".
        i += 6;
        continue;
      }
    }
    out += raw[i];
  }
  return Variant(out);
}

// The text of a shared-string item or an inline string: its <t>, or the <t> of each run
// (phonetic runs left out).
Variant RichText(const pugi::xml_node& item, const std::string& part) {
  const pugi::xml_node first = item.first_child();
  // A lone <t> is the plain case and needs no joining.
  if (first && !first.next_sibling() && Is(first, "t")) return TextValue(first.child_value(), part);
  std::string text;
  for (auto c = item.first_child(); c; c = c.next_sibling()) {
    if (Is(c, "t")) {
      text += c.child_value();
    } else if (Is(c, "r")) {
      // Formatting splits one text over several runs, so runs with "ab" and "c" give "abc".
      for (auto t = c.first_child(); t; t = t.next_sibling())
        if (Is(t, "t")) text += t.child_value();
    }
  }
  return TextValue(text, part);
}

// ----- Relationships and paths -----------------------------------------------------------------

std::string FolderOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash);
}

// The part a relationship target names, relative to `folder`; "" when it leaves the package.
std::string ResolveTarget(const std::string& folder, const std::string& target) {
  // A leading slash counts from the package root, anything else from the folder of the source
  // part: "../a.xml" seen from "xl/worksheets" becomes "xl/a.xml".
  std::string path = !target.empty() && target[0] == '/' ? target.substr(1)
                     : folder.empty()                    ? target
                                                         : folder + "/" + target;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    // With no further slash the end of the path closes the segment; `start` then moves past the
    // size and ends the loop.
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string seg = path.substr(start, slash - start);
    if (seg == "..") {
      // Going up from the root would leave the package.
      if (parts.empty()) return "";
      parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

struct Relationship {
  std::string id;
  std::string type;
  std::string part;  // resolved inside the package; "" for external or escaping targets
};

// Compares the ending only, because the same relationship type is written under different
// namespace addresses.
bool TypeIs(const std::string& type, const char* tail) {
  const size_t n = std::strlen(tail);
  return type.size() >= n && type.compare(type.size() - n, n, tail) == 0;
}

std::vector<Relationship> ReadRelationships(Package& pkg, const std::string& source) {
  const std::string folder = FolderOf(source);
  // The relationships of a part lie in "_rels" beside it: "xl/workbook.xml" gives
  // "xl/_rels/workbook.xml.rels", and the empty source, the package itself, gives "_rels/.rels".
  const std::string relsName = (folder.empty() ? std::string() : folder + "/") + "_rels/" +
                               source.substr(folder.empty() ? 0 : folder.size() + 1) + ".rels";
  std::vector<Relationship> rels;
  // The relationships part is optional; without it the list is empty and callers fall back or
  // skip.
  const auto xml = ReadXml(pkg, relsName, false);
  if (!xml) return rels;
  for (auto r = xml->doc.document_element().first_child(); r; r = r.next_sibling()) {
    if (!Is(r, "Relationship")) continue;
    Relationship rel{r.attribute("Id").value(), r.attribute("Type").value(), ""};
    if (std::strcmp(r.attribute("TargetMode").value(), "External") != 0)
      rel.part = ResolveTarget(folder, r.attribute("Target").value());
    rels.push_back(std::move(rel));
  }
  return rels;
}

// ----- Number formats --------------------------------------------------------------------------

// For each cell format (xf) index: whether it shows a date.
std::vector<bool> ReadDateStyles(Package& pkg, const std::string& part) {
  std::vector<bool> dates;
  if (part.empty()) return dates;
  const auto xml = ReadXml(pkg, part, false);
  if (!xml) return dates;
  const auto root = xml->doc.document_element();
  // Formats defined by the file, keyed by id, gathered first because the cell formats below refer
  // to them.
  std::unordered_map<int32_t, bool> custom;
  for (auto f = Child(Child(root, "numFmts"), "numFmt"); f; f = f.next_sibling())
    if (Is(f, "numFmt"))
      custom[f.attribute("numFmtId").as_int()] =
          IsDateFormatCode(f.attribute("formatCode").value());
  for (auto xf = Child(Child(root, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
    // Skipped nodes must not add an entry: the position in `dates` is the index that a cell's "s"
    // attribute carries.
    if (!Is(xf, "xf")) continue;
    const int32_t id = xf.attribute("numFmtId").as_int();
    const auto it = custom.find(id);
    // A definition in the file outranks the built-in meaning of the same id.
    dates.push_back(it != custom.end() ? it->second : IsBuiltinDateFormat(id));
  }
  return dates;
}

// ----- Sheets ----------------------------------------------------------------------------------

struct SheetContext {
  // Holds references to ReadPackage's locals and is used only while that call runs.
  const std::vector<Variant>& shared;
  const std::vector<bool>& dateStyles;
  bool date1904;
  const XlsxLimits& limits;
  // One count for all sheets, so the cell limit applies to the workbook and not to each sheet.
  int64_t& cells;
};

// Parses "B12" (no "$") into column and row; false when it is no cell reference.
bool ParseCellRef(const char* s, int32_t& column, int32_t& row) {
  int32_t c = 0;
  int i = 0;
  for (; s[i] >= 'A' && s[i] <= 'Z'; ++i) {
    if (i >= 3) return false;
    // The letters are base 26 digits from 1 to 26: "AB" gives 1 * 26 + 2 = 28.
    c = c * 26 + (s[i] - 'A' + 1);
  }
  if (i == 0 || c > kMaxColumns) return false;
  int64_t r = 0;
  int digits = 0;
  for (; s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
    r = r * 10 + (s[i] - '0');
    // Tested at each digit, so a long run of digits stops here and cannot overflow `r`.
    if (r > kMaxRows) return false;
  }
  // Trailing characters, missing digits and row 0 are refused. The outputs are written only on
  // success.
  if (s[i] != '\0' || digits == 0 || r < 1) return false;
  column = c;
  row = static_cast<int32_t>(r);
  return true;
}

[[noreturn]] void Damaged(const std::string& part, const std::string& what) {
  RaiseXl("The part '" + part + "' is damaged: " + what + ".");
}

double ParseNumber(const char* text, const std::string& part) {
  double d = 0;
  const char* end = text + std::strlen(text);
  while (text < end && (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')) ++text;
  // from_chars takes neither leading blanks nor a plus sign, so both are passed over first. It
  // ignores the locale, so "." is the decimal point whatever the regional settings are.
  if (text < end && *text == '+') ++text;
  const auto res = std::from_chars(text, end, d);
  // The number must reach the end of the text: "12x" and an empty text both raise.
  if (res.ec != std::errc() || res.ptr != end) Damaged(part, "a cell holds no number");
  return d;
}

void ReadSheet(const pugi::xml_node& root, const std::string& part, Worksheet& ws,
               SheetContext& ctx) {
  CellStore& store = ws.Store();
  const auto data = Child(root, "sheetData");
  int64_t row = 0;
  for (auto r = data.first_child(); r; r = r.next_sibling()) {
    if (!Is(r, "row")) continue;
    const auto rowAttr = r.attribute("r");
    // A row without a number follows the one before it; the first such row is 1.
    const int64_t rowNumber = rowAttr ? rowAttr.as_llong() : row + 1;
    if (rowNumber < 1 || rowNumber > kMaxRows) Damaged(part, "a row lies outside the worksheet");
    // `row` holds the last row number seen, for the next row that has none.
    row = rowNumber;
    int32_t column = 0;
    for (auto c = r.first_child(); c; c = c.next_sibling()) {
      if (!Is(c, "c")) continue;
      const char* ref = nullptr;
      // A cell without a type holds a number.
      const char* type = "n";
      int32_t style = 0;
      for (auto a = c.first_attribute(); a; a = a.next_attribute()) {
        const char* n = a.name();
        if (n[0] == 'r' && n[1] == 0)
          ref = a.value();
        else if (n[0] == 't' && n[1] == 0)
          type = a.value();
        else if (n[0] == 's' && n[1] == 0)
          style = a.as_int();
      }
      int32_t cellRow = static_cast<int32_t>(row);
      if (ref) {
        // The reference sets `column` too, so a cell without one that follows "C5" lands in column
        // 4.
        if (!ParseCellRef(ref, column, cellRow)) Damaged(part, "a cell reference is invalid");
      } else if (++column > kMaxColumns) {
        Damaged(part, "a cell lies outside the worksheet");
      }
      pugi::xml_node v;
      pugi::xml_node inlineText;
      for (auto k = c.first_child(); k; k = k.next_sibling()) {
        const char* n = Local(k.name());
        if (n[0] == 'v' && n[1] == 0)
          v = k;
        else if (std::strcmp(n, "is") == 0)
          inlineText = k;
      }
      Variant value;
      if (std::strcmp(type, "inlineStr") == 0) {
        // Without its text element the value stays Empty and the cell is skipped below.
        if (inlineText) value = RichText(inlineText, part);
      } else if (!v) {
        continue;  // a formatted empty cell
      } else if (std::strcmp(type, "s") == 0) {
        const char* text = v.child_value();
        uint64_t index = 0;
        const auto res = std::from_chars(text, text + std::strlen(text), index);
        // The index is read as unsigned, so "-1" fails to parse, and the bound keeps the lookup
        // inside the table.
        if (res.ec != std::errc() || index >= ctx.shared.size())
          Damaged(part, "a cell names a shared string that does not exist");
        value = ctx.shared[static_cast<size_t>(index)];
      } else if (std::strcmp(type, "b") == 0) {
        const std::string_view text = v.child_value();
        value = Variant(text == "1" || text == "true");
      } else if (std::strcmp(type, "str") == 0 || std::strcmp(type, "e") == 0) {
        value = TextValue(v.child_value(), part);
      } else if (std::strcmp(type, "d") == 0) {
        double serial = 0;
        // A date text that cannot be read is kept as text and does not fail the load.
        if (ParseDateText(v.child_value(), serial))
          value = Variant::FromDate(serial);
        else
          value = TextValue(v.child_value(), part);
      } else {
        const double d = ParseNumber(v.child_value(), part);
        // The style index comes from the file, so one that is negative or past the list simply
        // means no date.
        const bool isDate = style >= 0 && static_cast<size_t>(style) < ctx.dateStyles.size() &&
                            ctx.dateStyles[static_cast<size_t>(style)];
        if (isDate) {
          // Workbooks with the 1904 date system count from 1 January 1904, which is serial 1462 in
          // the 1900 system: a stored 0 becomes 1462.
          const double serial = ctx.date1904 ? d + 1462 : d;
          // Serials outside the Date range stay numbers.
          value = serial >= -657434 && serial < 2958466 ? Variant::FromDate(serial) : Variant(d);
        } else {
          value = Variant(d);
        }
      }
      // Empty values are neither stored nor counted against the limit.
      if (value.IsEmpty()) continue;
      if (++ctx.cells > ctx.limits.maxCells)
        RaiseXl("The workbook holds more than " + std::to_string(ctx.limits.maxCells) +
                " values, the limit for one file.");
      store.Set(cellRow, column, std::move(value));
    }
  }
}

// ----- The workbook ----------------------------------------------------------------------------

void ReadPackage(Package& pkg, const std::shared_ptr<Workbook>& wb, const XlsxLimits& limits) {
  std::string workbookPart;
  for (const auto& rel : ReadRelationships(pkg, ""))
    if (TypeIs(rel.type, "/officeDocument") && !rel.part.empty()) workbookPart = rel.part;
  // A package whose relationships name no workbook part is tried at the customary path.
  if (workbookPart.empty()) workbookPart = "xl/workbook.xml";
  const auto book = ReadXml(pkg, workbookPart, true);
  const auto root = book->doc.document_element();
  if (!Is(root, "workbook")) Damaged(workbookPart, "it holds no workbook");

  const auto rels = ReadRelationships(pkg, workbookPart);
  std::string sharedPart;
  std::string stylesPart;
  for (const auto& rel : rels) {
    if (TypeIs(rel.type, "/sharedStrings")) sharedPart = rel.part;
    if (TypeIs(rel.type, "/styles")) stylesPart = rel.part;
  }
  const auto pr = Child(root, "workbookPr");
  // A missing attribute reads as "", which selects the 1900 system.
  const std::string_view d1904 = pr.attribute("date1904").value();
  const bool date1904 = d1904 == "1" || d1904 == "true";

  std::vector<Variant> shared;
  if (!sharedPart.empty()) {
    if (auto sst = ReadXml(pkg, sharedPart, false)) {
      for (auto si = sst->doc.document_element().first_child(); si; si = si.next_sibling()) {
        // Entries are numbered by their position among the <si> elements, so other nodes must not
        // take up an index.
        if (!Is(si, "si")) continue;
        if (static_cast<int64_t>(shared.size()) >= limits.maxSharedStrings)
          RaiseXl("The shared-string table holds more than " +
                  std::to_string(limits.maxSharedStrings) + " entries, the limit for one file.");
        shared.push_back(RichText(si, sharedPart));
      }
    }
  }
  const std::vector<bool> dateStyles = ReadDateStyles(pkg, stylesPart);

  int64_t cells = 0;
  SheetContext ctx{shared, dateStyles, date1904, limits, cells};
  std::vector<std::string> sheetNames;  // every <sheet>, for localSheetId
  for (auto s = Child(Child(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
    if (!Is(s, "sheet")) continue;
    if (static_cast<int32_t>(sheetNames.size()) >= limits.maxSheets)
      RaiseXl("The workbook holds more than " + std::to_string(limits.maxSheets) + " sheets.");
    const std::string name = s.attribute("name").value();
    sheetNames.push_back(name);
    // The name is checked for every kind of sheet, also those skipped below, because local names
    // are built from it.
    if (!IsValidUtf8(name) || !ValidSheetName(name))
      Damaged(workbookPart, "a sheet has an invalid name");
    const std::string id = RelationshipId(s);
    std::string part;
    // The type must fit as well as the id; a chart sheet therefore leaves `part` empty.
    for (const auto& rel : rels)
      if (rel.id == id && TypeIs(rel.type, "/worksheet")) part = rel.part;
    if (part.empty()) continue;  // chart sheets and dialog sheets hold no cells
    // AddWorksheet raises when two worksheets share a name, letter case ignored.
    auto ws = wb->AddWorksheet(name);
    const auto xml = ReadXml(pkg, part, true);
    ReadSheet(xml->doc.document_element(), part, *ws, ctx);
  }
  if (wb->WorksheetCount() == 0) Damaged(workbookPart, "it holds no worksheet");

  const auto view = Child(Child(root, "bookViews"), "workbookView");
  const int32_t activeTab = view.attribute("activeTab").as_int();
  // The tab index counts chart sheets too, so it is translated through the name. With tabs "Chart"
  // and "Data", index 1 means "Data", which is worksheet 1. An index that names a skipped sheet
  // leaves the active sheet unchanged.
  if (activeTab >= 0 && activeTab < static_cast<int32_t>(sheetNames.size())) {
    for (int32_t i = 1; i <= wb->WorksheetCount(); ++i)
      if (wb->Worksheets(i)->Name() == sheetNames[static_cast<size_t>(activeTab)])
        wb->SetActiveSheet(wb->Worksheets(i).get());
  }

  int32_t names = 0;
  for (auto n = Child(Child(root, "definedNames"), "definedName"); n; n = n.next_sibling()) {
    if (!Is(n, "definedName")) continue;
    // Counted before empty names are skipped, so these use up the limit too.
    if (++names > limits.maxNames)
      RaiseXl("The workbook defines more than " + std::to_string(limits.maxNames) + " names.");
    std::string name = n.attribute("name").value();
    const std::string refersTo = n.child_value();
    if (!IsValidUtf8(name) || !IsValidUtf8(refersTo))
      RaiseXl("The part '" + workbookPart + "' holds text that is not valid UTF-8.");
    if (name.rfind("_xlnm.", 0) == 0) name.erase(0, 6);  // built-in names (Print_Area, ...)
    if (name.empty()) continue;
    if (const auto local = n.attribute("localSheetId")) {
      const int32_t id = local.as_int(-1);
      if (id < 0 || id >= static_cast<int32_t>(sheetNames.size()))
        Damaged(workbookPart, "a name belongs to a sheet that does not exist");
      // A name local to one sheet is stored with that sheet in front, as "Data!Total", so that
      // equal names on different sheets stay apart.
      name = sheetNames[static_cast<size_t>(id)] + "!" + name;
    }
    wb->Names()->AddLoaded(name, refersTo);
  }
}

zip_t* OpenSource(zip_source_t* src) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t* zip = zip_open_from_source(src, ZIP_RDONLY, &error);
  if (!zip) {
    // libzip takes over the source only when opening succeeds; after a failure it must be freed
    // here.
    zip_source_free(src);
    // The text belongs to the error object, so it is copied before that is finished.
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    RaiseXl("The file is no readable .xlsx package: " + why + ".");
  }
  zip_error_fini(&error);
  return zip;
}

}  // namespace

void ReadXlsxFile(const std::string& path, const std::shared_ptr<Workbook>& wb,
                  const XlsxLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_file_create(path.c_str(), 0, -1, &error);
  if (!src) {
    const std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    RaiseXl("Cannot read '" + path + "': " + why + ".");
  }
  zip_error_fini(&error);
  // The package owns the handle from here on, so it is released when ReadPackage returns or
  // throws.
  Package pkg(OpenSource(src), limits);
  ReadPackage(pkg, wb, limits);
}

void ReadXlsxBuffer(const void* data, size_t size, const std::shared_ptr<Workbook>& wb,
                    const XlsxLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer with the caller, who must keep it unchanged until the call returns.
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &error);
  zip_error_fini(&error);
  if (!src) RaiseXl("The package cannot be read.");
  Package pkg(OpenSource(src), limits);
  ReadPackage(pkg, wb, limits);
}

bool IsBuiltinDateFormat(int32_t id) {
  // Formats that show only a time, such as 20, count as well.
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58);
}

// Looks for a date or time letter that is really a placeholder, passing over quoted text, escaped
// characters and bracketed parts: "yyyy-mm-dd" is a date, "0.00" is not.
bool IsDateFormatCode(std::string_view code) {
  bool inQuote = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (inQuote) {
      if (c == '"') inQuote = false;
      continue;
    }
    switch (c) {
      case '"':
        inQuote = true;
        break;
      case '\\':
      case '_':
      case '*':
        ++i;  // the next character is shown as it is
        break;
      case ';':
        return false;  // only the first section counts
      case '[': {
        const size_t close = code.find(']', i);
        if (close == std::string_view::npos) return false;
        const std::string_view inner = code.substr(i + 1, close - i - 1);
        // Brackets that hold only h, m and s letters make "[h]:mm" a time. Others are skipped
        // whole, since the "d" in "[Red]0" would otherwise pass for a day.
        if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos)
          return true;  // elapsed time
        i = close;
        break;
      }
      case 'd':
      case 'D':
      case 'm':
      case 'M':
      case 'y':
      case 'Y':
      case 'h':
      case 'H':
      case 's':
      case 'S':
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace bontaro::xl
