// Session log files read back with pugixml after a line-by-line check of their framing.
#include "tools/bontaro/session_log_reader.h"

#include <pugixml.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

#include "bontaro/runtime/text.h"
#include "bontaro/runtime/utf8.h"

namespace bontaro::tool {
namespace {

// Compared with whole lines, so the three leading blanks count.
const char kDeletedOpen[] = "   <DeletedRecordInfo>";
const char kDeletedClose[] = "   </DeletedRecordInfo>";

// The text of an escaped XML value ("a &amp; b" -> "a & b"); false when it does not parse.
bool UnescapeValue(const std::string& escaped, std::string& value) {
  pugi::xml_document doc;
  // The wrapping element makes the bare value a document that pugixml can parse. The whitespace
  // option below keeps a value made only of blanks, which would otherwise be dropped.
  const std::string wrapped = "<v>" + escaped + "</v>";
  if (!doc.load_buffer(wrapped.data(), wrapped.size(),
                       pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8))
    return false;
  value = doc.child("v").text().get();
  return true;
}

// One deleted-record line "          <NAME>VALUE</NAME>"; false when it has another shape.
bool ParseDeletedLine(const std::string& line, std::pair<std::string, std::string>& field) {
  // Example: after ten blanks, <City>Oslo</City> has its "<" at 10 and its ">" at 15, so the name
  // is characters 11 to 14. The line is 27 long and the closing tag 7, which leaves 27 - 7 - 15 -
  // 1 = 4 characters of value from 16 on.
  const std::string indent(10, ' ');
  if (line.compare(0, indent.size(), indent) != 0 || line.size() < indent.size() + 2 ||
      line[indent.size()] != '<')
    return false;
  const size_t nameEnd = line.find('>', indent.size());
  if (nameEnd == std::string::npos) return false;
  const std::string name = line.substr(indent.size() + 1, nameEnd - indent.size() - 1);
  const std::string close = "</" + name + ">";
  // The length is tested first: it keeps the subtraction from going below zero and the closing tag
  // from overlapping the opening one.
  if (name.empty() || line.size() < nameEnd + 1 + close.size() ||
      line.compare(line.size() - close.size(), close.size(), close) != 0)
    return false;
  field.first = name;
  return UnescapeValue(line.substr(nameEnd + 1, line.size() - close.size() - nameEnd - 1),
                       field.second);
}

// `missing` is set but not cleared, so one flag can gather the result of several calls. A null
// node has no children and counts as missing.
std::string Child(const pugi::xml_node& node, const char* name, bool& missing) {
  pugi::xml_node child = node.child(name);
  if (!child) missing = true;
  return child.text().get();
}

}  // namespace

// The part of the type before its first blank, or all of it when there is none.
std::string LogAction::Kind() const {
  const size_t blank = type.find(' ');
  return blank == std::string::npos ? type : type.substr(0, blank);
}

// Text after "ID=" in the type comes first; failing that, the first deleted field named id in any
// letter case. Empty when there is neither.
std::string LogAction::Id() const {
  const size_t at = type.find("ID=");
  if (at != std::string::npos) return Trim(type.substr(at + 3));
  for (const auto& [name, value] : deleted)
    if (LCase(name) == "id") return value;
  return std::string();
}

std::string Windows1252ToUtf8(const std::string& bytes) {
  return ::bontaro::Windows1252ToUtf8(bytes, 0xFFFD);
}

// Works in two passes: the first checks the line framing and sets the deleted fields aside, the
// second parses the remaining XML and joins the two. Entries are appended to `log.actions`, so
// pass a fresh `log`; after false it may be partly filled.
bool ReadSessionLog(const std::string& path, SessionLog& log, std::string& problem) {
  // Binary mode keeps the CR characters that the check below needs.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot read " + path;
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    problem = "the file is empty";
    return false;
  }

  // Lines, each of which must end in CR LF. The deleted-record lines are taken out here:
  // they are markup whose element names are field names, which need not be XML names.
  std::string xml;
  // One block for each opening line, in file order; the entries pick them up by position further
  // down.
  std::vector<std::vector<std::pair<std::string, std::string>>> deletedBlocks;
  std::vector<size_t> xmlLineOf;  // source line of each line put into `xml`
  std::string lastLine;
  bool inDeleted = false;
  size_t lineNo = 0;
  for (size_t pos = 0; pos < bytes.size();) {
    ++lineNo;
    const size_t lf = bytes.find('\n', pos);
    // A line feed at the very start of a line has no CR of its own; testing for it first also
    // keeps lf - 1 from falling before the text.
    if (lf == std::string::npos || lf == pos || bytes[lf - 1] != '\r') {
      problem = "line " + std::to_string(lineNo) + " does not end with CR LF";
      return false;
    }
    const std::string line = Windows1252ToUtf8(bytes.substr(pos, lf - 1 - pos));
    pos = lf + 1;
    // Inside a block every line up to the closing one must be a field. The opening and closing
    // lines themselves go into `xml`, so the element stays there without its fields and its
    // presence can still be checked.
    if (inDeleted && line != kDeletedClose) {
      std::pair<std::string, std::string> field;
      if (!ParseDeletedLine(line, field)) {
        problem = "line " + std::to_string(lineNo) + ": not a deleted-record field line";
        return false;
      }
      deletedBlocks.back().push_back(std::move(field));
      continue;
    }
    if (line == kDeletedOpen) {
      inDeleted = true;
      deletedBlocks.emplace_back();
    } else if (line == kDeletedClose) {
      inDeleted = false;
    }
    xml += line;
    xml += '\n';
    xmlLineOf.push_back(lineNo);
    // Blank lines at the end are passed over. Field lines never get here, so a file cut off inside
    // a block ends on the opening line and is refused below.
    if (!Trim(line).empty()) lastLine = Trim(line);
  }

