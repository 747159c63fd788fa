// Creates objects by programmatic name ("Excel.Application", "BontaroXMLHandler.clsXML").
// A client may register its own factory under a name, replacing the library's. The registry
// is shared by all threads and safe to use from any of them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bontaro/runtime/object.h"

namespace bontaro {

using ObjectFactory = std::function<std::shared_ptr<Object>()>;

// Registers (or replaces) the factory for `progId` (case-insensitive); an empty factory
// removes the name.
void RegisterObjectFactory(const std::string& progId, ObjectFactory factory);
// True when a factory is registered under `progId` (case-insensitive).
bool IsObjectFactoryRegistered(const std::string& progId);
// A new object of that name; raises 429 "ActiveX component can't create object" when no
// factory is registered or the factory gives no object. Errors of the factory pass through.
std::shared_ptr<Object> CreateObject(const std::string& progId);

}  // namespace bontaro
