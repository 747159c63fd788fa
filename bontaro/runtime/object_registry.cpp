/*
 * Keeps a map from lower-cased names to factories behind a mutex. Registering, asking and creating
 * all reach it through TheRegistry and Key, so a name matches in any letter case. CreateObject
 * holds the lock only while it looks up the factory.
 */
#include "bontaro/runtime/object_registry.h"

#include <cctype>
#include <map>
#include <mutex>

#include "bontaro/runtime/automation_error.h"

namespace bontaro {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, ObjectFactory> factories;  // by lower-cased name
};

Registry& TheRegistry() {
  // Built on first use, so a factory can be registered during static initialisation in any order.
  static Registry registry;
  return registry;
}

std::string Key(const std::string& progId) {
  std::string key;
  for (char c : progId) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

void RegisterObjectFactory(const std::string& progId, ObjectFactory factory) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (factory)
    r.factories[Key(progId)] = std::move(factory);
  else
    r.factories.erase(Key(progId));
}

bool IsObjectFactoryRegistered(const std::string& progId) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.factories.count(Key(progId)) > 0;
}

std::shared_ptr<Object> CreateObject(const std::string& progId) {
  ObjectFactory factory;
  {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.factories.find(Key(progId));
    // Takes a copy, so another thread that replaces or erases the entry cannot destroy the factory
    // while it runs.
    if (it != r.factories.end()) factory = it->second;
  }
  // The factory runs outside the lock, so it may itself create objects by name.
  std::shared_ptr<Object> obj = factory ? factory() : nullptr;
  if (!obj) RaiseRuntimeError(429, progId);
  return obj;
}

}  // namespace bontaro
