/*
 * Keeps one process-wide folder string behind a mutex and falls back to a path built from the
 * environment. That fallback is worked out anew on each call, and nothing here creates the folder
 * or checks that it exists.
 */
#include "bontaro/log/log_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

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

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  // The strings of the password entry live in this buffer, so pw_dir is copied into the returned
  // string before the buffer goes.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "";
}

}  // namespace

void SetDefaultLogFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  HostFolder() = folder;
}

std::string DefaultLogFolder() {
  {
    // The lock ends with this block, so the environment and password lookups run without it.
    std::lock_guard<std::mutex> lock(FolderMutex());
    if (!HostFolder().empty()) return HostFolder();
  }
  return UserLogFolder();
}

std::string UserLogFolder() {
  std::string state;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg && xdg[0] == '/') {
    state = xdg;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    state = home + "/.local/state";
  }
  return state + "/bontaro/logs";
}

}  // namespace bontaro
