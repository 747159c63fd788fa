#include "bontaro/log/log_folder.h"

#include <mutex>

#include "bontaro/platform/env.h"

namespace bontaro {
namespace {

std::mutex& FolderMutex() {
  static std::mutex m;
  return m;
}

std::string& HostFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

void SetDefaultLogFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  HostFolder() = folder;
}

std::string DefaultLogFolder() {
  {
    std::lock_guard<std::mutex> lock(FolderMutex());
    if (!HostFolder().empty()) return HostFolder();
  }
  return env::ComponentFolder();
}

}  // namespace bontaro
