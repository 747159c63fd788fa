// Writing to a session log file: each call (or batch) opens the file, writes and closes it
// again, so no handle stays open between calls. Session files hold every logged value, so a
// file created here is readable by its owner only (0600).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bontaro {

// Writes `bytes` to the file at `path`: created or emptied first when `truncate`, else
// appended (the file is created when missing). Raises AutomationError with the runtime's
// number and description for the failure (76 "Path not found", 75 "Path/File access error",
// 61 "Disk full", 57 "Device I/O error").
void WriteLogFile(const std::string& path, const std::string& bytes, bool truncate);

// Forces the folder `path` to disk (fsync), so that a file created in it survives a crash of
// the machine. Raises as WriteLogFile does.
void SyncFolder(const std::string& path);

// Creates the folder `path` and any missing parents, each readable by its owner only (0700);
// folders that exist keep their mode. Raises as WriteLogFile does.
void CreatePrivateFolders(const std::string& path);

// A session file opened once for several appends (a batch of entries), closed again by Close
// or at destruction. Failures raise as WriteLogFile does.
class LogFileAppender {
 public:
  // Opens `path` for appending; the file is created when missing.
  explicit LogFileAppender(const std::string& path);
  // Closes the file when still open; a failure then is not reported.
  ~LogFileAppender();
  LogFileAppender(const LogFileAppender&) = delete;
  LogFileAppender& operator=(const LogFileAppender&) = delete;
  // Appends all of `bytes`; on a failure only the bytes Written() counts reached the file.
  void Write(std::string_view bytes);
  // Forces the bytes written so far to disk (fdatasync), so they survive a crash of the
  // process or the machine.
  void Sync();
  // Starts writing the file's bytes to disk without waiting for them (Linux
  // sync_file_range); a later Sync then waits less. Failures are left to that Sync.
  void StartSync();
  // Closes the file.
  void Close();
  // Bytes appended so far.
  size_t Written() const { return written_; }

 private:
  int fd_ = -1;
  size_t written_ = 0;
};

}  // namespace bontaro
