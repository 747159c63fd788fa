// clsXML: creation, the read recordset, and the registration under its programmatic name.
#include "bontaro/io/xml_handler.h"

#include <mutex>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/runtime/object_registry.h"

namespace bontaro {

std::shared_ptr<clsXML> clsXML::Create() {
  return std::make_shared<clsXML>();
}

std::shared_ptr<Object> clsXML::InputData() const {
  return input_;
}

void RegisterXMLHandler() {
  RegisterObjectFactory(kXMLHandlerProgId, [] { return clsXML::Create(); });
}

void EnsureXMLHandlerRegistered() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!IsObjectFactoryRegistered(kXMLHandlerProgId)) RegisterXMLHandler();
  });
}

}  // namespace bontaro