  // A session without its closing lines: complete it when it ends after a whole entry.
  if (lastLine != "</BontaroDataLayerLog>") {
    if (lastLine != "</ACTION>" && lastLine != "<LOGDATA>") {
      problem = "the file ends in the middle of an entry (line " + std::to_string(lineNo) + ")";
      return false;
    }
    // Only the two end tags are lacking after a whole entry; with them the text parses like a
    // closed log, and `closed` keeps the difference.
    xml += "</LOGDATA>\n</BontaroDataLayerLog>\n";
    log.closed = false;
  } else {
    log.closed = true;
  }

  pugi::xml_document doc;
  // The declaration names windows-1252; the text is UTF-8 by now.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(),
                      pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single,
                      pugi::encoding_utf8);
  if (!parsed) {
    // The parser reports an offset, so the line feeds before it are counted to get a line of
    // `xml`, then mapped to the file. The added end tags have no source line; an error there is
    // reported at the last line read.
    size_t xmlLine = 1;
    for (ptrdiff_t i = 0; i < parsed.offset && i < static_cast<ptrdiff_t>(xml.size()); ++i)
      if (xml[static_cast<size_t>(i)] == '\n') ++xmlLine;
    const size_t source = xmlLine <= xmlLineOf.size() ? xmlLineOf[xmlLine - 1] : lineNo;
    problem = "line " + std::to_string(source) + ": " + parsed.description();
    return false;
  }
  const pugi::xml_node root = doc.child("BontaroDataLayerLog");
  if (!root) {
    problem = "no BontaroDataLayerLog element";
    return false;
  }
  bool missing = false;
  const pugi::xml_node head = root.child("HEAD");
  log.sessionId = Child(head, "SESSIONID", missing);
  log.sessionTime = Child(head, "SESSIONTIME", missing);
  log.database = Child(head, "DATABASE", missing);
  log.computerName = Child(head, "COMPUTERNAME", missing);
  log.systemUser = Child(head, "SYSTEMUSERNAME", missing);
  log.declaredUser = Child(head, "DECLAREDUSERNAME", missing);
  // The calls above are harmless without a HEAD: they return empty texts and set `missing`.
  if (!head || missing) {
    problem = "the HEAD element or one of its six entries is missing";
    return false;
  }
  const pugi::xml_node data = root.child("LOGDATA");
  if (!data) {
    problem = "no LOGDATA element";
    return false;
  }
  size_t deletedIndex = 0;
  for (pugi::xml_node node : data.children()) {
    if (std::string(node.name()) != "ACTION" || !node.attribute("TYPE")) {
      problem = "LOGDATA holds something other than ACTION elements with a TYPE";
      return false;
    }
    LogAction action;
    action.type = node.attribute("TYPE").value();
    // Starts anew for each entry, so the message names the entry that has the gap.
    bool gap = false;
    action.time = Child(node, "ActionTime", gap);
    action.query = Child(node, "QueryString", gap);
    // Called only to check that the element is there; its fields were taken out earlier.
    Child(node, "DeletedRecordInfo", gap);
    action.field = Child(node, "FieldName", gap);
    action.oldValue = Child(node, "OldValue", gap);
    action.newValue = Child(node, "NewValue", gap);
    // The index test guards the access below. Pairing by position relies on each entry having
    // exactly one deleted-record block, even an empty one.
    if (gap || deletedIndex >= deletedBlocks.size()) {
      problem = "entry " + std::to_string(log.actions.size() + 1) + " (" + action.type +
                ") lacks one of its six elements";
      return false;
    }
    action.deleted = std::move(deletedBlocks[deletedIndex++]);
    log.actions.push_back(std::move(action));
  }
  // Optional: without the element the text is empty and reading still succeeds.
  log.errorInfo = root.child("ERRORINFO").text().get();
  return true;
}

}  // namespace bontaro::tool
