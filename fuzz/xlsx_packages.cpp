/*
 * Builds .xlsx packages in memory, valid or deliberately damaged, for the reader's fuzz target and
 * its seed corpus. A package starts as a list of named parts from WorkbookParts; a part's bytes
 * may be swapped or edited before ZipParts packs the list, and WithClaimedSize patches the
 * finished archive. FuzzInputAsPackage takes this path for fuzz input, XlsxSeeds for fixed
 * samples. Text goes into the markup unescaped, which lets callers plant broken XML.
 */
#include "fuzz/xlsx_packages.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <zip.h>

namespace bontaro::fuzz {
namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the r: namespace of workbook.xml and as the prefix of relationship types, as in
// kRel + "/worksheet".
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string Xml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + body;
}

// ZIP fields are stored low byte first. The casts to unsigned char stop a byte such as 0xFF from
// widening to a negative int and flooding the high bits; the caller makes sure that at + 1 is
// inside s.
uint16_t Read16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               (static_cast<unsigned char>(s[at + 1]) << 8));
}

// Low byte first as well: 40 becomes the bytes 28 00 00 00.
void Write32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

std::string ZipParts(const std::vector<PackagePart>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* za = src ? zip_open_from_source(src, ZIP_TRUNCATE, &error) : nullptr;
  zip_error_fini(&error);
  if (!za) throw std::runtime_error("cannot create a zip archive in memory");
  // zip_close gives up the archive's hold on src; this extra reference keeps the buffer readable
  // afterwards and is released by zip_source_free below.
  zip_source_keep(src);
  for (const auto& p : parts) {
    // The trailing 0 leaves the bytes owned by parts. libzip only points at them, so they must
    // stay alive and unchanged until zip_close.
    zip_source_t* data = zip_source_buffer(za, p.bytes.data(), p.bytes.size(), 0);
    const zip_int64_t index = data ? zip_file_add(za, p.name.c_str(), data, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) throw std::runtime_error("cannot add " + p.name);
    // A fixed time stamp, so the same parts always give the same bytes.
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), 1704067200, 0);
  }
  // Compression and writing happen here, not in zip_file_add; src holds the archive only after
  // this call.
  if (zip_close(za) != 0) throw std::runtime_error("cannot write the zip archive");
  std::string out;
  if (zip_source_open(src) == 0) {
    char buf[1 << 16];
    for (zip_int64_t n; (n = zip_source_read(src, buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<size_t>(n));
    zip_source_close(src);
  }
  zip_source_free(src);
  return out;
}

// The links run from _rels/.rels to xl/workbook.xml, then through rId1 in workbook.xml.rels to
// sheet1.xml, so names and ids must agree across the parts. An empty sharedStrings leaves out both
// that part and its relationship; sheet1.xml is then the last part, which XlsxSeeds relies on when
// it edits back().
std::vector<PackagePart> WorkbookParts(const std::string& sheetData,
                                       const std::string& sharedStrings,
                                       const std::string& definedNames) {
  std::vector<PackagePart> parts;
  parts.push_back({"[Content_Types].xml",
                   Xml("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                       "content-types\"><Default Extension=\"xml\" ContentType=\"application/"
                       "xml\"/></Types>")});
  parts.push_back(
      {"_rels/.rels",
       Xml("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships\"><Relationship Id=\"rId1\" Type=\"" +
           std::string(kRel) + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")});
  parts.push_back(
      {"xl/workbook.xml",
       Xml("<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + kRel +
           "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" +
           (definedNames.empty() ? "" : "<definedNames>" + definedNames + "</definedNames>") +
           "</workbook>")});
  std::string rels = "<Relationship Id=\"rId1\" Type=\"" + std::string(kRel) +
                     "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                     "<Relationship Id=\"rId2\" Type=\"" +
                     kRel + "/styles\" Target=\"styles.xml\"/>";
  if (!sharedStrings.empty())
    rels += "<Relationship Id=\"rId3\" Type=\"" + std::string(kRel) +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  parts.push_back({"xl/_rels/workbook.xml.rels",
                   Xml("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                       "relationships\">" +
                       rels + "</Relationships>")});
  // A cell's s attribute is an index into cellXfs: 0 is the general format, 1 the built-in date
  // format 14, 2 the custom date-and-time format 164.
  parts.push_back(
      {"xl/styles.xml", Xml("<styleSheet xmlns=\"" + std::string(kMain) +
                            "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/"
                            "yyyy\\ hh:mm\"/></numFmts><cellXfs count=\"3\"><xf numFmtId=\"0\"/>"
                            "<xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>")});
  parts.push_back(
      {"xl/worksheets/sheet1.xml", Xml("<worksheet xmlns=\"" + std::string(kMain) +
                                       "\"><sheetData>" + sheetData + "</sheetData></worksheet>")});
  if (!sharedStrings.empty())
    parts.push_back({"xl/sharedStrings.xml",
                     Xml("<sst xmlns=\"" + std::string(kMain) + "\">" + sharedStrings + "</sst>")});
  return parts;
}

// The other parts stay as WorkbookParts made them, so workbookXml has to refer to rId1 to reach
// the sheet. It replaces the whole part and gets no XML declaration added.
std::vector<PackagePart> WorkbookPartsWithBook(const std::string& workbookXml) {
  auto parts = WorkbookParts("<row><c><v>1</v></c></row>");
  for (auto& p : parts)
    if (p.name == "xl/workbook.xml") p.bytes = workbookXml;
  return parts;
}

// The first byte picks the part that the rest fills: "s<row/>" becomes a package whose sheetData
// is <row/>. Whole archives (starting with "PK"), inputs under two bytes and other first bytes
// pass through unchanged.
std::string FuzzInputAsPackage(const std::string& input) {
  if (input.size() < 2 || input.compare(0, 2, "PK") == 0) return input;
  const std::string rest = input.substr(1);
  switch (input[0]) {
    case 's':
      return ZipParts(WorkbookParts(rest, "<si><t>a</t></si>"));
    case 't':
      // Four cells ask for strings 0 to 3, so up to four entries of the fuzzed table can become
      // cell values.
      return ZipParts(
          WorkbookParts("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>"
                        "<c t=\"s\"><v>2</v></c><c t=\"s\"><v>3</v></c></row>",
                        rest));
    case 'w':
      return ZipParts(WorkbookPartsWithBook(rest));
    default:
      return input;
  }
}

// Changes only the uncompressed size stated in the local header (offset 22) and in the central
// directory entry (offset 24). Data and checksum stay, so claim and content disagree. A name that
// is not found leaves the archive unchanged.
std::string WithClaimedSize(std::string zip, const std::string& name, uint32_t size) {
  // 46 is the fixed length of a central directory entry, longer than the 30 of a local header, so
  // the fixed fields read below lie inside the string. Adding to i, rather than subtracting from
  // size(), keeps a short string from wrapping round.
  for (size_t i = 0; i + 46 <= zip.size(); ++i) {
    if (zip.compare(i, 4, "PK\x03\x04") == 0 && i + 30 <= zip.size()) {
      const uint16_t len = Read16(zip, i + 26);
      if (i + 30 + len <= zip.size() && zip.compare(i + 30, len, name) == 0 && len == name.size())
        Write32(zip, i + 22, size);
    } else if (zip.compare(i, 4, "PK\x01\x02") == 0) {
      const uint16_t len = Read16(zip, i + 28);
      if (i + 46 + len <= zip.size() && zip.compare(i + 46, len, name) == 0 && len == name.size())
        Write32(zip, i + 24, size);
    }
  }
  return zip;
}

std::vector<std::pair<std::string, std::string>> XlsxSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  // Mixes cells with and without r. The truncated and claimed-size seeds are made from this one,
  // so a change here changes them too.
  const std::string valid = ZipParts(WorkbookParts(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1.5</v></c>"
      "<c r=\"C1\" s=\"1\"><v>45306</v></c><c r=\"D1\" t=\"b\"><v>1</v></c>"
      "<c r=\"E1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c></row>"
      "<row><c t=\"str\"><f>A1</f><v>text</v></c><c s=\"2\"><v>1.25</v></c></row>",
      "<si><t>shared _x000D_ text</t></si>",
      "<definedName name=\"Block\">Data!$A$1:$E$2</definedName>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Data!$A$1</definedName>"));
  seeds.push_back({"valid", valid});
  seeds.push_back({"truncated", valid.substr(0, valid.size() / 2)});
  seeds.push_back({"not_a_package", "PK\x03\x04 this is no zip archive"});
  // 64 MiB of blanks inside the sheet: a zip bomb of a few tens of KiB.
  seeds.push_back({"zip_bomb", ZipParts(WorkbookParts(std::string(64u << 20, ' ')))});
  // An entry that claims nearly 4 GiB, and one that claims less than it holds.
  seeds.push_back(
      {"claims_huge_size", WithClaimedSize(valid, "xl/worksheets/sheet1.xml", 0xFFFFFFF0u)});
  seeds.push_back({"claims_small_size", WithClaimedSize(valid, "xl/worksheets/sheet1.xml", 40)});
  // 300000 entries of 17 bytes make about 5.1 MB: under the fuzz target's 8 MiB part limit but
  // over its 100000 strings, so this one tests the count limit.
  seeds.push_back(
      {"huge_shared_strings", ZipParts(WorkbookParts("<row><c t=\"s\"><v>0</v></c></row>",
                                                     Repeat("<si><t>x</t></si>", 300000)))});
  seeds.push_back({"deep_nesting_open", ZipParts(WorkbookParts(Repeat("<row><c>", 200000)))});
  seeds.push_back({"deep_nesting_closed",
                   ZipParts(WorkbookParts(Repeat("<x>", 100000) + Repeat("</x>", 100000)))});
  seeds.push_back({"invalid_utf8", ZipParts(WorkbookParts("<row><c t=\"s\"><v>0</v></c></row>",
                                                          "<si><t>bad \xFF\xFE bytes</t></si>"))});
  seeds.push_back({"invalid_utf8_inline",
                   ZipParts(WorkbookParts("<row><c t=\"inlineStr\"><is><t>\xC0\xAF</t></is></c>"
                                          "</row>"))});
  auto lol = WorkbookParts("<row><c><v>&lol3;</v></c></row>");
  // A DOCTYPE must stand between the declaration and the root element. lol3 expands to 3 x 3 = 9
  // copies of "lol", 27 characters.
  lol.back().bytes.insert(lol.back().bytes.find("<worksheet"),
                          "<!DOCTYPE w [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">"
                          "<!ENTITY lol3 \"&lol2;&lol2;&lol2;\">]>");
  seeds.push_back({"entity_expansion", ZipParts(lol)});
  auto escape = WorkbookParts("<row><c><v>1</v></c></row>");
  for (auto& p : escape)
    if (p.name == "xl/_rels/workbook.xml.rels") {
      const size_t at = p.bytes.find("worksheets/sheet1.xml");
      // 21 is the length of "worksheets/sheet1.xml". The sheet part stays in the archive, but no
      // relationship leads to it any more.
      p.bytes.replace(at, 21, "../../../../etc/hostname");
    }
  seeds.push_back({"path_leaves_package", ZipParts(escape)});
  seeds.push_back(
      {"shared_index_out_of_range",
       ZipParts(WorkbookParts("<row><c t=\"s\"><v>7</v></c></row>", "<si><t>only</t></si>"))});
  // Row 1048576 and column XFD are the last of the grid; the second row lies one past it.
  seeds.push_back({"far_cells", ZipParts(WorkbookParts(
                                    "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"
                                    "<row r=\"1048577\"><c><v>2</v></c></row>"))});
  seeds.push_back({"bad_sheet_name", [] {
                     auto p = WorkbookParts("");
                     for (auto& part : p)
                       if (part.name == "xl/workbook.xml") {
                         const size_t at = part.bytes.find("name=\"Data\"");
                         part.bytes.replace(at, 11, "name=\"../x\"");
                       }
                     return ZipParts(p);
                   }()});
  // Delimited text for the text mode ("c", the format byte, the file).
  seeds.push_back({"text_semicolons",
                   "c\x03 ID;Name;When\r\n1;\"a;\"\"b\"\"\";2024-01-15\n2;M\xFCller;\r3;\"open"});
  // Parts for the fuzz target's part modes (see FuzzInputAsPackage).
  seeds.push_back({"part_sheet",
                   "s<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>x</t></is></c>"
                   "<c r=\"C2\" s=\"1\"><v>45000.5</v></c><c t=\"b\"><v>0</v></c>"
                   "<c t=\"e\"><v>#N/A</v></c><c t=\"d\"><v>2024-01-15T10:00:00</v></c></row>"});
  // Four entries, one for each cell that mode "t" sets up; the third puts a complete _x0041_
  // escape before a cut-off one, the fourth is empty.
  seeds.push_back({"part_strings",
                   "t<si><t xml:space=\"preserve\"> a </t></si><si><r><t>b</t></r><rPh><t>p</t>"
                   "</rPh></si><si><t>_x0041__x00</t></si><si/>"});
  // A text that looks like an escape right before a control character (found by fuzzing:
  // it must read back the same after a round trip).
  seeds.push_back({"escape_before_control", "t<si><t>_x0082\x01\x01x00 cr\r</t></si>"});
  seeds.push_back({"part_workbook",
                   "w<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + kRel +
                       "\"><workbookPr date1904=\"1\"/><bookViews><workbookView activeTab=\"0\"/>"
                       "</bookViews><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                       "</sheets><definedNames><definedName name=\"N\" localSheetId=\"0\">S!$A$1"
                       "</definedName></definedNames></workbook>"});
  return seeds;
}

}  // namespace bontaro::fuzz
