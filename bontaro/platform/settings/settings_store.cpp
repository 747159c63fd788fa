// The INI-style settings file: parsing, escaping, and the atomic rewrite under a folder lock.
#include "bontaro/platform/settings/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "bontaro/runtime/automation_error.h"

namespace bontaro {

namespace {

constexpr const char* kSource = "Bontaro DataLayer";
constexpr const char* kFileName = "settings.ini";

// One line of the file: a key=value pair, or any other line kept as it was.
struct Line {
  bool isPair = false;
  std::string key;
  std::string value;
  // The line as read, without its line end. Render uses it only for lines that are not pairs;
  // pairs are written anew from key and value.
  std::string raw;
};

struct Section {
  std::string name;  // "" for lines before the first section head
  std::vector<Line> lines;
};

// Folds A to Z only, independent of the locale: "Viewer" equals "VIEWER", but "Ä" and "ä" stay
// different.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// Keys and section names also escape the characters that carry meaning in the file layout.
std::string Escape(const std::string& s, bool name) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      case '=':
      case '[':
      case ']':
      case ';':
      case '#':
        // Parse splits a line at its first unescaped "=", so a value may hold these characters as
        // they are. The key "a=b" is written "a\=b", the value "a=b" stays unchanged.
        if (name) out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lone backslash at the end of the text has nothing to escape and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    // Any character other than n, r and 0 stands for itself, which covers the escaped name
    // characters. In a hand-edited file "C:\data" therefore reads as "C:data"; the backslash has
    // to be doubled.
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
  }
  return out;
}

// Position of the first "=" or "]" that is not escaped, npos when there is none.
size_t FindUnescaped(const std::string& s, char what, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\') {
      // Steps over the escaped character too. In "a\=b=c" the "=" at index 2 is skipped and index
      // 4 is returned.
      ++i;
    } else if (s[i] == what) {
      return i;
    }
  }
  return std::string::npos;
}

std::vector<Section> Parse(const std::string& text) {
  // Element 0 always exists and takes the lines before the first section head. It has no name, so
  // FindSection and the head output in Render leave it out.
  std::vector<Section> sections(1);
  std::istringstream in(text);
  for (std::string raw; std::getline(in, raw);) {
    // Accepts files with CR LF line ends; Render writes them back with LF only.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line;
    line.raw = raw;
    if (!raw.empty() && raw[0] == '[') {
      // Without a closing "]" the line is no head and falls through to be handled as a pair or a
      // raw line.
      size_t end = FindUnescaped(raw, ']', 1);
      if (end != std::string::npos) {
        sections.push_back(Section{Unescape(raw.substr(1, end - 1)), {}});
        continue;
      }
    }
    // Blank lines and comments never become pairs. A key that begins with ";" or "#" is not taken
    // for a comment, since Escape puts a backslash before it. Blanks around "=" are not trimmed
    // and belong to key and value.
    size_t eq = (raw.empty() || raw[0] == ';' || raw[0] == '#') ? std::string::npos
                                                                : FindUnescaped(raw, '=');
    if (eq != std::string::npos) {
      line.isPair = true;
      line.key = Unescape(raw.substr(0, eq));
      line.value = Unescape(raw.substr(eq + 1));
    }
    sections.back().lines.push_back(std::move(line));
  }
  return sections;
}

std::string Render(const std::vector<Section>& sections) {
  std::string out;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) out += "[" + Escape(sections[i].name, true) + "]\n";
    for (const auto& line : sections[i].lines) {
      out += line.isPair ? Escape(line.key, true) + "=" + Escape(line.value, false) : line.raw;
      out += '\n';
    }
  }
  return out;
}

[[noreturn]] void RaiseAccess(const std::string& what, int err) {
  RaiseError(75, kSource,
             RuntimeErrorDescription(75) + ": " + what + " (" +
                 std::generic_category().message(err) + ")");
}

// Reads the whole file; false when it does not exist.
bool ReadFile(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    RaiseAccess(path, errno);
  }
  text.clear();
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      int err = errno;
      ::close(fd);
      RaiseAccess(path, err);
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

void EnsureFolder(const std::string& folder) {
  std::error_code ec;
  // A failure here is not looked at: the mkdir below then fails as well and raises the error. Only
  // the last folder gets mode 0700 here.
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) RaiseAccess(folder, errno);
}

