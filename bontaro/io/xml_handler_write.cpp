// clsXML::WriteXML: the records and query text of a DataLayer as an XML data file.
#include <pugixml.hpp>

#include <exception>
#include <string>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/xml_file_output.h"
#include "bontaro/io/xml_handler.h"
#include "bontaro/io/xml_progress.h"
#include "bontaro/io/xml_value_text.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro {
namespace {

using xmldata::Base64Encode;
using xmldata::IsXmlSafeText;

// Sets the text of `node`, in base64 with e="b64" when XML cannot carry it exactly.
void SetSafeText(pugi::xml_node node, const std::string& text) {
  // An empty text adds no child to the node; SafeText on the reading side returns "" for such a
  // node.
  if (IsXmlSafeText(text)) {
    if (!text.empty()) node.text().set(text.c_str(), text.size());
  } else {
    node.append_attribute("e").set_value("b64");
    const std::string b64 = Base64Encode(text);
    node.text().set(b64.c_str(), b64.size());
  }
}

// Sets a name attribute: n, or nb in base64 when the name is no XML-safe text.
void SetName(pugi::xml_node node, std::string_view name) {
  if (IsXmlSafeText(name)) {
    node.append_attribute("n").set_value(name.data(), name.size());
  } else {
    node.append_attribute("nb").set_value(Base64Encode(name).c_str());
  }
}

void SetNumber(pugi::xml_attribute attribute, int32_t value) {
  // The longest value, -2147483648, takes 11 characters and the terminating NUL.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", value);
  attribute.set_value(buf);
}

// The name and type of a column, from the first record's field.
struct ColumnRef {
  // Borrowed from a field of record 1, so that field's name must stay alive and unchanged until
  // the last record has been compared with it.
  std::string_view name;
  int32_t type = 0;
};

}  // namespace

// Exceptions end here and become the text in error_; a caller has to look at ErrorStatus to learn
// whether the file was written.
void clsXML::WriteXML() {
  error_.clear();
  try {
    Write();
  } catch (const std::exception& e) {
    error_ = "WriteXML: " + DescriptionOf(e);
  }
}

void clsXML::Write() {
  if (!binding_) RaiseRuntimeError(91);
  if (!xmldata::IsXmlName(root_)) {
    RaiseError(5, "BontaroXMLHandler", "The root element '" + root_ + "' is no XML name");
  }
  const auto rs = binding_->GetOfflineRecordset();
  if (!rs) RaiseRuntimeError(91);
  const int32_t count = rs->RecordCount();
  const auto& records = rs->RecordListRef().Items();
  // The count and the list are separate: a list longer than the count is accepted and only its
  // first `count` records are written, but a shorter one raises 9 before anything is indexed.
  if (count < 0 || static_cast<size_t>(count) > records.size()) RaiseRuntimeError(9);

  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("UTF-8");
  auto root = doc.append_child(root_.c_str());
  root.append_attribute("format").set_value("bontaro-offline-data");
  root.append_attribute("version").set_value("1");
  SetSafeText(root.append_child("query"), binding_->SQLStringInUse());

  std::vector<ColumnRef> columns;
  auto fields = root.append_child("fields");
  // A missing record 1 only leaves the columns empty here; the record loop then raises 91 for it.
  // With no records at all, <fields> stays empty and the file is still written.
  if (count > 0 && records[0]) {
    for (const auto& field : records[0]->FieldListRef().Items()) {
      if (!field) RaiseRuntimeError(91);
      columns.push_back({field->DescriptionView(), field->lngFieldType()});
      auto f = fields.append_child("f");
      SetName(f, columns.back().name);
      SetNumber(f.append_attribute("t"), columns.back().type);
    }
  }

  auto list = root.append_child("records");
  SetNumber(list.append_attribute("count"), count);
  xmldata::XmlProgress progress(!noProgress_, count, "XML-Datei wird geschrieben...");
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    const auto& record = records[static_cast<size_t>(i)];
    if (!record) RaiseRuntimeError(91);
    auto r = list.append_child("r");
    int32_t position = 0;
    for (const auto& field : record->FieldListRef().Items()) {
      if (!field) RaiseRuntimeError(91);
      // Past the width of record 1 the comparison is with the name "" and type 0. A field "Ort" of
      // type 10 there writes both n and t, a nameless one of type 0 neither.
      const ColumnRef ref = static_cast<size_t>(position) < columns.size()
                                ? columns[static_cast<size_t>(position)]
                                : ColumnRef{};
      ++position;
      const Variant& value = field->ValueRef();
      if (value.IsObject()) {
        RaiseError(13, "BontaroXMLHandler",
                   "The field '" + field->Description() + "' of record " + std::to_string(i + 1) +
                       " holds an object reference, which cannot be stored");
      }
      auto v = r.append_child("v");
      SetNumber(v.append_attribute("k"), value.VarType());
      // Only differences from the column are written. With a column "ID" of type 4, a field "ID"
      // of type 10 gets t="10" and no n, and the reader takes the name from the column at the same
      // position.
      if (field->DescriptionView() != ref.name) SetName(v, field->DescriptionView());
      if (field->lngFieldType() != ref.type)
        SetNumber(v.append_attribute("t"), field->lngFieldType());
      if (value.IsString()) {
        const std::string_view s = value.AsString();
        if (IsXmlSafeText(s)) {
          if (!s.empty()) v.text().set(s.data(), s.size());
        } else {
          v.append_attribute("e").set_value("b64");
          v.text().set(Base64Encode(s).c_str());
        }
      } else if (!value.IsEmpty() && !value.IsNull()) {
        // Empty and Null skip this step and are told apart by k alone.
        text = xmldata::ValueText(value);
        v.text().set(text.c_str(), text.size());
      }
    }
    progress.Step(i + 1);
  }

  // Created only when the tree is complete, so an error raised above leaves no temporary file and
  // does not touch the target.
  xmldata::SafeFileWriter out(path_);
  // A failed write does not show here: the writer remembers it and Commit raises it. Without
  // Commit the destructor of `out` would delete the finished temporary file.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  out.Commit();
}

}  // namespace bontaro
