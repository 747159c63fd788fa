// The XML handler: reads and writes the XML data files of LoadFromXML and SaveAsXML. The
// component reaches it only by the name "BontaroXMLHandler.clsXML" through the object
// registry and calls it through the XMLHandler members below, so a client may register a
// handler of its own under that name (it must derive from XMLHandler).
//
// File layout (UTF-8, written without indentation, mode 0600):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <ROOT format="bontaro-offline-data" version="1">   ROOT: the RootElement given to WriteXML
//     <query>SELECT * FROM Kunden</query>              the query text the data came from
//     <fields>                                          column names and type codes: the
//       <f n="ID" t="4"/><f n="Name" t="10"/>           fields of the first record, in order
//     </fields>
//     <records count="2">
//       <r><v k="3">1</v><v k="8">Hans</v></r>          one r per record, one v per field
//       <r><v k="3">2</v><v k="1"/></r>
//     </records>
//   </ROOT>
//
// A v element holds one value; k is its VarType code and the element text its value:
//   0 Empty and 1 Null: no text. 11 Boolean: "True" or "False".
//   17 Byte, 2 Integer, 3 Long, 20 LongLong: the decimal number.
//   4 Single, 5 Double: the shortest decimal form that reads back to the same bits
//     ("0.1", "-0", "1e+300", "inf", "nan"). 7 Date: the serial day number (days since
//     1899-12-30, time as fraction) in the same form.
//   6 Currency: the amount with exactly four decimals ("-12.3400").
//   8 String: the text itself; a text that XML cannot carry exactly (control characters
//     other than tab and LF, CR, U+FFFE, U+FFFF, or bytes that are no UTF-8) is written in
//     base64 of its bytes with e="b64". "]]>", "<" and "&" are ordinary escaped text.
//   8209 byte array: base64 of the bytes.
// A v whose field name or type code differs from the f at the same position (or that has no f
// there, where the name "" and type 0 are assumed) carries them itself: n (or nb, base64 of a
// name that is no XML-safe text) and t. The query text likewise takes e="b64" when needed;
// an f takes nb in place of n. Object references cannot be stored: writing one fails.
//
// Reading accepts exactly this layout (format and version, when present, must be these;
// unknown attributes and elements outside records are ignored). Limits: a file of at most 256 MiB
// (the parsed tree needs a small multiple of that); a record of at most 65,535 fields. Entities
// other than the five of XML and character references are never expanded; a document type
// declaration is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/object.h"

namespace bontaro {

class DataLayer;
class clsOfflineRecordset;

// The registry name of the XML handler.
inline constexpr const char* kXMLHandlerProgId = "BontaroXMLHandler.clsXML";

// The members through which the component calls an XML handler.
class XMLHandler : public Object {
 public:
  // True: no progress window.
  virtual void DisableProgressBar(const bool& value) = 0;
  // The file to read or write.
  virtual void XMLFilePath(const std::string& value) = 0;
  // The root element: given for writing, found by reading.
  virtual void RootElement(const std::string& value) = 0;
  virtual std::string RootElement() const = 0;
  // The DataLayer whose records and query text WriteXML writes (read through its public
  // members).
  virtual void OutputDataBinding(const std::shared_ptr<DataLayer>& value) = 0;
  // Read the file into InputData and InputQuery; write the bound DataLayer to the file.
  virtual void ReadXML() = 0;
  virtual void WriteXML() = 0;
  // After ReadXML: a clsOfflineRecordset with the file's records, Tag "AllowAttach".
  virtual std::shared_ptr<Object> InputData() const = 0;
  // After ReadXML: the stored query text.
  virtual std::string InputQuery() const = 0;
  // "" exactly when the last call succeeded; otherwise what failed.
  virtual std::string ErrorStatus() const = 0;
};

// The component's own XML handler (pugixml).
class clsXML : public XMLHandler {
 public:
  static std::shared_ptr<clsXML> Create();

  void DisableProgressBar(const bool& value) override { noProgress_ = value; }
  void XMLFilePath(const std::string& value) override { path_ = value; }
  void RootElement(const std::string& value) override { root_ = value; }
  std::string RootElement() const override { return root_; }
  void OutputDataBinding(const std::shared_ptr<DataLayer>& value) override { binding_ = value; }
  // Failures: "ReadXML: " + description (the parser's description with its byte offset for a
  // file that is not well-formed, the layout rule broken otherwise).
  void ReadXML() override;
  // Writes to a temporary file beside the target, flushes it and renames it over the target
  // (which keeps its mode and owner; a new file gets 0600). Failures: "WriteXML: " +
  // description; the target is then untouched.
  void WriteXML() override;
  std::shared_ptr<Object> InputData() const override;
  std::string InputQuery() const override { return query_; }
  std::string ErrorStatus() const override { return error_; }

 private:
  void Read();
  void Write();

  bool noProgress_ = false;
  std::string path_;
  std::string root_;
  std::shared_ptr<DataLayer> binding_;
  std::shared_ptr<clsOfflineRecordset> input_;
  std::string query_;
  std::string error_;
};

// Registers clsXML under kXMLHandlerProgId (replacing whatever is registered there).
void RegisterXMLHandler();
// Registers clsXML once per process, the first time the component needs a handler; a later
// RegisterObjectFactory of the name (a client's handler, or none) stays in force.
void EnsureXMLHandlerRegistered();

}  // namespace bontaro
