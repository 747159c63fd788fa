// XMLWrapper: one call of the XML handler for LoadFromXML or SaveAsXML. Creates the handler by
// its programmatic name for each ReadXML or WriteXML, passes the items below and collects the
// results; every failure ends up in ErrorText. Used only inside the component.
#pragma once

#include <memory>
#include <string>

namespace bontaro {

class DataLayer;
class clsOfflineRecordset;

class XMLWrapper {
 public:
  // The XML file to read or write.
  std::string FilePath;
  // Given for writing; what reading found.
  std::string RootElement;
  // True: the handler shows no progress window.
  bool DisableProgressBar = false;
  // "" after success; otherwise the handler's ErrorStatus or the failure's description.
  std::string ErrorText;
  // After ReadXML: the stored query text.
  std::string InputQuery;

  // The DataLayer whose data WriteXML writes.
  void DataLayer(const std::shared_ptr<bontaro::DataLayer>& value) { dataLayer_ = value; }
  // After ReadXML: the read recordset (nullptr after a failure).
  std::shared_ptr<clsOfflineRecordset> ORS() const { return ors_; }

  // Reads the file through a new handler: DisableProgressBar, XMLFilePath, ReadXML, then
  // RootElement, InputData (must be a clsOfflineRecordset), InputQuery and ErrorStatus.
  void ReadXML();
  // Writes through a new handler: DisableProgressBar, RootElement, XMLFilePath,
  // OutputDataBinding, WriteXML, then ErrorStatus.
  void WriteXML();

 private:
  std::shared_ptr<bontaro::DataLayer> dataLayer_;
  std::shared_ptr<clsOfflineRecordset> ors_;
};

}  // namespace bontaro
