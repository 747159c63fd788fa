// Environment helpers over POSIX: host and user names, folders, and a viewer started
// without a shell.
#include "bontaro/platform/env.h"

#include <dlfcn.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/variant.h"

extern char** environ;

namespace bontaro {
namespace env {

namespace {

std::string EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string ParentFolder(const std::string& file) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(file, ec);
  if (ec) p = file;
  return p.parent_path().string();
}

}  // namespace

std::string TempFolder() {
  std::string t = EnvValue("TMPDIR");
  if (t.empty()) t = EnvValue("Temp");
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  return t.empty() ? std::string("/tmp") : t;
}

std::string ComputerName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string UserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
  return EnvValue("USER");
}

std::string LocalDateTimeText() {
  return CStr(Variant::FromDate(Now()));
}

std::string ComponentFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ComponentFolder), &info) != 0 && info.dli_fname &&
      info.dli_fname[0] == '/') {
    // A shared object reports its own absolute path; the main program may report a relative
    // name, which /proc/self/exe resolves below.
    return ParentFolder(info.dli_fname);
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  return exe.parent_path().string();
}

std::string ViewerCommand() {
  std::string v = EnvValue("BONTARO_VIEWER");
  if (!v.empty()) return v;
  try {
    v = GetSetting(kSettingsApp, kSettingsSection, "Viewer", "");
  } catch (const std::exception&) {
    v.clear();
  }
  return v.empty() ? std::string("xdg-open") : v;
}

bool LaunchViewer(const std::string& path) {
  std::vector<std::string> words;
  std::istringstream in(ViewerCommand());
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return false;
  words.push_back(path);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The viewer runs on its own; a detached waiter collects its exit status so that no
  // zombie process is left behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace env
}  // namespace bontaro
