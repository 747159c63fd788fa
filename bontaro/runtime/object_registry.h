// Creates objects by programmatic name ("Excel.Application", "BontaroXMLHandler.clsXML").
// A client may register its own factory under a name, replacing the library's.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bontaro/runtime/object.h"

namespace bontaro {

using ObjectFactory = std::function<std::shared_ptr<Object>()>;

// Registers (or replaces) the factory for `progId` (case-insensitive).
void RegisterObjectFactory(const std::string& progId, ObjectFactory factory);
// A new object of that name; raises 429 "ActiveX component can't create object" when no
// factory is registered.
std::shared_ptr<Object> CreateObject(const std::string& progId);

}  // namespace bontaro
