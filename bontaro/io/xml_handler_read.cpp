// clsXML::ReadXML: an XML data file as an offline recordset and its query text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bontaro/core/column_header.h"
#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/io/xml_handler.h"
#include "bontaro/io/xml_progress.h"
#include "bontaro/io/xml_value_text.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro {
namespace {

// Loads an XML data file into a new offline recordset and its query text. ReadXML clears the
// earlier results, runs Read and turns an exception into the text in error_. Read takes the whole
// file into memory, parses it there, checks the root element and collects the column headers of
// <fields>; then it builds one record per r element, matching values to columns by position. The
// recordset and the query text are handed to the members only after the last record, so a failed
// read leaves no partial data.
constexpr uint64_t kMaxFileBytes = uint64_t{256} << 20;
constexpr size_t kMaxFields = 65535;
constexpr const char* kSource = "BontaroXMLHandler";

[[noreturn]] void Fail(const std::string& description) {
  RaiseError(321, kSource, description);
}

// The whole file; at most kMaxFileBytes.
std::string ReadWholeFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) RaiseRuntimeError(52);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseRuntimeError(errno == EACCES ? 70 : 53);
  // Closes the descriptor on every way out of the function, the raised errors included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) RaiseRuntimeError(75);
  auto tooLarge = [] {
    RaiseError(7, kSource, "The file is larger than the 256 MiB an XML data file may have");
  };
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) tooLarge();
  // The size from fstat is only a starting point. The loop reads until read returns 0, so a file
  // that grows meanwhile is still read to its end, and one that shrinks is cut to the bytes
  // received.
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() >= kMaxFileBytes) {
        // With the buffer at the limit there is no room left to see the end of the file; reading
        // one more byte tells a file of exactly 256 MiB from a larger one.
        char probe;
        const ssize_t n = ::read(fd, &probe, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseRuntimeError(57);
        if (n > 0) tooLarge();
        break;
      }
      // Also reached by a file of unchanged size, because the end shows only in a further read:
      // 1000 bytes grow to 66536, read returns 0, and the final resize cuts back to 1000.
      bytes.resize(std::min<uint64_t>(kMaxFileBytes, bytes.size() + 65536));
    }
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseRuntimeError(57);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

// The whole text must be a decimal number in the int32_t range: "12" and "-3" pass, while "", "
// 12", "+12", "12a" and "2147483648" fail. After a failure `out` may still have changed, since
// "12a" stores 12 before it is refused.
bool ParseInt(const char* text, int32_t& out) {
  const char* end = text + std::strlen(text);
  const auto r = std::from_chars(text, end, out);
  return r.ec == std::errc() && r.ptr == end && end != text;
}

// The text of a node that may carry e="b64".
std::string SafeText(pugi::xml_node node) {
  const char* text = node.child_value();
  if (std::strcmp(node.attribute("e").value(), "b64") != 0) return text;
  std::string bytes;
  if (!xmldata::Base64Decode(text, bytes))
    Fail(std::string("The <") + node.name() + "> element holds no valid base64 text");
  return bytes;
}

// A name from n or, in base64, nb; `found` tells whether either was there.
std::string NameOf(pugi::xml_attribute n, pugi::xml_attribute nb, const std::string& where) {
  // When both attributes are present, nb wins; when neither is, the name is "".
  if (nb) {
    std::string bytes;
    if (!xmldata::Base64Decode(nb.value(), bytes)) Fail(where + ": the name is no valid base64");
    return bytes;
  }
  return n.value();
}

std::string Where(int64_t record, size_t field) {
  return "record " + std::to_string(record) + ", field " + std::to_string(field);
}

}  // namespace

void clsXML::ReadXML() {
  error_.clear();
  input_.reset();
  query_.clear();
  try {
    Read();
  } catch (const std::exception& e) {
    input_.reset();
    query_.clear();
    error_ = "ReadXML: " + DescriptionOf(e);
  }
}

