// A temporary XDG_CONFIG_HOME for one test: set on construction, restored and removed after.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace bontaro::test {

class ConfigHome {
 public:
  ConfigHome() {
    // Copied at once, because the setenv below may invalidate the pointer. An unset variable
    // leaves old_ without a value, which differs from an empty one.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    std::string tmpl = (std::filesystem::temp_directory_path() / "bontaro_cfg_XXXXXX").string();
    // mkdtemp fills in the X characters in place, so tmpl holds the real name only after the call.
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
    ::setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  }
  ~ConfigHome() {
    if (old_) {
      ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<std::string> old_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline unsigned ModeOf(const std::string& path) {
  struct stat st {};
  // 0xFFFF lies outside the 07777 mask, so a failed stat cannot be mistaken for a mode.
  if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

}  // namespace bontaro::test