// Writes `text` to a temporary file beside `path` and renames it over `path`, so that readers
// see either the old or the new file, never a partial one.
void WriteAtomically(const std::string& path, const std::string& text) {
  // Beside the target, because rename replaces a file in one step only within one file system.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) RaiseAccess(path, errno);
  int err = 0;
  if (::fchmod(fd, 0600) != 0) err = errno;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. Empty text
  // skips it and gives an empty file.
  while (!err && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      err = errno;
    else
      done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the real name on an
  // incomplete file.
  if (!err && ::fsync(fd) != 0) err = errno;
  // close can be the first to report a write error, and must be checked before the old file is
  // replaced.
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    RaiseAccess(path, err);
  }
}

// Holds an exclusive lock on the settings folder, so that two processes saving at once do not
// lose each other's changes.
class FolderLock {
 public:
  // The lock is on the folder, not on settings.ini: each save renames a new file over that name,
  // so a lock on the old file would not hold back a process that opens the new one.
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) RaiseAccess(folder, errno);
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // Closing the descriptor also releases the lock.
  ~FolderLock() { ::close(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

Section* FindSection(std::vector<Section>& sections, const std::string& name) {
  // Returns the first section of that name. The pointer leads into the vector and becomes invalid
  // when a section is added.
  for (size_t i = 1; i < sections.size(); ++i) {
    if (SameName(sections[i].name, name)) return &sections[i];
  }
  return nullptr;
}

}  // namespace

std::string ConfigRoot() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative path is ignored as if the variable were not set. With HOME=/home/u and no
  // XDG_CONFIG_HOME the result is "/home/u/.config".
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config";
  RaiseError(76, kSource, RuntimeErrorDescription(76));
}

std::string SettingsFolder(const std::string& app) {
  // The name must be a single folder directly under the configuration root, so "../x" is refused
  // with error 5.
  if (app.empty() || app == "." || app == ".." || app.find('/') != std::string::npos ||
      app.find('\0') != std::string::npos) {
    RaiseRuntimeError(5, kSource);
  }
  return ConfigRoot() + "/" + app;
}

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue) {
  std::string text;
  // Reads without the lock, since WriteAtomically replaces the file as a whole.
  if (!ReadFile(SettingsFolder(app) + "/" + kFileName, text)) return defaultValue;
  auto sections = Parse(text);
  if (Section* s = FindSection(sections, section)) {
    for (const auto& line : s->lines) {
      // The first matching line wins. A key stored with an empty value returns "", not the
      // default.
      if (line.isPair && SameName(line.key, key)) return line.value;
    }
  }
  return defaultValue;
}

void ApplySettingChanges(const std::string& app, const std::string& section,
                         const std::vector<SettingChange>& changes) {
  std::string folder = SettingsFolder(app);
  EnsureFolder(folder);
  // Taken before the file is read and held until after the write; with a later lock, a change
  // saved by another process in between would be overwritten. The folder has to exist first, as it
  // is what gets locked.
  FolderLock lock(folder);
  std::string path = folder + "/" + kFileName;
  std::string text;
  // A missing file leaves the text empty, and saving starts from no sections.
  ReadFile(path, text);
  auto sections = Parse(text);
  Section* s = FindSection(sections, section);
  for (const auto& change : changes) {
    if (!s) {
      // Removing from a section that does not exist must not create it.
      if (change.remove) continue;
      sections.push_back(Section{section, {}});
      // Set again after each insertion, which may move the vector's elements. The following
      // changes then use the new section.
      s = &sections.back();
    }
    auto& lines = s->lines;
    if (change.remove) {
      // Every line of the key goes, so that a repeated key of a hand-edited file cannot
      // surface after the removal.
      std::erase_if(lines, [&](const Line& l) { return l.isPair && SameName(l.key, change.key); });
      continue;
    }
    bool done = false;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
      if (!it->isPair || !SameName(it->key, change.key)) continue;
      // Changes the line that GetSetting finds first; later repeats of the key stay as they are.
      it->value = change.value;
      done = true;
      break;
    }
    if (!done && !change.remove) lines.push_back(Line{true, change.key, change.value, ""});
  }
  WriteAtomically(path, Render(sections));
}

void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                 const std::string& value) {
  ApplySettingChanges(app, section, {SettingChange{key, value, false}});
}

void DeleteSetting(const std::string& app, const std::string& section, const std::string& key) {
  // Deleting a key that is not there is no error. The section head stays even when its last key
  // goes.
  ApplySettingChanges(app, section, {SettingChange{key, "", true}});
}

}  // namespace bontaro