void clsXML::Read() {
  std::string bytes = ReadWholeFile(path_);
  pugi::xml_document doc;
  // Escapes expanded, a value of blanks only kept, line ends and attribute blanks as written.
  const unsigned flags = pugi::parse_escapes | pugi::parse_cdata | pugi::parse_ws_pcdata_single;
  // The tree points into `bytes` instead of copying it, so `bytes` must outlive `doc` and must not
  // be changed while nodes are in use. Declaring it before `doc` ensures that it is destroyed
  // later.
  const pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(bytes.data(), bytes.size(), flags, pugi::encoding_auto);
  if (!parsed) {
    Fail(std::string("The file is not well-formed XML (") + parsed.description() + " at byte " +
         std::to_string(parsed.offset) + ")");
  }
  const pugi::xml_node root = doc.document_element();
  if (!root) Fail("The file has no root element");
  // Set before the remaining checks, so RootElement already returns the file's root name when one
  // of them fails.
  root_ = root.name();
  // Files of another maker's layout or of a later version of this one are not guessed at.
  if (pugi::xml_attribute format = root.attribute("format");
      format && std::strcmp(format.value(), "bontaro-offline-data") != 0)
    Fail(std::string("The file is no data file of this component (format \"") + format.value() +
         "\")");
  if (pugi::xml_attribute version = root.attribute("version");
      version && std::strcmp(version.value(), "1") != 0)
    Fail(std::string("The file has layout version ") + version.value() + "; this reader knows 1");
  const pugi::xml_node queryNode = root.child("query");
  if (!queryNode) Fail("The file has no <query> element");
  std::string query = SafeText(queryNode);
  if (query.empty()) Fail("The file holds no query text");

  // Column headers of the first record, shared by every field that names no other.
  std::vector<ColumnHeaderReferences> columns;
  for (pugi::xml_node f = root.child("fields").child("f"); f; f = f.next_sibling("f")) {
    if (columns.size() >= kMaxFields) Fail("More than 65535 fields in <fields>");
    int32_t type = 0;
    if (pugi::xml_attribute t = f.attribute("t"); t && !ParseInt(t.value(), type))
      Fail("A field has no valid type code");
    const std::string name = NameOf(f.attribute("n"), f.attribute("nb"), "<fields>");
    columns.emplace_back(ColumnHeader(name, type));
  }

  const pugi::xml_node list = root.child("records");
  if (!list) Fail("The file has no <records> element");
  int32_t announced = 0;
  // The count serves the progress window alone; the records are counted as they are read. A
  // missing or malformed count becomes 0, which keeps the window from showing. The reset is needed
  // because ParseInt may have stored the leading digits.
  if (!ParseInt(list.attribute("count").value(), announced)) announced = 0;
  auto rs = clsOfflineRecordset::Create();
  xmldata::XmlProgress progress(!noProgress_, announced, "XML-Datei wird gelesen...");
  int64_t number = 0;
  Variant value;
  std::string b64;
  for (pugi::xml_node r = list.first_child(); r; r = r.next_sibling()) {
    if (r.type() != pugi::node_element) continue;
    if (std::strcmp(r.name(), "r") != 0)
      Fail(std::string("Unexpected element <") + r.name() + "> in <records>");
    // Counted in 64 bits, so that the step past INT32_MAX is noticed instead of overflowing.
    ++number;
    if (number > INT32_MAX) Fail("More records than a recordset can hold");
    size_t width = 0;
    // A first pass counts the v elements, as the record is created with its final number of
    // fields. It also refuses foreign elements, so the second pass only has to skip nodes that are
    // not elements.
    for (pugi::xml_node v = r.first_child(); v; v = v.next_sibling()) {
      if (v.type() != pugi::node_element) continue;
      if (std::strcmp(v.name(), "v") != 0)
        Fail("Unexpected element <" + std::string(v.name()) + "> in record " +
             std::to_string(number));
      if (++width > kMaxFields) Fail("More than 65535 fields in record " + std::to_string(number));
    }
    auto record = clsOfflineRecord::CreateWithFields(static_cast<int32_t>(width));
    size_t position = 0;
    for (pugi::xml_node v = r.first_child(); v; v = v.next_sibling()) {
      if (v.type() != pugi::node_element) continue;
      ++position;
      pugi::xml_attribute k, n, nb, t, e;
      // One walk over the attributes replaces five lookups by name per value. Unknown attributes
      // are passed over, and of a repeated one the last counts.
      for (pugi::xml_attribute a = v.first_attribute(); a; a = a.next_attribute()) {
        const char* an = a.name();
        if (an[0] == 'k' && an[1] == 0)
          k = a;
        else if (an[0] == 'n' && an[1] == 0)
          n = a;
        else if (an[0] == 'n' && an[1] == 'b' && an[2] == 0)
          nb = a;
        else if (an[0] == 't' && an[1] == 0)
          t = a;
        else if (an[0] == 'e' && an[1] == 0)
          e = a;
      }
      // Fields are numbered from 1 here, while `columns` starts at 0, hence the position - 1
      // below.
      clsOfflineField* field = record->FieldAt(static_cast<int32_t>(position));
      const bool hasColumn = position <= columns.size();
      // The usual case: the value carries no name or type of its own and takes over the column's
      // header. Past the last column no header is set here.
      if (!n && !nb && !t) {
        if (hasColumn) field->Header(columns[position - 1]);
      } else {
        // Name and type are overridden separately. With a column "ID" of type 4, a v with only
        // t="8" becomes "ID" of type 8, and one with only n="Nr" becomes "Nr" of type 4.
        std::string name = n || nb     ? NameOf(n, nb, Where(number, position))
                           : hasColumn ? std::string(columns[position - 1].Header().Name())
                                       : std::string();
        int32_t type = hasColumn && !t ? columns[position - 1].Header().Type() : 0;
        if (t && !ParseInt(t.value(), type)) Fail(Where(number, position) + ": no valid type code");
        field->Header(ColumnHeader(name, type));
      }
      int32_t kind = 0;
      if (!k || !ParseInt(k.value(), kind)) Fail(Where(number, position) + ": no valid kind");
      const char* text = v.child_value();
      bool ok;
      // The e attribute is accepted for strings only; a byte array is base64 by its kind and goes
      // through ParseValue without it.
      if (e) {
        if (std::strcmp(e.value(), "b64") != 0 || kind != vbString)
          Fail(Where(number, position) + ": unknown text encoding");
        ok = xmldata::Base64Decode(text, b64);
        if (ok) value = Variant(b64);
      } else {
        ok = xmldata::ParseValue(kind, text, value);
      }
      if (!ok) {
        // Only the first 40 bytes of the text are quoted, which keeps a huge value out of the
        // error message.
        Fail(Where(number, position) + ": \"" + std::string(text).substr(0, 40) +
             "\" is no value of kind " + std::to_string(kind));
      }
      field->SetRawValue(std::move(value));
    }
    rs->AppendRecord(std::move(record));
    progress.Step(number);
  }
  rs->Tag("AllowAttach");
  input_ = std::move(rs);
  query_ = std::move(query);
}

}  // namespace bontaro
