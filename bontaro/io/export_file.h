// Files that hold users' values: created anew with mode 0600 without following a link that
// stands at the name, written through one buffer with plain write calls, and replaced
// atomically (a sibling file renamed over the target) where a fixed name is rewritten.
// Failures raise the runtime's file errors: 70 "Permission denied", 76 "Path not found",
// 61 "Disk full", 58 "File already exists", 75 "Path/File access error".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace bontaro::io {

class ExportFile {
 public:
  // Creates `path`, which must not exist yet (a link there counts as existing), mode 0600.
  static ExportFile CreateNew(const std::string& path);

  ExportFile(ExportFile&& other) noexcept;
  ExportFile& operator=(ExportFile&&) = delete;
  ExportFile(const ExportFile&) = delete;
  // Closes the file when Close was not called; a failure there is ignored.
  ~ExportFile();

  // Appends text (buffered).
  void Write(std::string_view text);
  // Writes the buffer out, with `durable` also to the disk (fsync), and closes the file.
  void Close(bool durable = false);

  const std::string& Path() const { return path_; }

 private:
  ExportFile(int fd, std::string path);
  void Flush();

  int fd_ = -1;
  std::string path_;
  std::string buffer_;
};

// How ReplaceFile treats the target it replaces.
struct ReplaceMode {
  bool durable = false;     // the data and the rename reach the disk before it returns
  bool keepAccess = false;  // an existing target keeps its mode, owner and group
};

// Writes a new version of `target` through `write` into a sibling file and renames it over
// `target`, so readers see the old or the new file, never a part, and a reader that has the
// old one open keeps reading it. The new file is 0600 unless `mode.keepAccess` and a target
// exists: then it takes the target's mode, and its owner and group where the process may set
// them. A failure removes the sibling file and leaves `target` as it was.
void ReplaceFile(const std::string& target, ReplaceMode mode,
                 const std::function<void(ExportFile&)>& write);

// Raises the runtime file error for `err` (an errno value).
[[noreturn]] void RaiseFileError(int err);

}  // namespace bontaro::io
