// XMLWrapper and DataLayer.LoadFromXML / SaveAsXML: the component's side of the XML handler.
#include "bontaro/io/xml_wrapper.h"

#include <exception>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/xml_handler.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/object_registry.h"

namespace bontaro {
namespace {

// A new handler object; one that does not offer the handler's members is error 438.
std::shared_ptr<XMLHandler> CreateHandler() {
  // Registration comes first so that CreateObject can find the handler by its name.
  EnsureXMLHandlerRegistered();
  auto handler = std::dynamic_pointer_cast<XMLHandler>(CreateObject(kXMLHandlerProgId));
  if (!handler)
    RaiseError(438, kXMLHandlerProgId, "Object doesn't support this property or method");
  return handler;
}

}  // namespace

// No std::exception leaves this method; callers must look at ErrorText. Results are copied one by
// one, so a failure midway leaves the earlier ones set.
void XMLWrapper::ReadXML() {
  try {
    auto handler = CreateHandler();
    handler->DisableProgressBar(DisableProgressBar);
    handler->XMLFilePath(FilePath);
    handler->ReadXML();
    RootElement = handler->RootElement();
    const std::shared_ptr<Object> data = handler->InputData();
    ors_ = std::dynamic_pointer_cast<clsOfflineRecordset>(data);
    // A failed read gives no recordset; its ErrorStatus says why. Any other object is no data.
    if (data && !ors_) RaiseRuntimeError(13);
    InputQuery = handler->InputQuery();
    ErrorText = handler->ErrorStatus();
    // Raised inside the try, so it ends up in ErrorText as well. An empty ErrorText therefore
    // guarantees that ORS() is not null.
    if (ErrorText.empty() && !ors_) RaiseRuntimeError(91);
  } catch (const std::exception& e) {
    ErrorText = DescriptionOf(e);
  }
}

// The data layer must have been set before. Failures arrive in two ways, as an exception or
// through the handler's ErrorStatus, and both end in ErrorText.
void XMLWrapper::WriteXML() {
  try {
    auto handler = CreateHandler();
    handler->DisableProgressBar(DisableProgressBar);
    handler->RootElement(RootElement);
    handler->XMLFilePath(FilePath);
    handler->OutputDataBinding(dataLayer_);
    handler->WriteXML();
    ErrorText = handler->ErrorStatus();
  } catch (const std::exception& e) {
    ErrorText = DescriptionOf(e);
  }
}

bool DataLayer::LoadFromXML(const std::string& XMLFilePath, const bool& bolDisableProgressBar) {
  // Checked before any file access, so an instance that already holds data keeps it untouched.
  if (loaded_) {
    ErrorStatus(
        "Cannot load XML file when recordset is already loaded. Please use new instance of this "
        "class.");
    return false;
  }
  try {
    // A new wrapper for each call starts with no error text and no recordset from an earlier read.
    XMLWrapper wrapper;
    wrapper.FilePath = XMLFilePath;
    wrapper.DisableProgressBar = bolDisableProgressBar;
    wrapper.ReadXML();
    // ReadXML reports by text rather than by exception, so without this test a failed read would
    // go on to attach a null recordset.
    if (!wrapper.ErrorText.empty()) {
      ErrorStatus(wrapper.ErrorText);
      return false;
    }
    AttachOfflineRecordset(wrapper.ORS(), wrapper.InputQuery, Variant(true));
    // Attaching refuses with an error-list entry of its own; the load did not happen then.
    return loaded_ && recordset_ == wrapper.ORS();
  } catch (const std::exception& e) {
    ErrorStatus("Error loading XML file: " + DescriptionOf(e));
    return false;
  }
}

bool DataLayer::SaveAsXML(const std::string& XMLFilePath, const std::string& RootElement,
                          const bool& bolDisableProgressBar) {
  // Returns before a handler is created, so the target file is not touched when there is nothing
  // to save.
  if (!loaded_) {
    ErrorStatus("No recordset loaded! Nothing to save!");
    return false;
  }
  try {
    XMLWrapper wrapper;
    wrapper.FilePath = XMLFilePath;
    wrapper.RootElement = RootElement;
    wrapper.DisableProgressBar = bolDisableProgressBar;
    // shared_from_this needs this object to be owned by a shared_ptr; otherwise it throws, and the
    // catch below turns that into an error status. The wrapper shares ownership until it goes out
    // of scope.
    wrapper.DataLayer(shared_from_this());
    wrapper.WriteXML();
    if (!wrapper.ErrorText.empty()) {
      ErrorStatus(wrapper.ErrorText);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    // WriteXML handles its own exceptions, so this catches those from the steps around it.
    ErrorStatus("Error saving XML File: " + DescriptionOf(e));
    return false;
  }
}

}  // namespace bontaro
